#include "recognition/neural/passes/passes.h"

#include <onnx/onnx_pb.h>

#include "recognition/neural/passes/graph.h"
#include "recognition/neural/passes/own_operators.h"

namespace brindlow {
namespace {

// Whether `node` is a mean over the last axis that keeps it.
bool meanOverLastAxis(const onnx::NodeProto& node) {
  const std::vector<long long> axes = intsOf(node, "axes");
  return node.op_type() == "ReduceMean" && node.input_size() == 1 && axes.size() == 1 && axes[0] == -1 &&
         intOf(node, "keepdims", 1) == 1;
}

}  // namespace

// Operator fusion: each layer normalisation over the last axis, as the
// recogniser spells it out ((x - mean) / sqrt(mean of squares + epsilon) *
// scale + shift, in nine nodes), becomes one node of our own layer. OpenCV
// 4.6 follows its mean reductions with reshapes fixed to the input size the
// graph is read for. Runs before transpose_channel_products: it ends with
// two products by vectors of channels.
void fuseLayerNorm(onnx::GraphProto& graph) {
  const Constants constants = constantsOf(graph);
  const Uses uses = usesOf(graph);
  std::vector<bool> dropped(static_cast<size_t>(graph.node_size()), false);
  for (int i = 0; i < graph.node_size(); ++i) {
    const onnx::NodeProto& divide = graph.node(i);
    if (divide.op_type() != "Div" || divide.input_size() != 2) continue;
    auto producerOf = [&](const std::string& value, const char* type) {
      auto found = uses.producer.find(value);
      return found != uses.producer.end() && graph.node(found->second).op_type() == type ? found->second : -1;
    };
    const int sub = producerOf(divide.input(0), "Sub");
    const int root = soleProducer(graph, uses, divide.input(1), "Sqrt");
    if (sub < 0 || root < 0 || graph.node(sub).input_size() != 2) continue;
    const std::string x = graph.node(sub).input(0);
    const int mean = soleProducer(graph, uses, graph.node(sub).input(1), "ReduceMean");
    if (mean < 0 || !meanOverLastAxis(graph.node(mean)) || graph.node(mean).input(0) != x) continue;
    // The difference goes to the squares and to the division alone.
    auto subUses = uses.consumers.find(divide.input(0));
    if (subUses == uses.consumers.end() || subUses->second.size() != 2 || uses.graphOutput.count(divide.input(0))) {
      continue;
    }
    const int plus = soleProducer(graph, uses, graph.node(root).input(0), "Add");
    float epsilon = 0, two = 0;
    int other = 0;
    if (plus < 0 || !scalarOperand(constants, graph.node(plus), epsilon, other)) continue;
    const int variance = soleProducer(graph, uses, graph.node(plus).input(other), "ReduceMean");
    if (variance < 0 || !meanOverLastAxis(graph.node(variance))) continue;
    const int square = soleProducer(graph, uses, graph.node(variance).input(0), "Pow");
    if (square < 0 || graph.node(square).input_size() != 2 || graph.node(square).input(0) != divide.input(0) ||
        !scalarOf(constants, graph.node(square).input(1), 0, two) || two != 2) {
      continue;
    }
    const int times = soleConsumer(uses, divide.output(0));
    std::string scale, shift, through;
    if (times < 0 || graph.node(times).op_type() != "Mul" || !vectorOperand(constants, graph.node(times), scale, through)) {
      continue;
    }
    const int plusShift = soleConsumer(uses, graph.node(times).output(0));
    if (plusShift < 0 || graph.node(plusShift).op_type() != "Add" ||
        !vectorOperand(constants, graph.node(plusShift), shift, through) ||
        floatsOf(*constants.at(scale)).size() != floatsOf(*constants.at(shift)).size()) {
      continue;
    }
    for (int k : {mean, sub, square, variance, plus, root, i, times}) dropped[k] = true;
    onnx::NodeProto& node = *graph.mutable_node(plusShift);
    const std::string result = node.output(0);
    node.Clear();
    node.set_op_type(kLayerNormOperator);
    node.set_name(result + "_brindlow_layer_norm");
    node.add_input(x);
    node.add_input(scale);
    node.add_input(shift);
    node.add_output(result);
    addFloat(node, kLayerNormEpsilon, epsilon);
  }
  removeNodes(graph, dropped);
}

}  // namespace brindlow
