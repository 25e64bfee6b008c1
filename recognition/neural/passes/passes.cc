/*
 * Ties the rewrites together as data: one table pairs each pass's function with its name, its
 * reason and the nets it is meant for. Nothing is run or filtered here, so whoever walks the table
 * has to go from front to back and compare the scope itself.
 */
#include "recognition/neural/passes/passes.h"

namespace brindlow {

// The table is built on the first call, and later calls return a reference to that same vector.
// C++ makes the initialisation of a local static thread-safe.
const std::vector<GraphPass>& graphPasses() {
  // Position is behaviour here, so a new pass goes where its pattern exists.
  // transpose_channel_products comes last, for instance: run earlier, it would wrap the bias Add
  // after a MatMul in transposes, and the two would no longer be neighbours for
  // own_weight_products to fuse.
  static const std::vector<GraphPass> kPasses = {
      {"scores_head", "the recogniser's bias and softmax over 6625 classes left to the decoding, which needs two",
       PassScope::recognizer, cutScoresHead},
      {"clip_bounds", "Clip bounds given as inputs made attributes, the only form OpenCV 4.6 reads",
       PassScope::everyNet, clipBoundsAsAttributes},
      {"fold_convolution_affine", "constant folding: the scale and shift after a convolution into its weights",
       PassScope::everyNet, foldConvolutionAffine},
      {"fuse_hard_swish", "operator fusion: the six nodes of hard swish, and its scale and shift, into one",
       PassScope::everyNet, fuseHardSwish},
      {"fuse_channel_scale", "squeeze-and-excitation's broadcasting product (and residual sum) into one",
       PassScope::everyNet, fuseChannelScale},
      {"own_depthwise", "depthwise kernels wider than 3, which OpenCV 4.6 computes one product at a time",
       PassScope::everyNet, useOwnDepthwise},
      {"own_weight_products", "convolutions and constant-matrix products on packed weights, bias and activation fused",
       PassScope::everyNet, useOwnWeightProducts},
      {"own_upsampling", "the detector's 2 x 2 transposed convolutions as one product, bias and batch norm folded",
       PassScope::everyNet, useOwnUpsampling},
      {"own_batch_products", "the attention's products of two tensors, OpenCV's one small matrix at a time",
       PassScope::everyNet, useOwnBatchProducts},
      {"own_softmax", "softmax along a named axis, OpenCV's walks it one value at a time", PassScope::everyNet,
       useOwnSoftmax},
      {"fuse_layer_norm", "the nine nodes of a layer normalisation, which OpenCV 4.6 fixes to one input size",
       PassScope::recognizer, fuseLayerNorm},
      {"own_squeeze", "Squeeze, which OpenCV 4.6 reads as a reshape fixed to one input size", PassScope::recognizer,
       useOwnSqueeze},
      {"constant_reshapes", "reshapes to shapes computed from sizes given constant shapes: one net for every width",
       PassScope::recognizer, constantReshapes},
      {"transpose_channel_products", "a rank-3 tensor times a vector of channels, which OpenCV 4.6 scales on axis 1",
       PassScope::recognizer, transposeChannelProducts},
  };
  return kPasses;
}

}  // namespace brindlow
