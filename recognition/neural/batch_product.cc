#include "recognition/neural/batch_product.h"

#include <opencv2/dnn.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

#include "recognition/neural/own_layer.h"
#include "recognition/neural/passes/own_operators.h"
#include "recognition/neural/vector_units.h"

// This file is built with -ffp-contract=off: a product and the sum it is
// added to are two roundings here, as in the BLAS whose results the layer
// keeps (a fused multiply-add would round once).

namespace brindlow {

namespace {

// OpenCV 4.6 hands a product of this many rows or more to the BLAS.
constexpr int kBlasRows = 100;

// One register of floats or doubles for each build: x86-64, AVX2, AVX-512.
typedef float Float4 __attribute__((vector_size(16)));
typedef float Float8 __attribute__((vector_size(32)));
typedef float Float16 __attribute__((vector_size(64)));
typedef double Double2 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));
typedef double Double8 __attribute__((vector_size(64)));

// output (rows x columns) = a (rows x depth) times b (depth x columns),
// each element the sum of its terms in order, in Element, rounded to float
// once stored. b is packed (in Element) in tiles of Vectors lanes of
// columns, row by row, zeros past its last column; a's values are
// broadcast from where they are, Rows rows at a time (a panel past the last
// row repeats it, and drops it); the sums of a panel by a tile stay in
// registers.
template <typename Element, typename Lane, int Rows, int Vectors>
inline __attribute__((always_inline)) void multiplyOne(int rows, int columns, int depth, const float* a,
                                                       const float* b, float* output, std::vector<Element>& packed) {
  constexpr int lane = sizeof(Lane) / sizeof(Element);
  constexpr int tile = Vectors * lane;
  const int tiles = (columns + tile - 1) / tile;
  packed.assign(static_cast<size_t>(tiles) * tile * depth, Element(0));
  for (int t = 0; t < tiles; ++t) {
    const int j0 = t * tile, width = std::min(tile, columns - j0);
    for (int k = 0; k < depth; ++k) {
      Element* to = packed.data() + (static_cast<size_t>(t) * depth + k) * tile;
      const float* from = b + static_cast<size_t>(k) * columns + j0;
      for (int j = 0; j < width; ++j) to[j] = Element(from[j]);
    }
  }
  for (int t = 0; t < tiles; ++t) {
    const Element* tileOfB = packed.data() + static_cast<size_t>(t) * depth * tile;
    const int j0 = t * tile;
    const int width = std::min(tile, columns - j0);
    for (int i0 = 0; i0 < rows; i0 += Rows) {
      const float* rowOf[Rows];
      for (int r = 0; r < Rows; ++r) rowOf[r] = a + static_cast<size_t>(std::min(i0 + r, rows - 1)) * depth;
      Lane sums[Rows][Vectors];
      for (int r = 0; r < Rows; ++r) {
        for (int v = 0; v < Vectors; ++v) sums[r][v] = Lane{};
      }
      for (int k = 0; k < depth; ++k) {
        Lane x[Vectors];
        for (int v = 0; v < Vectors; ++v) std::memcpy(&x[v], tileOfB + k * tile + v * lane, sizeof(Lane));
#pragma GCC unroll 16
        for (int r = 0; r < Rows; ++r) {
          const Element w = Element(rowOf[r][k]);
          for (int v = 0; v < Vectors; ++v) sums[r][v] = sums[r][v] + w * x[v];
        }
      }
      const int height = std::min(Rows, rows - i0);
      for (int r = 0; r < height; ++r) {
        float* to = output + static_cast<size_t>(i0 + r) * columns + j0;
        Element values[tile];
        std::memcpy(values, sums[r], sizeof values);
        for (int j = 0; j < width; ++j) to[j] = static_cast<float>(values[j]);
      }
    }
  }
}

// Each product of the batch, its columns in one vector of sums a row when
// they fit in one (the weights by the values: 15 columns), else in two.
template <typename Element, typename Lane, int Rows>
inline __attribute__((always_inline)) void multiplyEach(int batches, int rows, int columns, int depth,
                                                        const float* a, const float* b, float* output) {
  constexpr int lane = sizeof(Lane) / sizeof(Element);
  std::vector<Element> packed;
  const size_t aSize = static_cast<size_t>(rows) * depth, bSize = static_cast<size_t>(depth) * columns;
  const size_t outSize = static_cast<size_t>(rows) * columns;
  for (int n = 0; n < batches; ++n, a += aSize, b += bSize, output += outSize) {
    if (columns <= lane) {
      multiplyOne<Element, Lane, Rows, 1>(rows, columns, depth, a, b, output, packed);
    } else {
      multiplyOne<Element, Lane, Rows, 2>(rows, columns, depth, a, b, output, packed);
    }
  }
}

