// Layer normalisation over the last axis, as one layer of our own for
// OpenCV's dnn module. The recogniser's sequence part spells it out in nine
// nodes, two of them mean reductions that OpenCV 4.6 follows with a reshape
// to a shape fixed when the graph is read: with them a net ran at the one
// input width it was built for.
#ifndef BRINDLOW_RECOGNITION_NEURAL_LAYER_NORM_H_
#define BRINDLOW_RECOGNITION_NEURAL_LAYER_NORM_H_

#include <cstddef>

namespace brindlow {

// Each of `rows` rows of `channels` values of `input`, less its mean and
// over the square root of its variance plus `epsilon`, times `scale` plus
// `shift` (one value a channel each), into `output` (which may be `input`).
void normalizeLayers(const float* input, const float* scale, const float* shift, float epsilon, size_t rows,
                     size_t channels, float* output);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_LAYER_NORM_H_
