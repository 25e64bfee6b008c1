/*
 * Turns scores into probabilities along one axis of a float tensor, and wraps that as a dnn layer.
 * The layer settles its axis against the input's rank, folds the dimensions before and after it
 * into outer and inner counts, and hands the raw buffers to the free function. That function
 * writes shifted scores to the output, then exponentiates and normalises them there, with a
 * separate path for an axis whose values lie side by side.
 */
#include "recognition/neural/softmax.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <algorithm>
#include <vector>

#include "recognition/neural/own_layer.h"
#include "recognition/neural/passes/own_operators.h"

namespace brindlow {

namespace {

// Rows of the last axis summed this many at a time, each row's sum in its
// own order: independent additions in flight.
constexpr int kRowsAtOnce = 8;

// Divides each row by its own sum, in place. With 20 rows, two blocks of 8 take rows 0 to 15 and
// the last loop takes 16 to 19.
void softmaxRows(int rows, int length, float* output) {
  int r = 0;
  for (; r + kRowsAtOnce <= rows; r += kRowsAtOnce) {
    float* block = output + static_cast<size_t>(r) * length;
    float sums[kRowsAtOnce] = {};
    for (int c = 0; c < length; ++c) {
      // Each sum still takes its row's values in ascending c, so it rounds exactly as in the
      // one-row loop below.
      for (int k = 0; k < kRowsAtOnce; ++k) sums[k] += block[k * length + c];
    }
    for (int k = 0; k < kRowsAtOnce; ++k) {
      float* row = block + k * length;
      for (int c = 0; c < length; ++c) row[c] /= sums[k];
    }
  }
  for (; r < rows; ++r) {
    float* row = output + static_cast<size_t>(r) * length;
    float sum = 0.0f;
    for (int c = 0; c < length; ++c) sum += row[c];
    for (int c = 0; c < length; ++c) row[c] /= sum;
  }
}

// Along the attribute "axis", counted from the end when negative.
struct Softmax {
  static constexpr const char* kName = "softmax";
  int axis;

  Softmax(const cv::dnn::LayerParams& params, const Tensors&) : axis(params.get<int>("axis", 1)) {}

  // The axis in a tensor of `rank` dimensions; -1 when it has none such.
  int axisOf(int rank) const {
    // At rank 4, -1 becomes 3, while 4 and -5 both give -1.
    const int a = axis < 0 ? axis + rank : axis;
    return a >= 0 && a < rank ? a : -1;
  }

  bool shapes(const Shapes& inputs, Shapes& outputs, Shapes&) const {
    if (inputs.size() != 1 || axisOf(static_cast<int>(inputs[0].size())) < 0) {
      CV_Error(cv::Error::StsBadSize, "softmax: no such axis");
    }
    outputs.assign(1, inputs[0]);
    return false;
  }

  void run(const Tensors& inputs, Tensors& outputs, Tensors&) const {
    const cv::Mat& in = inputs[0];
    const int a = axisOf(in.dims);
    // For 1 x 8 x 160 x 160 and axis -1: outer 1280, channels 160, inner 1.
    int outer = 1, inner = 1;
    for (int d = 0; d < a; ++d) outer *= in.size[d];
    for (int d = a + 1; d < in.dims; ++d) inner *= in.size[d];
    softmax(outer, in.size[a], inner, in.ptr<float>(), outputs[0].ptr<float>());
  }
};

}  // namespace

void softmax(int outer, int channels, int inner, const float* input, float* output) {
  const size_t total = static_cast<size_t>(outer) * channels * inner;
  // Without this, zero channels would still have row[0] read below.
  if (total == 0) return;
  // Less the largest along the axis.
  if (inner == 1) {
    for (int o = 0; o < outer; ++o) {
      const float* row = input + static_cast<size_t>(o) * channels;
      float* to = output + static_cast<size_t>(o) * channels;
      float largest = row[0];
      // The maximum is complete before anything is written, which lets output be input.
      for (int c = 1; c < channels; ++c) largest = std::max(largest, row[c]);
      for (int c = 0; c < channels; ++c) to[c] = row[c] - largest;
    }
  } else {
    std::vector<float> largest(static_cast<size_t>(inner));
    for (int o = 0; o < outer; ++o) {
      const float* from = input + static_cast<size_t>(o) * channels * inner;
      float* to = output + static_cast<size_t>(o) * channels * inner;
      // One running maximum per inner position, so memory is walked in order rather than in
      // strides of inner.
      std::copy(from, from + inner, largest.begin());
      for (int c = 1; c < channels; ++c) {
        for (int i = 0; i < inner; ++i) largest[i] = std::max(largest[i], from[c * inner + i]);
      }
      for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < inner; ++i) to[c * inner + i] = from[c * inner + i] - largest[i];
      }
    }
  }
  // OpenCV's exponential over the whole tensor at once, as its layer calls it.
  cv::Mat all(1, static_cast<int>(total), CV_32F, output);
  // Exponents are now at most 0 and the largest gives 1, so finite scores neither overflow nor sum
  // to zero: 1 and 3 become -2 and 0, then about 0.135 and 1, finally 0.12 and 0.88.
  cv::exp(all, all);
  if (inner == 1) {
    softmaxRows(outer, channels, output);
    return;
  }
  std::vector<float> sums(static_cast<size_t>(inner));
  for (int o = 0; o < outer; ++o) {
    float* values = output + static_cast<size_t>(o) * channels * inner;
    // The sums are shared by all outer blocks, so each starts afresh.
    std::fill(sums.begin(), sums.end(), 0.0f);
    for (int c = 0; c < channels; ++c) {
      for (int i = 0; i < inner; ++i) sums[i] += values[c * inner + i];
    }
    for (int c = 0; c < channels; ++c) {
      for (int i = 0; i < inner; ++i) values[c * inner + i] /= sums[i];
    }
  }
}

cv::Ptr<cv::dnn::Layer> makeSoftmaxLayer(cv::dnn::LayerParams& params) { return makeOwnLayer<Softmax>(params); }

}  // namespace brindlow
