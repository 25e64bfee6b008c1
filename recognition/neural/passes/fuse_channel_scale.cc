#include "recognition/neural/passes/passes.h"

#include <onnx/onnx_pb.h>

#include "recognition/neural/passes/graph.h"
#include "recognition/neural/passes/own_operators.h"

namespace brindlow {

// Operator fusion: each product of a tensor with the factors of its
// channels that a hard sigmoid gives (a squeeze-and-excitation branch), and
// the sum of the tensor with that product when one follows, become one node
// of our own channel scale layer (OpenCV's broadcasting product took a fifth
// of the detector's time).
void fuseChannelScale(onnx::GraphProto& graph) {
  const Uses uses = usesOf(graph);
  std::vector<bool> dropped(static_cast<size_t>(graph.node_size()), false);
  for (int i = 0; i < graph.node_size(); ++i) {
    const onnx::NodeProto& product = graph.node(i);
    if (product.op_type() != "Mul" || product.input_size() != 2) continue;
    for (int side = 0; side < 2; ++side) {
      auto factors = uses.producer.find(product.input(side));
      if (factors == uses.producer.end() || graph.node(factors->second).op_type() != "HardSigmoid") continue;
      const std::string x = product.input(1 - side);
      std::string result = product.output(0);
      int residual = 0;
      const int add = soleConsumer(uses, result);
      if (add >= 0 && graph.node(add).op_type() == "Add" && graph.node(add).input_size() == 2 &&
          (graph.node(add).input(0) == x || graph.node(add).input(1) == x)) {
        dropped[add] = true;
        result = graph.node(add).output(0);
        residual = 1;
      }
      onnx::NodeProto& node = *graph.mutable_node(i);
      const std::string scale = node.input(side);
      node.set_op_type(kChannelScaleOperator);
      node.clear_input();
      node.add_input(x);
      node.add_input(scale);
      node.set_output(0, result);
      node.clear_attribute();
      addInt(node, kChannelScaleResidual, residual);
      break;
    }
  }
  removeNodes(graph, dropped);
}

}  // namespace brindlow
