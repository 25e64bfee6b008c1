// The operators of our own that the graph passes write and the layers of
// recognition/neural read: their names (the op_type OpenCV's graph reader
// looks up in its layer factory) and their attributes. One place for both
// sides of that contract.
#ifndef BRINDLOW_RECOGNITION_NEURAL_PASSES_OWN_OPERATORS_H_
#define BRINDLOW_RECOGNITION_NEURAL_PASSES_OWN_OPERATORS_H_

namespace brindlow {

// Products of two computed tensors: inputs a (... x rows x depth) and b
// (... x depth x columns), the same sizes before their last two axes;
// output ... x rows x columns, each matrix the product of a's and b's.
inline constexpr char kBatchProductOperator[] = "BrindlowBatchProduct";

// A tensor (batch x channels x height x width) times one factor a channel
// (batch x channels x 1 x 1); int attribute kChannelScaleResidual, 1 when
// the tensor itself is added (x + x * s).
inline constexpr char kChannelScaleOperator[] = "BrindlowChannelScale";
inline constexpr char kChannelScaleResidual[] = "residual";

// The convolutions: int attributes for the zeros added on either side, down
// and across, and the steps down and across (the kernel's size comes from
// the weights).
inline constexpr char kPadY[] = "pad_y";
inline constexpr char kPadX[] = "pad_x";
inline constexpr char kStrideY[] = "stride_y";
inline constexpr char kStrideX[] = "stride_x";

// A depthwise convolution: input batch x channels x height x width;
// constants weights (channels x 1 x kernel height x kernel width) and bias
// (channels); the attributes above.
inline constexpr char kDepthwiseOperator[] = "BrindlowDepthwise";

// Hard swish then a scale and a shift: scale * x * clip(x + 3, 0, 6) / 6 +
// shift; float attributes.
inline constexpr char kHardSwishOperator[] = "BrindlowHardSwish";
inline constexpr char kHardSwishScale[] = "scale";
inline constexpr char kHardSwishShift[] = "shift";

// Layer normalisation over the last axis: input ... x channels; constants
// scale and shift (channels each); float attribute kLayerNormEpsilon.
inline constexpr char kLayerNormOperator[] = "BrindlowLayerNorm";
inline constexpr char kLayerNormEpsilon[] = "epsilon";

// The softmax along the one axis of the int attribute "axis" (counted from
// the end when negative), as OpenCV's softmax reads it.
inline constexpr char kSoftmaxOperator[] = "BrindlowSoftmax";

// Squeeze, with the ONNX attribute "axes" (ints, from 0, or negative from
// the end).
inline constexpr char kSqueezeOperator[] = "BrindlowSqueeze";

// The products with a constant weight matrix.
// kConvolutionOperator: a convolution of one group. Input batch x in x
// height x width; constants weights (out x in x kernel height x kernel
// width) and bias (out); the int attributes kPadY, kPadX, kStrideY and
// kStrideX.
// kWeightProductOperator: input ... x depth; constants weights (depth x
// columns) and, optionally, bias (columns).
// kUpsampleOperator: a transposed convolution doubling the size. Input
// batch x in x height x width, output batch x out x 2 height x 2 width;
// constants weights (in x out x 2 x 2) and bias (out).
// All three: int kActivation, 0 none, 1 ReLU, 2 hard swish with the float
// attributes kActivationScale and kActivationShift (as kHardSwishOperator's).
inline constexpr char kConvolutionOperator[] = "BrindlowConvolution";
inline constexpr char kWeightProductOperator[] = "BrindlowWeightProduct";
inline constexpr char kUpsampleOperator[] = "BrindlowUpsample";
inline constexpr char kActivation[] = "activation";
inline constexpr char kActivationScale[] = "activation_scale";
inline constexpr char kActivationShift[] = "activation_shift";

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_PASSES_OWN_OPERATORS_H_
