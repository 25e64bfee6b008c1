#include "recognition/neural/softmax.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/dnn/layer.details.hpp>

#include <algorithm>
#include <mutex>
#include <vector>

#include "recognition/neural/layer_mats.h"

namespace brindlow {

namespace {

// Rows of the last axis summed this many at a time, each row's sum in its
// own order: independent additions in flight.
constexpr int kRowsAtOnce = 8;

void softmaxRows(int rows, int length, float* output) {
  int r = 0;
  for (; r + kRowsAtOnce <= rows; r += kRowsAtOnce) {
    float* block = output + static_cast<size_t>(r) * length;
    float sums[kRowsAtOnce] = {};
    for (int c = 0; c < length; ++c) {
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

class SoftmaxLayer : public cv::dnn::Layer {
 public:
  explicit SoftmaxLayer(const cv::dnn::LayerParams& params) : Layer(params), axis_(params.get<int>("axis", 1)) {}

  static cv::Ptr<cv::dnn::Layer> create(cv::dnn::LayerParams& params) { return cv::makePtr<SoftmaxLayer>(params); }

  bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, const int,
                       std::vector<cv::dnn::MatShape>& outputs, std::vector<cv::dnn::MatShape>&) const override {
    if (inputs.size() != 1 || axisOf(static_cast<int>(inputs[0].size())) < 0) {
      CV_Error(cv::Error::StsBadSize, "softmax: no such axis");
    }
    outputs.assign(1, inputs[0]);
    return false;
  }

  void forward(cv::InputArrayOfArrays inputsArray, cv::OutputArrayOfArrays outputsArray,
               cv::OutputArrayOfArrays) override {
    std::vector<cv::Mat> inputs, outputs;
    inputsArray.getMatVector(inputs);
    outputsArray.getMatVector(outputs);
    const cv::Mat& in = inputs[0];
    cv::Mat& out = outputs[0];
    requireContinuousFloats(in, "softmax");
    requireContinuousFloats(out, "softmax");
    const int axis = axisOf(in.dims);
    int outer = 1, inner = 1;
    for (int d = 0; d < axis; ++d) outer *= in.size[d];
    for (int d = axis + 1; d < in.dims; ++d) inner *= in.size[d];
    softmax(outer, in.size[axis], inner, in.ptr<float>(), out.ptr<float>());
  }

 private:
  // The axis in a tensor of `rank` dimensions; -1 when it has none such.
  int axisOf(int rank) const {
    const int axis = axis_ < 0 ? axis_ + rank : axis_;
    return axis >= 0 && axis < rank ? axis : -1;
  }

  int axis_;
};

}  // namespace

void softmax(int outer, int channels, int inner, const float* input, float* output) {
  const size_t total = static_cast<size_t>(outer) * channels * inner;
  if (total == 0) return;
  // Less the largest along the axis.
  if (inner == 1) {
    for (int o = 0; o < outer; ++o) {
      const float* row = input + static_cast<size_t>(o) * channels;
      float* to = output + static_cast<size_t>(o) * channels;
      float largest = row[0];
      for (int c = 1; c < channels; ++c) largest = std::max(largest, row[c]);
      for (int c = 0; c < channels; ++c) to[c] = row[c] - largest;
    }
  } else {
    std::vector<float> largest(static_cast<size_t>(inner));
    for (int o = 0; o < outer; ++o) {
      const float* from = input + static_cast<size_t>(o) * channels * inner;
      float* to = output + static_cast<size_t>(o) * channels * inner;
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
  cv::exp(all, all);
  if (inner == 1) {
    softmaxRows(outer, channels, output);
    return;
  }
  std::vector<float> sums(static_cast<size_t>(inner));
  for (int o = 0; o < outer; ++o) {
    float* values = output + static_cast<size_t>(o) * channels * inner;
    std::fill(sums.begin(), sums.end(), 0.0f);
    for (int c = 0; c < channels; ++c) {
      for (int i = 0; i < inner; ++i) sums[i] += values[c * inner + i];
    }
    for (int c = 0; c < channels; ++c) {
      for (int i = 0; i < inner; ++i) values[c * inner + i] /= sums[i];
    }
  }
}

void registerSoftmaxLayer() {
  static std::once_flag once;
  std::call_once(once, [] { cv::dnn::LayerFactory::registerLayer(kSoftmaxOperator, SoftmaxLayer::create); });
}

}  // namespace brindlow
