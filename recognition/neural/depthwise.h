// A depthwise convolution with a kernel wider than 3, as a layer of our own
// for OpenCV's dnn module. OpenCV 4.6 has a fast path for 3 x 3 depthwise
// kernels only and computes the 5 x 5 ones of the learned models one
// multiplication at a time: they took 60% of the line recogniser's time,
// against a tenth of that here.
#ifndef BRINDLOW_RECOGNITION_NEURAL_DEPTHWISE_H_
#define BRINDLOW_RECOGNITION_NEURAL_DEPTHWISE_H_

#include <opencv2/core.hpp>

namespace brindlow {

// The graph operator the layer stands for, and its attributes: the kernel's
// side (odd), the zeros added on each side, the steps down and across.
extern const char* const kDepthwiseOperator;
extern const char* const kDepthwiseKernel;
extern const char* const kDepthwisePadding;
extern const char* const kDepthwiseStrideY;
extern const char* const kDepthwiseStrideX;

struct DepthwiseShape {
  int channels = 0;
  int height = 0;
  int width = 0;
  int kernel = 0;
  int padding = 0;
  int strideY = 1;
  int strideX = 1;
  int outputHeight() const { return (height + 2 * padding - kernel) / strideY + 1; }
  int outputWidth() const { return (width + 2 * padding - kernel) / strideX + 1; }
};

// Convolves each of the shape's channels of `input` (channels x height x
// width floats) with its own kernel of `weights` (channels x kernel x
// kernel) and adds its `bias`, into `output` (channels x outputHeight x
// outputWidth). Past the input's edges the values are zeros.
void depthwiseConvolve(const DepthwiseShape& shape, const float* input, const float* weights,
                       const float* bias, float* output);

// Makes the layer known to OpenCV's graph reader under kDepthwiseOperator;
// call before a graph that holds the operator is read. Safe to call again.
void registerDepthwiseLayer();

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_DEPTHWISE_H_
