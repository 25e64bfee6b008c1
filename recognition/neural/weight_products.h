// Three layers of our own for OpenCV's dnn module, all products with a
// weight matrix computed by multiplyMatrices (a wider kernel's by
// convolvePacked, the same product read from a padded copy of the input):
// the convolutions of one group (the 1 x 1 ones take most of the learned
// models' arithmetic, the detector's 3 x 3 ones most of the rest), the
// products of a sequence of vectors with a matrix in the recogniser's
// attention blocks and its scores (the matrix packed once, when the layer is
// made: copying its tiles on each call took half the time), and the
// transposed convolutions that double the detector's map twice at its end
// (OpenCV's took 11 ms a page, four times the product's time). Each may end
// with the bias and the activation that follow it in the graph, saving
// OpenCV's pass over the whole tensor for each.
#ifndef BRINDLOW_RECOGNITION_NEURAL_WEIGHT_PRODUCTS_H_
#define BRINDLOW_RECOGNITION_NEURAL_WEIGHT_PRODUCTS_H_

#include "recognition/neural/convolution_shape.h"
#include "recognition/neural/passes/own_operators.h"

namespace brindlow {

// Makes the three layers known to OpenCV's graph reader; call before a graph
// that holds the operators is read. Safe to call again.
void registerWeightProductLayers();

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_WEIGHT_PRODUCTS_H_
