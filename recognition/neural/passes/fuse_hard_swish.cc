#include "recognition/neural/passes/passes.h"

#include <onnx/onnx_pb.h>

#include "recognition/neural/passes/graph.h"
#include "recognition/neural/passes/own_operators.h"

namespace brindlow {

// Operator fusion: x * clip(x + 3, 0, 6) / 6, as the models spell hard
// swish out, and a multiplication by a number and an addition of one after
// it, become one node of our own hard swish layer (OpenCV ran each of those
// nodes over the whole tensor on its own). Every inner value must have the
// one reader, and the Clip its bounds as attributes (clip_bounds).
void fuseHardSwish(onnx::GraphProto& graph) {
  const Constants constants = constantsOf(graph);
  const Uses uses = usesOf(graph);
  std::vector<bool> dropped(static_cast<size_t>(graph.node_size()), false);
  for (int i = 0; i < graph.node_size(); ++i) {
    const onnx::NodeProto& divide = graph.node(i);
    float six = 0, three = 0;
    int other = 0;
    if (divide.op_type() != "Div" || divide.input_size() != 2 ||
        !scalarOf(constants, divide.input(1), 0, six) || six != 6) {
      continue;
    }
    const int multiply = soleProducer(graph, uses, divide.input(0), "Mul");
    if (multiply < 0 || graph.node(multiply).input_size() != 2) continue;
    const onnx::NodeProto& product = graph.node(multiply);
    for (int side = 0; side < 2; ++side) {
      const int clip = soleProducer(graph, uses, product.input(side), "Clip");
      if (clip < 0 || graph.node(clip).input_size() != 1 || floatAttributeOf(graph.node(clip), "min", -1) != 0 ||
          floatAttributeOf(graph.node(clip), "max", -1) != 6) {
        continue;
      }
      const int add = soleProducer(graph, uses, graph.node(clip).input(0), "Add");
      if (add < 0 || !scalarOperand(constants, graph.node(add), three, other) || three != 3) continue;
      const std::string x = graph.node(add).input(other);
      if (product.input(1 - side) != x) continue;
      // The scale and shift that follow, when they do.
      float scale = 1, shift = 0;
      std::string result = divide.output(0);
      const int scaling = soleConsumer(uses, result);
      if (scaling >= 0 && graph.node(scaling).op_type() == "Mul" &&
          scalarOperand(constants, graph.node(scaling), scale, other)) {
        dropped[scaling] = true;
        result = graph.node(scaling).output(0);
        const int shifting = soleConsumer(uses, result);
        if (shifting >= 0 && graph.node(shifting).op_type() == "Add" &&
            scalarOperand(constants, graph.node(shifting), shift, other)) {
          dropped[shifting] = true;
          result = graph.node(shifting).output(0);
        }
      } else {
        scale = 1;
      }
      dropped[multiply] = dropped[clip] = dropped[add] = true;
      onnx::NodeProto& node = *graph.mutable_node(i);
      node.set_op_type(kHardSwishOperator);
      node.clear_input();
      node.add_input(x);
      node.set_output(0, result);
      node.clear_attribute();
      addFloat(node, kHardSwishScale, scale);
      addFloat(node, kHardSwishShift, shift);
      break;
    }
  }
  removeNodes(graph, dropped);
}

}  // namespace brindlow