// Built three times: for the AVX-512 units, for AVX2, and for any x86-64
// machine; 8 rows by up to 2 vectors of sums with AVX-512, 6 with the others.
__attribute__((target("avx512f"))) void multiplyWidest(int batches, int rows, int columns, int depth,
                                                       const float* a, const float* b, SumRounding rounding,
                                                       float* output) {
  if (rounding == SumRounding::eachTerm) {
    multiplyEach<float, Float16, 8>(batches, rows, columns, depth, a, b, output);
  } else {
    multiplyEach<double, Double8, 8>(batches, rows, columns, depth, a, b, output);
  }
}

__attribute__((target("avx2"))) void multiplyWide(int batches, int rows, int columns, int depth, const float* a,
                                                  const float* b, SumRounding rounding, float* output) {
  if (rounding == SumRounding::eachTerm) {
    multiplyEach<float, Float8, 6>(batches, rows, columns, depth, a, b, output);
  } else {
    multiplyEach<double, Double4, 6>(batches, rows, columns, depth, a, b, output);
  }
}

void multiplyPlain(int batches, int rows, int columns, int depth, const float* a, const float* b,
                   SumRounding rounding, float* output) {
  if (rounding == SumRounding::eachTerm) {
    multiplyEach<float, Float4, 6>(batches, rows, columns, depth, a, b, output);
  } else {
    multiplyEach<double, Double2, 6>(batches, rows, columns, depth, a, b, output);
  }
}

// Inputs a (... x rows x depth) and b (... x depth x columns).
struct BatchProduct {
  static constexpr const char* kName = "batch product";

  BatchProduct(const cv::dnn::LayerParams&, const Tensors& blobs) {
    if (!blobs.empty()) CV_Error(cv::Error::StsBadArg, "batch product: takes no constants");
  }

  bool shapes(const Shapes& inputs, Shapes& outputs, Shapes&) const {
    if (inputs.size() != 2 || inputs[0].size() < 2 || inputs[0].size() != inputs[1].size()) {
      CV_Error(cv::Error::StsBadSize, "batch product: two inputs of the same rank, at least 2");
    }
    const cv::dnn::MatShape& a = inputs[0];
    const cv::dnn::MatShape& b = inputs[1];
    const size_t rank = a.size();
    if (!std::equal(a.begin(), a.end() - 2, b.begin()) || a[rank - 1] != b[rank - 2]) {
      CV_Error(cv::Error::StsBadSize, "batch product: the inputs' shapes disagree");
    }
    outputs.assign(1, a);
    outputs[0][rank - 1] = b[rank - 1];
    return false;
  }

  void run(const Tensors& inputs, Tensors& outputs, Tensors&) const {
    const cv::Mat& a = inputs[0];
    const cv::Mat& b = inputs[1];
    const int rank = a.dims;
    const int rows = a.size[rank - 2], depth = a.size[rank - 1], columns = b.size[rank - 1];
    const size_t one = static_cast<size_t>(rows) * depth;
    const int batches = one == 0 ? 0 : static_cast<int>(a.total() / one);
    multiplyBatches(batches, rows, columns, depth, a.ptr<float>(), b.ptr<float>(), openCvRoundingFor(rows),
                    outputs[0].ptr<float>());
  }
};

}  // namespace

SumRounding openCvRoundingFor(int rows) { return rows < kBlasRows ? SumRounding::once : SumRounding::eachTerm; }

void multiplyBatchesWith(VectorUnits units, int batches, int rows, int columns, int depth, const float* a,
                         const float* b, SumRounding rounding, float* output) {
  if (batches <= 0 || rows <= 0 || columns <= 0) return;
  switch (units) {
    case VectorUnits::widest:
      multiplyWidest(batches, rows, columns, depth, a, b, rounding, output);
      break;
    case VectorUnits::wide:
      multiplyWide(batches, rows, columns, depth, a, b, rounding, output);
      break;
    case VectorUnits::plain:
      multiplyPlain(batches, rows, columns, depth, a, b, rounding, output);
      break;
  }
}

void multiplyBatches(int batches, int rows, int columns, int depth, const float* a, const float* b,
                     SumRounding rounding, float* output) {
  static const VectorUnits units = vectorUnits();
  multiplyBatchesWith(units, batches, rows, columns, depth, a, b, rounding, output);
}

void multiplyBatchesReference(int batches, int rows, int columns, int depth, const float* a, const float* b,
                              SumRounding rounding, float* output) {
  for (int n = 0; n < batches; ++n) {
    for (int i = 0; i < rows; ++i) {
      for (int j = 0; j < columns; ++j) {
        float single = 0.0f;
        double whole = 0.0;
        for (int k = 0; k < depth; ++k) {
          const float x = a[i * depth + k], y = b[k * columns + j];
          single = single + x * y;
          whole += static_cast<double>(x) * y;
        }
        output[i * columns + j] = rounding == SumRounding::eachTerm ? single : static_cast<float>(whole);
      }
    }
    a += static_cast<size_t>(rows) * depth;
    b += static_cast<size_t>(depth) * columns;
    output += static_cast<size_t>(rows) * columns;
  }
}

cv::Ptr<cv::dnn::Layer> makeBatchProductLayer(cv::dnn::LayerParams& params) {
  return makeOwnLayer<BatchProduct>(params);
}

}  // namespace brindlow
