// Two layers of our own for OpenCV's dnn module, both products with a
// weight matrix computed by multiplyMatrices: the 1 x 1 convolutions that
// take most of the learned models' arithmetic, and the products of a
// sequence of vectors with a matrix in the recogniser's attention blocks.
// Each may end with the bias and the activation that follow it in the graph,
// saving OpenCV's pass over the whole tensor for each.
#ifndef BRINDLOW_RECOGNITION_NEURAL_POINTWISE_H_
#define BRINDLOW_RECOGNITION_NEURAL_POINTWISE_H_

namespace brindlow {

// The graph operators the layers stand for, and their attributes.
// kPointwiseOperator: input batch x channels x height x width; constants
// weights (out x in x 1 x 1) and bias (out).
// kWeightProductOperator: input ... x depth; constants weights (depth x
// columns) and, optionally, bias (columns).
// Both: kActivation, 0 none, 1 ReLU, 2 hard swish with the float
// attributes kActivationScale and kActivationShift (scale * x * clip(x + 3,
// 0, 6) / 6 + shift).
extern const char* const kPointwiseOperator;
extern const char* const kWeightProductOperator;
extern const char* const kActivation;
extern const char* const kActivationScale;
extern const char* const kActivationShift;

// Makes both layers known to OpenCV's graph reader; call before a graph
// that holds the operators is read. Safe to call again.
void registerPointwiseLayers();

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_POINTWISE_H_
