// Each channel of a tensor scaled by its own factor, the factors being the
// output of a squeeze-and-excitation branch, with the tensor itself added
// when the graph adds it next: x * s, or x + x * s. A layer of our own for
// OpenCV's dnn module, whose broadcasting product took a fifth of the
// detector's time.
#ifndef BRINDLOW_RECOGNITION_NEURAL_CHANNEL_SCALE_H_
#define BRINDLOW_RECOGNITION_NEURAL_CHANNEL_SCALE_H_

#include <cstddef>

namespace brindlow {

// output[c][i] = input[c][i] * (factors[c] + (residual ? 1 : 0)) for
// `channels` planes of `plane` values; `output` may be `input`.
void scaleChannels(const float* input, const float* factors, float* output, size_t channels, size_t plane,
                   bool residual);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_CHANNEL_SCALE_H_
