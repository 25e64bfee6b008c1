// Hard swish, x * clip(x + 3, 0, 6) / 6, then a scale and a shift, as one
// layer of our own for OpenCV's dnn module. The learned models spell it out
// in six nodes after nearly every convolution, and OpenCV runs each over the
// whole tensor on its own: a sixth of the recogniser's time.
#ifndef BRINDLOW_RECOGNITION_NEURAL_HARD_SWISH_H_
#define BRINDLOW_RECOGNITION_NEURAL_HARD_SWISH_H_

#include <cstddef>

namespace brindlow {

// output[i] = scale * hardSwish(input[i]) + shift, for `count` values;
// `output` may be `input`.
void hardSwish(const float* input, float* output, size_t count, float scale, float shift);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_HARD_SWISH_H_
