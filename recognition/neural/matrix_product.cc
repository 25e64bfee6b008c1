/*
 * Multiplies float matrices tile by tile. The left operand is packed into panels of rows; the
 * right one is read a tile of columns at a time, from tiles packed beforehand or through a source
 * that fills a small buffer. The multiply functions differ in which operand comes ready packed,
 * and all meet in multiplyBy, which picks the build; after that the activation is chosen and the
 * loops run. Panel height and tile width belong to a build, so packed operands carry the units
 * they were packed for.
 */
#include "recognition/neural/matrix_product.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "recognition/neural/lanes.h"
#include "recognition/neural/vector_units.h"

namespace brindlow {
namespace {

using lanes::Lane4;
using lanes::Lane8;
using lanes::Lane16;
using lanes::activate;
using lanes::kLaneFloats;
using lanes::loadLane;

// A tile of the product is Rows rows by two lanes. a: Rows rows of the
// left operand interleaved (a[k * Rows + r]); b: depth rows of the tile's
// columns. The sums stay in registers: Rows x 2 of them and b's two lanes.
template <typename Lane, int Rows>
inline __attribute__((always_inline)) void multiplyTile(const float* a, const float* b, int depth,
                                                        Lane (&sums)[Rows][2]) {
  constexpr int columns = 2 * kLaneFloats<Lane>;
  // Starting from zero here lets the caller reuse one array for all tiles, and leaves a depth of 0
  // with the bias alone.
  for (int r = 0; r < Rows; ++r) sums[r][0] = sums[r][1] = Lane{};
  for (int k = 0; k < depth; ++k) {
    Lane low, high;
    loadLane(b + k * columns, low);
    loadLane(b + k * columns + kLaneFloats<Lane>, high);
#pragma GCC unroll 16
    for (int r = 0; r < Rows; ++r) {
      // One value of a is spread over both lanes of row k of b, so after depth steps sums[r] holds
      // row r of a times the tile's columns.
      const float x = a[k * Rows + r];
      sums[r][0] += x * low;
      sums[r][1] += x * high;
    }
  }
}

// a packed in panels of `panelRows` rows, each interleaved by column
// (panel[k * panelRows + r]); rows past the last are zeros.
std::vector<float> packPanels(int rows, int depth, MatrixView a, int panelRows) {
  // Rounded up: 13 rows in panels of 6 take 3 panels, the last with 1 real row and 5 of zeros, so
  // the tile code needs no shorter form.
  const int panels = (rows + panelRows - 1) / panelRows;
  std::vector<float> packed(static_cast<size_t>(panels) * panelRows * depth, 0.0f);
  for (int r = 0; r < rows; ++r) {
    float* panel = packed.data() + static_cast<size_t>(r / panelRows) * panelRows * depth;
    const float* row = a.data + r * a.stride;
    // Row 7 in panels of 6 lands in panel 1, at place 6k + 1 for column k.
    for (int k = 0; k < depth; ++k) panel[k * panelRows + r % panelRows] = row[k];
  }
  return packed;
}

// b from `tiles` when packed already (packColumns), else from its source.
template <typename Lane, int Rows, Activation kind>
inline __attribute__((always_inline)) void multiplyAll(int rows, int columns, int depth, const float* packedA,
                                                       const ColumnSource& b, const float* tiles, float* output,
                                                       size_t outputStride, const ProductFinish& finish) {
  constexpr int lane = kLaneFloats<Lane>;
  constexpr int tileColumns = 2 * lane;
  const int panels = (rows + Rows - 1) / Rows;
  // b a tile's columns at a time, each of its rows whole.
  std::vector<float> packedB(tiles ? 0 : static_cast<size_t>(depth) * tileColumns);
  Lane sums[Rows][2];
  for (int c0 = 0; c0 < columns; c0 += tileColumns) {
    const int width = std::min(tileColumns, columns - c0);
    // c0 is a multiple of tileColumns, so c0 * depth is where its packed tile starts: at depth 10
    // with 16-wide tiles, column 32 starts tile 2 at float 320.
    const float* tile = tiles ? tiles + static_cast<size_t>(c0) * depth : packedB.data();
    // Called once per tile, left to right, into the same buffer. The source must write zeros past
    // width, as the tile code reads whole rows and the buffer still holds the previous tile.
    if (!tiles) b(c0, width, packedB.data(), tileColumns);
    Lane columnBias[2] = {};
    if (finish.columnBias) {
      // The last tile may have fewer biases than two lanes hold; copying them into a padded array
      // keeps the load from reading past the caller's.
      float bias[tileColumns] = {};
      std::memcpy(bias, finish.columnBias + c0, width * sizeof(float));
      loadLane(bias, columnBias[0]);
      loadLane(bias + lane, columnBias[1]);
    }
    for (int p = 0; p < panels; ++p) {
      multiplyTile<Lane, Rows>(packedA + static_cast<size_t>(p) * Rows * depth, tile, depth, sums);
      const int r0 = p * Rows;
      // Rows that only pad the last panel are computed but not stored.
      const int height = std::min(Rows, rows - r0);
      for (int r = 0; r < height; ++r) {
        const float rowBias = finish.rowBias ? finish.rowBias[r0 + r] : 0.0f;
        float* out = output + (r0 + r) * outputStride + c0;
        Lane low = sums[r][0] + columnBias[0] + rowBias;
        Lane high = sums[r][1] + columnBias[1] + rowBias;
        activate<kind>(low, finish);
        activate<kind>(high, finish);
        if (width == tileColumns) {
          std::memcpy(out, &low, sizeof low);
          std::memcpy(out + lane, &high, sizeof high);
        } else {
          // A narrow last tile goes through a buffer, so nothing past the product's columns is
          // written: with 20 columns and 16-wide tiles, the second stores 4 floats a row.
          float values[tileColumns];
          std::memcpy(values, &low, sizeof low);
          std::memcpy(values + lane, &high, sizeof high);
          std::memcpy(out, values, width * sizeof(float));
        }
      }
    }
  }
}

template <typename Lane, int Rows>
inline __attribute__((always_inline)) void multiplyAny(int rows, int columns, int depth, const float* a,
                                                       const ColumnSource& b, const float* tiles, float* output,
                                                       size_t outputStride, const ProductFinish& finish) {
  // The activation becomes a template argument here, once per product, so the inner loops carry no
  // test for it.
  switch (finish.activation) {
    case Activation::none:
      multiplyAll<Lane, Rows, Activation::none>(rows, columns, depth, a, b, tiles, output, outputStride, finish);
      break;
    case Activation::relu:
      multiplyAll<Lane, Rows, Activation::relu>(rows, columns, depth, a, b, tiles, output, outputStride, finish);
      break;
    case Activation::hardSwish:
      multiplyAll<Lane, Rows, Activation::hardSwish>(rows, columns, depth, a, b, tiles, output, outputStride, finish);
      break;
  }
}

// Built three times: for the AVX-512 units, for AVX2 with fused
// multiply-add, and for any x86-64 machine, and the first this machine has
// is taken.
__attribute__((target("avx512f"))) void multiplyWidest(int rows, int columns, int depth, const float* a,
                                                       const ColumnSource& b, const float* tiles, float* output,
                                                       size_t outputStride, const ProductFinish& finish) {
  // For each build, Rows must equal its panelRows and two lanes its tileColumnsFor, or the packed
  // operands are read out of step.
  multiplyAny<Lane16, 8>(rows, columns, depth, a, b, tiles, output, outputStride, finish);
}

__attribute__((target("avx2,fma"))) void multiplyWide(int rows, int columns, int depth, const float* a,
                                                      const ColumnSource& b, const float* tiles, float* output,
                                                      size_t outputStride, const ProductFinish& finish) {
  // Six rows by two lanes take 12 registers for the sums; b's two lanes and the spread value of a
  // bring that to 15 of AVX2's 16.
  multiplyAny<Lane8, 6>(rows, columns, depth, a, b, tiles, output, outputStride, finish);
}

void multiplyPlain(int rows, int columns, int depth, const float* a, const ColumnSource& b, const float* tiles,
                   float* output, size_t outputStride, const ProductFinish& finish) {
  multiplyAny<Lane4, 6>(rows, columns, depth, a, b, tiles, output, outputStride, finish);
}

// The product of packed panels of a with b, from its source or its packed
// tiles, by the build `units`.
void multiplyBy(VectorUnits units, int rows, int columns, int depth, const float* panels, const ColumnSource& b,
                const float* tiles, float* output, size_t outputStride, const ProductFinish& finish) {
  switch (units) {
    case VectorUnits::widest:
      multiplyWidest(rows, columns, depth, panels, b, tiles, output, outputStride, finish);
      break;
    case VectorUnits::wide:
      multiplyWide(rows, columns, depth, panels, b, tiles, output, outputStride, finish);
      break;
    case VectorUnits::plain:
      multiplyPlain(rows, columns, depth, panels, b, tiles, output, outputStride, finish);
      break;
  }
}

// Columns of a tile of the product for each build: two lanes.
int tileColumnsFor(VectorUnits units) {
  // Twice the lane of the build: 2 x 16, 2 x 8 and 2 x 4 floats.
  return units == VectorUnits::widest ? 32 : units == VectorUnits::wide ? 16 : 8;
}

// The columns of a depth x columns matrix in memory.
ColumnSource columnsOf(MatrixView b, int depth) {
  // The view is captured, not the floats it points at, so the matrix must outlive the returned
  // source.
  return [b, depth](int first, int count, float* to, int stride) {
    for (int k = 0; k < depth; ++k, to += stride) {
      std::memcpy(to, b.data + k * b.stride + first, count * sizeof(float));
      std::fill(to + count, to + stride, 0.0f);
    }
  };
}

}  // namespace

int panelRows(VectorUnits units) { return units == VectorUnits::widest ? 8 : 6; }

void multiplyPackedFrom(const PackedRows& a, int columns, const ColumnSource& b, float* output,
                        size_t outputStride, const ProductFinish& finish) {
  if (a.rows <= 0 || columns <= 0) return;
  multiplyBy(a.units, a.rows, columns, a.depth, a.panels.data(), b, nullptr, output, outputStride, finish);
}

PackedColumns packColumns(VectorUnits units, int depth, int columns, MatrixView b) {
  PackedColumns packed;
  packed.units = units;
  packed.depth = depth;
  packed.columns = columns;
  const int tile = tileColumnsFor(units);
  const int tiles = (columns + tile - 1) / tile;
  // Sized for whole tiles: 20 columns with 16-wide tiles take 2 tiles, the second with 4 real
  // columns and 12 of zeros.
  packed.tiles.assign(static_cast<size_t>(tiles) * tile * depth, 0.0f);
  const ColumnSource source = columnsOf(b, depth);
  for (int t = 0; t < tiles; ++t) {
    source(t * tile, std::min(tile, columns - t * tile), packed.tiles.data() + static_cast<size_t>(t) * tile * depth,
           tile);
  }
  return packed;
}

PackedColumns packColumns(int depth, int columns, MatrixView b) {
  static const VectorUnits units = vectorUnits();
  return packColumns(units, depth, columns, b);
}

void multiplyByPacked(int rows, MatrixView a, const PackedColumns& b, float* output, size_t outputStride,
                      const ProductFinish& finish) {
  if (rows <= 0 || b.columns <= 0) return;
  // a is packed for b's units rather than the machine's own choice, since both operands must be
  // laid out for one build.
  const PackedRows panels = packRows(b.units, rows, b.depth, a);
  // With no depth there are no tiles, and nothing to read.
  const ColumnSource nothing = [](int, int, float*, int) {};
  // With null tiles multiplyAll calls the source, and an empty std::function would throw, hence
  // the one that does nothing.
  multiplyBy(b.units, rows, b.columns, b.depth, panels.panels.data(), nothing,
             b.tiles.empty() ? nullptr : b.tiles.data(), output, outputStride, finish);
}

void multiplyPacked(const PackedRows& a, int columns, MatrixView b, float* output, size_t outputStride,
                    const ProductFinish& finish) {
  // b must have a.depth rows; the source copies that many.
  multiplyPackedFrom(a, columns, columnsOf(b, a.depth), output, outputStride, finish);
}

PackedRows packRows(VectorUnits units, int rows, int depth, MatrixView a) {
  PackedRows packed;
  packed.units = units;
  packed.rows = rows;
  packed.depth = depth;
  // With no rows the panels stay empty, and the products return on the row count before reading
  // them.
  if (rows > 0) packed.panels = packPanels(rows, depth, a, panelRows(units));
  return packed;
}

PackedRows packRows(int rows, int depth, MatrixView a) {
  static const VectorUnits units = vectorUnits();
  return packRows(units, rows, depth, a);
}

void multiplyMatricesFrom(VectorUnits units, int rows, int columns, int depth, MatrixView a, const ColumnSource& b,
                          float* output, size_t outputStride, const ProductFinish& finish) {
  if (rows <= 0 || columns <= 0) return;
  // The packed copy is a temporary that lives until the product returns. A caller that multiplies
  // by the same a again saves this work by keeping a PackedRows.
  multiplyPackedFrom(packRows(units, rows, depth, a), columns, b, output, outputStride, finish);
}

void multiplyMatricesFrom(int rows, int columns, int depth, MatrixView a, const ColumnSource& b, float* output,
                          size_t outputStride, const ProductFinish& finish) {
  static const VectorUnits units = vectorUnits();
  multiplyMatricesFrom(units, rows, columns, depth, a, b, output, outputStride, finish);
}

void multiplyMatricesWith(VectorUnits units, int rows, int columns, int depth, MatrixView a, MatrixView b,
                          float* output, size_t outputStride, const ProductFinish& finish) {
  // Wrapping b as a source means its columns are copied a tile at a time, not packed whole.
  multiplyMatricesFrom(units, rows, columns, depth, a, columnsOf(b, depth), output, outputStride, finish);
}

void multiplyMatrices(int rows, int columns, int depth, MatrixView a, MatrixView b, float* output,
                      size_t outputStride, const ProductFinish& finish) {
  multiplyMatricesFrom(rows, columns, depth, a, columnsOf(b, depth), output, outputStride, finish);
}

}  // namespace brindlow
