// The product of two matrices of floats (a GEMM), for the layers of our own
// that stand in for OpenCV's convolutions and its products with a weight
// matrix (OpenCV 4.6 ran the learned models' 1 x 1 convolutions at half of
// what one core can do). Tiles of the product are held in registers (a
// register-blocked micro-kernel), 8 x 32 values with AVX-512, 6 x 16 with
// AVX2, 6 x 8 with plain x86-64, and read copies of both operands laid out
// in the order the tiles read them (packed panels; a layer packs its
// weights once, below).
#ifndef BRINDLOW_RECOGNITION_NEURAL_MATRIX_PRODUCT_H_
#define BRINDLOW_RECOGNITION_NEURAL_MATRIX_PRODUCT_H_

#include <cstddef>
#include <functional>
#include <vector>

#include "recognition/neural/vector_units.h"

namespace brindlow {

// A row-major matrix: element (r, c) is at data[r * stride + c].
struct MatrixView {
  const float* data = nullptr;
  size_t stride = 0;
};

// What is done to each element of a product before it is stored (the
// product's epilogue, where the passes' operator fusion lands): a bias
// added by row or by column (null: none), then an activation.
enum class Activation { none, relu, hardSwish };
struct ProductFinish {
  const float* rowBias = nullptr;     // one value per row of the product
  const float* columnBias = nullptr;  // one value per column
  Activation activation = Activation::none;
  // hardSwish: scale * x * clip(x + 3, 0, 6) / 6 + shift.
  float scale = 1;
  float shift = 0;
};

// output (rows x columns, row-major with `outputStride`) = a (rows x depth)
// times b (depth x columns), finished as `finish` says. `output` may not
// overlap either operand. depth 0 gives the finished bias alone.
void multiplyMatrices(int rows, int columns, int depth, MatrixView a, MatrixView b, float* output,
                      size_t outputStride, const ProductFinish& finish);

// The right operand a tile of columns at a time: writes rows 0 .. depth - 1
// of its columns first .. first + count - 1 into `to`, each row `stride`
// floats long, with zeros past `count`: a source may make its columns as
// they are asked for, without the whole of that matrix ever in memory.
using ColumnSource = std::function<void(int first, int count, float* to, int stride)>;

// output = a times the matrix `b` hands out, as multiplyMatrices.
void multiplyMatricesFrom(int rows, int columns, int depth, MatrixView a, const ColumnSource& b, float* output,
                          size_t outputStride, const ProductFinish& finish);

// The same computed by the build for `units`, which this machine must have
// (the tests run each build the machine can).
void multiplyMatricesWith(VectorUnits units, int rows, int columns, int depth, MatrixView a, MatrixView b,
                          float* output, size_t outputStride, const ProductFinish& finish);
void multiplyMatricesFrom(VectorUnits units, int rows, int columns, int depth, MatrixView a, const ColumnSource& b,
                          float* output, size_t outputStride, const ProductFinish& finish);

// The left operand packed once into the panels the tiles of the build
// `units` read (the packing a product otherwise does on every call): a
// layer packs its weights so when it is made. Panel p holds rows
// p * panelRows(units) on, interleaved by column: row p * R + r, column k
// at panels[(p * depth + k) * R + r] (R = panelRows(units)), zeros in the
// rows past the last.
int panelRows(VectorUnits units);
struct PackedRows {
  VectorUnits units = VectorUnits::plain;
  int rows = 0;
  int depth = 0;
  std::vector<float> panels;
};
PackedRows packRows(VectorUnits units, int rows, int depth, MatrixView a);
// For the build this machine runs.
PackedRows packRows(int rows, int depth, MatrixView a);

// output = the packed a times b (or the matrix the source hands out), as
// multiplyMatrices, by the build a was packed for.
void multiplyPacked(const PackedRows& a, int columns, MatrixView b, float* output, size_t outputStride,
                    const ProductFinish& finish);
void multiplyPackedFrom(const PackedRows& a, int columns, const ColumnSource& b, float* output,
                        size_t outputStride, const ProductFinish& finish);

// The right operand packed once into the tiles of columns the build
// `units` reads (the copy a product otherwise makes of each tile on every
// call): a layer packs its weight matrix so when it is made. Tile t holds
// columns t * T on (T: 32 with AVX-512, 16 with AVX2, 8 plain), its row k at
// tiles[(t * depth + k) * T], zeros past the last column.
struct PackedColumns {
  VectorUnits units = VectorUnits::plain;
  int depth = 0;
  int columns = 0;
  std::vector<float> tiles;
};
PackedColumns packColumns(VectorUnits units, int depth, int columns, MatrixView b);
// For the build this machine runs.
PackedColumns packColumns(int depth, int columns, MatrixView b);

// output = a (rows x depth) times the packed b, as multiplyMatrices, by the
// build b was packed for.
void multiplyByPacked(int rows, MatrixView a, const PackedColumns& b, float* output, size_t outputStride,
                      const ProductFinish& finish);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_MATRIX_PRODUCT_H_
