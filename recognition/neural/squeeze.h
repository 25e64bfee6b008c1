// Squeeze (axes of size 1 dropped) as a layer of our own for OpenCV's dnn
// module: OpenCV 4.6 reads a Squeeze as a reshape to the shape the input
// had when the graph was read, so a net with one ran at that size alone.
#ifndef BRINDLOW_RECOGNITION_NEURAL_SQUEEZE_H_
#define BRINDLOW_RECOGNITION_NEURAL_SQUEEZE_H_

#include "recognition/neural/passes/own_operators.h"

namespace brindlow {

// Makes the layer known to OpenCV's graph reader (own_layers.h does it for
// all of ours).
void registerSqueezeLayer();

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_SQUEEZE_H_
