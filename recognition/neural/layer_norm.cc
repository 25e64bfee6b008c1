#include "recognition/neural/layer_norm.h"

#include <opencv2/dnn.hpp>

#include <cmath>
#include <mutex>
#include <vector>

namespace brindlow {

void normalizeLayers(const float* input, const float* scale, const float* shift, float epsilon, size_t rows,
                     size_t channels, float* output) {
  const float count = static_cast<float>(channels);
  for (size_t r = 0; r < rows; ++r) {
    const float* in = input + r * channels;
    float* out = output + r * channels;
    // In float, in order, as the nodes it stands for sum.
    float sum = 0;
    for (size_t c = 0; c < channels; ++c) sum += in[c];
    const float mean = sum / count;
    float squares = 0;
    for (size_t c = 0; c < channels; ++c) squares += (in[c] - mean) * (in[c] - mean);
    const float deviation = std::sqrt(squares / count + epsilon);
    for (size_t c = 0; c < channels; ++c) out[c] = (in[c] - mean) / deviation * scale[c] + shift[c];
  }
}

namespace {

class LayerNormLayer : public cv::dnn::Layer {
 public:
  explicit LayerNormLayer(const cv::dnn::LayerParams& params) : Layer(params) {
    if (blobs.size() != 2 || blobs[0].type() != CV_32F || blobs[1].type() != CV_32F ||
        blobs[0].total() != blobs[1].total() || blobs[0].total() == 0) {
      CV_Error(cv::Error::StsBadArg, "layer normalisation: scale and shift disagree");
    }
    epsilon_ = params.get<float>(kLayerNormEpsilon, 1e-5f);
  }

  static cv::Ptr<cv::dnn::Layer> create(cv::dnn::LayerParams& params) {
    return cv::makePtr<LayerNormLayer>(params);
  }

  // The output takes the input's place when nothing else reads the input.
  bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, const int,
                       std::vector<cv::dnn::MatShape>& outputs, std::vector<cv::dnn::MatShape>&) const override {
    if (inputs.size() != 1 || inputs[0].empty() ||
        (inputs[0].back() > 0 && static_cast<size_t>(inputs[0].back()) != blobs[0].total())) {
      CV_Error(cv::Error::StsBadSize, "layer normalisation: input of another shape");
    }
    outputs = inputs;
    return true;
  }

  void forward(cv::InputArrayOfArrays inputsArray, cv::OutputArrayOfArrays outputsArray,
               cv::OutputArrayOfArrays) override {
    std::vector<cv::Mat> inputs, outputs;
    inputsArray.getMatVector(inputs);
    outputsArray.getMatVector(outputs);
    const cv::Mat& in = inputs[0];
    cv::Mat& out = outputs[0];
    if (in.type() != CV_32F || out.type() != CV_32F || in.total() != out.total() || !in.isContinuous() ||
        !out.isContinuous()) {
      CV_Error(cv::Error::StsUnsupportedFormat, "layer normalisation: floats of the same shape");
    }
    const size_t channels = blobs[0].total();
    normalizeLayers(in.ptr<float>(), blobs[0].ptr<float>(), blobs[1].ptr<float>(), epsilon_, in.total() / channels,
                    channels, out.ptr<float>());
  }

 private:
  float epsilon_ = 1e-5f;
};

}  // namespace

void registerLayerNormLayer() {
  static std::once_flag once;
  std::call_once(once, [] { cv::dnn::LayerFactory::registerLayer(kLayerNormOperator, LayerNormLayer::create); });
}

}  // namespace brindlow
