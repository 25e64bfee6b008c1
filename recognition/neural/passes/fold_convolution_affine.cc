/*
 * Rewrites Conv, Mul, Add chains into the Conv alone by changing its weight and bias tensors in
 * place. Constants and uses are gathered once before the loop; the loop matches a chain, alters
 * the tensors, renames the Conv's output and marks the absorbed nodes, which removeNodes takes out
 * at the end so that indices hold until then.
 */
#include "recognition/neural/passes/passes.h"

#include <onnx/onnx_pb.h>

#include <map>

#include "recognition/neural/passes/graph.h"

namespace brindlow {

// Constant folding: a multiplication by a number, and an addition of one
// after it, that follow a convolution go into the convolution's weights and
// bias (the models scale and shift the output of each of their convolutions
// so). Only where the convolution's output, the weights and the bias have
// no other reader.
void foldConvolutionAffine(onnx::GraphProto& graph) {
  const Constants constants = constantsOf(graph);
  // The same tensors as constantsOf finds, initializers and Constant nodes' values, but through
  // pointers that can be written.
  std::map<std::string, onnx::TensorProto*> writable;
  for (onnx::TensorProto& tensor : *graph.mutable_initializer()) writable[tensor.name()] = &tensor;
  for (onnx::NodeProto& node : *graph.mutable_node()) {
    if (node.op_type() != "Constant" || node.output_size() != 1) continue;
    for (onnx::AttributeProto& attribute : *node.mutable_attribute()) {
      if (attribute.name() == "value" && attribute.has_t()) writable[node.output(0)] = attribute.mutable_t();
    }
  }
  const Uses uses = usesOf(graph);
  std::vector<bool> dropped(static_cast<size_t>(graph.node_size()), false);
  for (int i = 0; i < graph.node_size(); ++i) {
    onnx::NodeProto& conv = *graph.mutable_node(i);
    if (conv.op_type() != "Conv" || conv.input_size() < 2 || conv.output_size() != 1) continue;
    float scale = 1, shift = 0;
    int other = 0;
    // The multiplication is required, the addition optional. All checks come before the first
    // write, so a continue leaves the convolution as it was.
    const int multiply = soleConsumer(uses, conv.output(0));
    if (multiply < 0 || graph.node(multiply).op_type() != "Mul" ||
        !scalarOperand(constants, graph.node(multiply), scale, other)) {
      continue;
    }
    std::string result = graph.node(multiply).output(0);
    int add = soleConsumer(uses, result);
    if (add >= 0 && graph.node(add).op_type() == "Add" && scalarOperand(constants, graph.node(add), shift, other)) {
      result = graph.node(add).output(0);
    } else {
      // The sole reader may be some other node; -1 keeps it from being dropped below.
      add = -1;
      shift = 0;
    }
    auto weights = writable.find(conv.input(1));
    if (weights == writable.end() || uses.consumers.at(conv.input(1)).size() != 1) continue;
    std::vector<float> w = floatsOf(*weights->second);
    if (w.empty() || weights->second->dims_size() != 4) continue;
    const size_t outputs = static_cast<size_t>(weights->second->dims(0));
    // Zeros stand in for a missing bias, so the same formula serves both cases.
    std::vector<float> bias(outputs, 0.0f);
    onnx::TensorProto* biasTensor = nullptr;
    if (conv.input_size() > 2) {
      auto found = writable.find(conv.input(2));
      if (found == writable.end() || uses.consumers.at(conv.input(2)).size() != 1) continue;
      biasTensor = found->second;
      bias = floatsOf(*biasTensor);
      if (bias.size() != outputs) continue;
    }
    // (w * x + b) * scale + shift = (w * scale) * x + (b * scale + shift). With scale 2 and shift
    // 1, a weight of 3 becomes 6 and a bias of 10 becomes 21.
    for (float& v : w) v *= scale;
    for (float& b : bias) b = b * scale + shift;
    setFloats(*weights->second, w);
    if (!biasTensor) {
      // Created without values; setFloats below fills in one per output channel.
      biasTensor = addFloats(graph, conv.output(0) + "_brindlow_bias", {static_cast<long long>(outputs)}, {});
      conv.add_input(biasTensor->name());
    }
    setFloats(*biasTensor, bias);
    dropped[multiply] = true;
    if (add >= 0) dropped[add] = true;
    // Taking over the last absorbed node's output name leaves that value's readers unchanged.
    conv.set_output(0, result);
  }
  removeNodes(graph, dropped);
}

}  // namespace brindlow
