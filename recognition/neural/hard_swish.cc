/*
 * Computes hard swish with a scale and a shift over a flat run of floats, and wraps it as a layer
 * for OpenCV's dnn module. One inlined loop is built twice, and hardSwish picks the build by what
 * the machine offers. The layer reads its scale and shift when it is made, and its run hands the
 * tensors to that same function.
 */
#include "recognition/neural/hard_swish.h"

#include <opencv2/dnn.hpp>

#include <algorithm>
#include <vector>

#include "recognition/neural/own_layer.h"
#include "recognition/neural/passes/own_operators.h"
#include "recognition/neural/vector_units.h"

namespace brindlow {

namespace {

// Each value is read before its place is written, so output may be input itself. Inlining is
// forced so that the loop is compiled inside each caller, with that caller's instructions.
inline __attribute__((always_inline)) void hardSwishAll(const float* input, float* output, size_t count,
                                                        float scale, float shift) {
  // Folds the sixth into the scale: with scale 1 and shift 0, x = 1 gives 1 * 4 / 6, about 0.67,
  // and x = -3 or less gives 0.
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

struct HardSwish {
  static constexpr const char* kName = "hard swish";
  float scale;
  float shift;

  HardSwish(const cv::dnn::LayerParams& params, const Tensors&)
      : scale(params.get<float>(kHardSwishScale, 1.0f)), shift(params.get<float>(kHardSwishShift, 0.0f)) {}

  // The output takes the input's place when nothing else reads the input.
  bool shapes(const Shapes& inputs, Shapes& outputs, Shapes&) const {
    if (inputs.size() != 1) CV_Error(cv::Error::StsBadSize, "hard swish: one input");
    outputs = inputs;
    return true;
  }

  void run(const Tensors& inputs, Tensors& outputs, Tensors&) const {
    // The loop runs by the input's count, so a smaller output would be written past its end.
    if (inputs[0].total() != outputs[0].total()) CV_Error(cv::Error::StsBadSize, "hard swish: output of another size");
    hardSwish(inputs[0].ptr<float>(), outputs[0].ptr<float>(), inputs[0].total(), scale, shift);
  }
};

}  // namespace

void hardSwish(const float* input, float* output, size_t count, float scale, float shift) {
  // Asked on the first call and kept for later ones.
  static const bool wide = hasWideVectorUnits();
  if (wide) {
    hardSwishWide(input, output, count, scale, shift);
  } else {
    hardSwishPlain(input, output, count, scale, shift);
  }
}

cv::Ptr<cv::dnn::Layer> makeHardSwishLayer(cv::dnn::LayerParams& params) { return makeOwnLayer<HardSwish>(params); }

}  // namespace brindlow
