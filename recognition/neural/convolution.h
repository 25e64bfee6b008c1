// A convolution of one group with any kernel and steps, for the layer of
// our own that stands in for OpenCV's (weight_products.cc): the detector's
// 3 x 3 convolutions took almost half its time. The product of the weights
// (out x in x kernel) with the input values each output position reads
// (the im2col matrix) is computed without that matrix: the input is copied
// a band of rows at a time into planes with its zeros around it, split by
// phase for steps of 2, where every row (channel, ky, kx) of that matrix is
// one contiguous run at its own offset; the tiles of the product (8 output
// channels by 48 positions with AVX-512, 6 by 16 with AVX2, 6 by 8 with
// plain x86-64) read their vectors straight from there, all their sums in
// registers.
#ifndef BRINDLOW_RECOGNITION_NEURAL_CONVOLUTION_H_
#define BRINDLOW_RECOGNITION_NEURAL_CONVOLUTION_H_

#include "recognition/neural/convolution_shape.h"
#include "recognition/neural/matrix_product.h"
#include "recognition/neural/vector_units.h"

namespace brindlow {

// output (weights.rows x outputHeight x outputWidth) = the convolution of
// `input` (shape.channels x height x width; zeros past its edges) with the
// weights packed by packRows from the out x (channels x kernel height x
// kernel width) matrix, finished as `finish` says (its row bias one value
// per output channel; its column bias must be null), by the build the
// weights were packed for. Each sum is the same as multiplyPacked's over
// the gathered columns, term by term in the same order.
void convolvePacked(const ConvolutionShape& shape, const float* input, const PackedRows& weights,
                    const ProductFinish& finish, float* output);

// The plain scalar reference the builds are tested against: `weights` as
// that out x (channels x kernel) matrix, row-major.
void convolveReference(const ConvolutionShape& shape, int outputs, const float* input, const float* weights,
                       const ProductFinish& finish, float* output);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_CONVOLUTION_H_
