#include "recognition/neural/hard_swish.h"

#include <opencv2/dnn.hpp>

#include <algorithm>
#include <mutex>
#include <vector>

#include "recognition/neural/vector_units.h"

namespace brindlow {

namespace {

inline __attribute__((always_inline)) void hardSwishAll(const float* input, float* output, size_t count,
                                                        float scale, float shift) {
  const float sixth = scale / 6.0f;
  for (size_t i = 0; i < count; ++i) {
    const float x = input[i];
    output[i] = x * std::min(std::max(x + 3.0f, 0.0f), 6.0f) * sixth + shift;
  }
}

// As in the depthwise layer: built for wide vector units and for any
// x86-64 machine, the first taken where it runs.
__attribute__((target("avx2,fma"))) void hardSwishWide(const float* input, float* output, size_t count,
                                                       float scale, float shift) {
  hardSwishAll(input, output, count, scale, shift);
}

void hardSwishPlain(const float* input, float* output, size_t count, float scale, float shift) {
  hardSwishAll(input, output, count, scale, shift);
}

class HardSwishLayer : public cv::dnn::Layer {
 public:
  explicit HardSwishLayer(const cv::dnn::LayerParams& params) : Layer(params) {
    scale_ = params.get<float>(kHardSwishScale, 1.0f);
    shift_ = params.get<float>(kHardSwishShift, 0.0f);
  }

  static cv::Ptr<cv::dnn::Layer> create(cv::dnn::LayerParams& params) {
    return cv::makePtr<HardSwishLayer>(params);
  }

  // The output takes the input's place when nothing else reads the input.
  bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, const int,
                       std::vector<cv::dnn::MatShape>& outputs, std::vector<cv::dnn::MatShape>&) const override {
    if (inputs.size() != 1) CV_Error(cv::Error::StsBadSize, "hard swish: one input");
    outputs = inputs;
    return true;
  }

  void forward(cv::InputArrayOfArrays inputsArray, cv::OutputArrayOfArrays outputsArray,
               cv::OutputArrayOfArrays) override {
    std::vector<cv::Mat> inputs, outputs;
    inputsArray.getMatVector(inputs);
    outputsArray.getMatVector(outputs);
    if (inputs[0].type() != CV_32F || outputs[0].type() != CV_32F || inputs[0].total() != outputs[0].total() ||
        !inputs[0].isContinuous() || !outputs[0].isContinuous()) {
      CV_Error(cv::Error::StsUnsupportedFormat, "hard swish: floats of the same shape");
    }
    hardSwish(inputs[0].ptr<float>(), outputs[0].ptr<float>(), inputs[0].total(), scale_, shift_);
  }

 private:
  float scale_ = 1;
  float shift_ = 0;
};

}  // namespace

void hardSwish(const float* input, float* output, size_t count, float scale, float shift) {
  static const bool wide = hasWideVectorUnits();
  if (wide) {
    hardSwishWide(input, output, count, scale, shift);
  } else {
    hardSwishPlain(input, output, count, scale, shift);
  }
}

void registerHardSwishLayer() {
  static std::once_flag once;
  std::call_once(once, [] { cv::dnn::LayerFactory::registerLayer(kHardSwishOperator, HardSwishLayer::create); });
}

}  // namespace brindlow
