/*
 * Brings rows of floats to mean 0 and a spread of about 1, then scales and shifts them channel by
 * channel, and offers this as a layer for OpenCV's dnn module. The layer checks its two constants
 * when it is made and takes the channel count from the scale's length; run then divides the tensor
 * into rows of that many values.
 */
#include "recognition/neural/layer_norm.h"

#include <opencv2/dnn.hpp>

#include <cmath>
#include <vector>

#include "recognition/neural/own_layer.h"
#include "recognition/neural/passes/own_operators.h"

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
    // Epsilon under the root keeps a row of equal values from dividing by zero.
    const float deviation = std::sqrt(squares / count + epsilon);
    // Mean and deviation are finished before this first write to the row, so output may be input.
    // A row of 1 and 3 has mean 2 and deviation about 1, and becomes -1 and 1 before scale and
    // shift.
    for (size_t c = 0; c < channels; ++c) out[c] = (in[c] - mean) / deviation * scale[c] + shift[c];
  }
}

namespace {

// Constants scale and shift, one value a channel each.
struct LayerNorm {
  static constexpr const char* kName = "layer normalisation";
  cv::Mat scale, shift;
  float epsilon;

  LayerNorm(const cv::dnn::LayerParams& params, const Tensors& blobs)
      : epsilon(params.get<float>(kLayerNormEpsilon, 1e-5f)) {
    // An empty scale is refused too, since run divides by its length.
    if (blobs.size() != 2 || blobs[0].type() != CV_32F || blobs[1].type() != CV_32F ||
        blobs[0].total() != blobs[1].total() || blobs[0].total() == 0) {
      CV_Error(cv::Error::StsBadArg, "layer normalisation: scale and shift disagree");
    }
    scale = blobs[0];
    shift = blobs[1];
  }

  // The output takes the input's place when nothing else reads the input.
  bool shapes(const Shapes& inputs, Shapes& outputs, Shapes&) const {
    if (inputs.size() != 1 || inputs[0].empty() ||
        (inputs[0].back() > 0 && static_cast<size_t>(inputs[0].back()) != scale.total())) {
      CV_Error(cv::Error::StsBadSize, "layer normalisation: input of another shape");
    }
    outputs = inputs;
    return true;
  }

  void run(const Tensors& inputs, Tensors& outputs, Tensors&) const {
    const cv::Mat& in = inputs[0];
    if (in.total() != outputs[0].total()) CV_Error(cv::Error::StsBadSize, "layer normalisation: output of another size");
    const size_t channels = scale.total();
    // The axes before the last are flattened into rows: 2 x 40 x 120 with 120 channels is 80 rows.
    normalizeLayers(in.ptr<float>(), scale.ptr<float>(), shift.ptr<float>(), epsilon, in.total() / channels, channels,
                    outputs[0].ptr<float>());
  }
};

}  // namespace

cv::Ptr<cv::dnn::Layer> makeLayerNormLayer(cv::dnn::LayerParams& params) { return makeOwnLayer<LayerNorm>(params); }

}  // namespace brindlow
