/*
 * Multiplies every plane of a four-dimensional tensor by its own factor, optionally adding the
 * plane itself in the same pass. ChannelScale checks the shapes, then its run flattens batch and
 * channels into one count of planes and passes the raw buffers to scaleChannels. That function
 * picks one of two builds of a single shared loop, according to the processor.
 */
#include "recognition/neural/channel_scale.h"

#include <opencv2/dnn.hpp>

#include <vector>

#include "recognition/neural/own_layer.h"
#include "recognition/neural/passes/own_operators.h"
#include "recognition/neural/vector_units.h"

namespace brindlow {

namespace {

// Forced inline so that the loop is compiled inside each caller, with that caller's instruction
// set.
inline __attribute__((always_inline)) void scaleAll(const float* input, const float* factors, float* output,
                                                    size_t channels, size_t plane, bool residual) {
  for (size_t c = 0; c < channels; ++c) {
    // Since x + x * s = x * (s + 1), the residual costs one addition a plane: a factor of 0.5
    // becomes 1.5, and 2 becomes 3.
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

// Inputs the tensor (batch x channels x height x width) and its factors
// (batch x channels x 1 x 1).
struct ChannelScale {
  static constexpr const char* kName = "channel scale";
  bool residual;

  ChannelScale(const cv::dnn::LayerParams& params, const Tensors&)
      : residual(params.get<int>(kChannelScaleResidual, 0) != 0) {}

  bool shapes(const Shapes& inputs, Shapes& outputs, Shapes&) const {
    // A channel count of zero or less passes here, and the batch sizes are not compared; run
    // checks the real total.
    if (inputs.size() != 2 || inputs[0].size() != 4 || inputs[1].size() != 4 ||
        (inputs[0][1] > 0 && inputs[1][1] > 0 && inputs[1][1] != inputs[0][1]) || inputs[1][2] > 1 ||
        inputs[1][3] > 1) {
      CV_Error(cv::Error::StsBadSize, "channel scale: a tensor and one factor a channel");
    }
    outputs.assign(1, inputs[0]);
    return false;
  }

  void run(const Tensors& inputs, Tensors& outputs, Tensors&) const {
    const cv::Mat& in = inputs[0];
    // A 2 x 16 x 40 x 40 tensor gives 32 planes of 1600 values, so 32 factors are required.
    const size_t channels = static_cast<size_t>(in.size[0]) * in.size[1];
    if (inputs[1].total() != channels) CV_Error(cv::Error::StsBadSize, "channel scale: one factor a channel");
    const size_t plane = static_cast<size_t>(in.size[2]) * in.size[3];
    scaleChannels(in.ptr<float>(), inputs[1].ptr<float>(), outputs[0].ptr<float>(), channels, plane, residual);
  }
};

}  // namespace

void scaleChannels(const float* input, const float* factors, float* output, size_t channels, size_t plane,
                   bool residual) {
  // Determined once, on the first call; scaleWide's instructions would fault on a processor
  // without them.
  static const bool wide = hasWideVectorUnits();
  if (wide) {
    scaleWide(input, factors, output, channels, plane, residual);
  } else {
    scalePlain(input, factors, output, channels, plane, residual);
  }
}

cv::Ptr<cv::dnn::Layer> makeChannelScaleLayer(cv::dnn::LayerParams& params) {
  return makeOwnLayer<ChannelScale>(params);
}

}  // namespace brindlow
