#include "recognition/neural/channel_scale.h"

#include <opencv2/dnn.hpp>

#include <mutex>
#include <vector>

#include "recognition/neural/vector_units.h"

namespace brindlow {

namespace {

inline __attribute__((always_inline)) void scaleAll(const float* input, const float* factors, float* output,
                                                    size_t channels, size_t plane, bool residual) {
  for (size_t c = 0; c < channels; ++c) {
    const float factor = factors[c] + (residual ? 1.0f : 0.0f);
    const float* in = input + c * plane;
    float* out = output + c * plane;
    for (size_t i = 0; i < plane; ++i) out[i] = in[i] * factor;
  }
}

__attribute__((target("avx2,fma"))) void scaleWide(const float* input, const float* factors, float* output,
                                                   size_t channels, size_t plane, bool residual) {
  scaleAll(input, factors, output, channels, plane, residual);
}

void scalePlain(const float* input, const float* factors, float* output, size_t channels, size_t plane,
                bool residual) {
  scaleAll(input, factors, output, channels, plane, residual);
}

class ChannelScaleLayer : public cv::dnn::Layer {
 public:
  explicit ChannelScaleLayer(const cv::dnn::LayerParams& params) : Layer(params) {
    residual_ = params.get<int>(kChannelScaleResidual, 0) != 0;
  }

  static cv::Ptr<cv::dnn::Layer> create(cv::dnn::LayerParams& params) {
    return cv::makePtr<ChannelScaleLayer>(params);
  }

  bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, const int,
                       std::vector<cv::dnn::MatShape>& outputs, std::vector<cv::dnn::MatShape>&) const override {
    // The graph reader asks with sizes it does not know yet (0 or less).
    if (inputs.size() != 2 || inputs[0].size() != 4 || inputs[1].size() != 4 ||
        (inputs[0][1] > 0 && inputs[1][1] > 0 && inputs[1][1] != inputs[0][1]) || inputs[1][2] > 1 ||
        inputs[1][3] > 1) {
      CV_Error(cv::Error::StsBadSize, "channel scale: a tensor and one factor a channel");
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
    if (inputs[1].total() != static_cast<size_t>(in.size[0]) * in.size[1]) {
      CV_Error(cv::Error::StsBadSize, "channel scale: one factor a channel");
    }
    if (in.type() != CV_32F || inputs[1].type() != CV_32F || outputs[0].type() != CV_32F ||
        !in.isContinuous() || !inputs[1].isContinuous() || !outputs[0].isContinuous()) {
      CV_Error(cv::Error::StsUnsupportedFormat, "channel scale: floats");
    }
    const size_t channels = static_cast<size_t>(in.size[0]) * in.size[1];
    const size_t plane = static_cast<size_t>(in.size[2]) * in.size[3];
    scaleChannels(in.ptr<float>(), inputs[1].ptr<float>(), outputs[0].ptr<float>(), channels, plane, residual_);
  }

 private:
  bool residual_ = false;
};

}  // namespace

void scaleChannels(const float* input, const float* factors, float* output, size_t channels, size_t plane,
                   bool residual) {
  static const bool wide = hasWideVectorUnits();
  if (wide) {
    scaleWide(input, factors, output, channels, plane, residual);
  } else {
    scalePlain(input, factors, output, channels, plane, residual);
  }
}

void registerChannelScaleLayer() {
  static std::once_flag once;
  std::call_once(once, [] { cv::dnn::LayerFactory::registerLayer(kChannelScaleOperator, ChannelScaleLayer::create); });
}

}  // namespace brindlow
