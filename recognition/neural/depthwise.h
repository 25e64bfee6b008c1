// A depthwise convolution with a kernel wider than 3, as a layer of our own
// for OpenCV's dnn module. OpenCV 4.6 has a fast path for 3 x 3 depthwise
// kernels only and computes the 5 x 5 ones of the learned models one
// multiplication at a time: they took 60% of the line recogniser's time.
// Here they run on a register-blocked kernel built for AVX-512, AVX2 and
// plain x86-64.
#ifndef BRINDLOW_RECOGNITION_NEURAL_DEPTHWISE_H_
#define BRINDLOW_RECOGNITION_NEURAL_DEPTHWISE_H_

#include "recognition/neural/convolution_shape.h"
#include "recognition/neural/vector_units.h"

namespace brindlow {

// Convolves each of the shape's channels of `input` (channels x height x
// width floats) with its own kernel of `weights` (channels x kernel height
// x kernel width) and adds its `bias`, into `output` (channels x outputHeight x
// outputWidth). Past the input's edges the values are zeros.
void depthwiseConvolve(const ConvolutionShape& shape, const float* input, const float* weights,
                       const float* bias, float* output);

// The same by the build for `units`, which this machine must have (the
// tests run each build the machine can), and by the plain scalar reference
// every build is tested against. Shapes the vector builds are not made for
// (kernels other than 3, 5 and 7 square, steps over 2) take the reference.
void depthwiseConvolveWith(VectorUnits units, const ConvolutionShape& shape, const float* input,
                           const float* weights, const float* bias, float* output);
void depthwiseReference(const ConvolutionShape& shape, const float* input, const float* weights,
                        const float* bias, float* output);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_DEPTHWISE_H_
