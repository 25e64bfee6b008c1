// The layers of our own that the graph rewrite (onnx_rewrite.h) hands
// nodes to, made known to OpenCV's graph reader in one place: the table in
// own_layers.cc, of each operator (passes/own_operators.h) and the factory
// of its layer (own_layer.h).
#ifndef BRINDLOW_RECOGNITION_NEURAL_OWN_LAYERS_H_
#define BRINDLOW_RECOGNITION_NEURAL_OWN_LAYERS_H_

namespace brindlow {

// Registers every one of them; call before a rewritten graph is read. Safe
// to call again.
void registerOwnLayers();

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_OWN_LAYERS_H_
