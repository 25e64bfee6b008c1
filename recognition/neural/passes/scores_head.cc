#include "recognition/neural/passes/passes.h"

#include <onnx/onnx_pb.h>

#include "recognition/neural/passes/graph.h"

namespace brindlow {
namespace {

// The last two nodes of the recognition graph when they are the addition
// of a constant vector to the scores and the softmax over the classes that
// ends it: their indices, and the vector's name. False when the graph ends
// otherwise.
bool findScoresHead(const onnx::GraphProto& graph, int& add, int& softmax, std::string& bias) {
  if (graph.output_size() != 1) return false;
  const Uses uses = usesOf(graph);
  auto last = uses.producer.find(graph.output(0).name());
  if (last == uses.producer.end() || graph.node(last->second).op_type() != "Softmax") return false;
  const onnx::NodeProto& soft = graph.node(last->second);
  if (intOf(soft, "axis", 1) != 2 && intOf(soft, "axis", 1) != -1) return false;
  add = soleProducer(graph, uses, soft.input(0), "Add");
  if (add < 0 || graph.node(add).input_size() != 2) return false;
  const Constants constants = constantsOf(graph);
  auto vector = constants.find(graph.node(add).input(1));
  if (vector == constants.end() || vector->second->dims_size() != 1) return false;
  softmax = last->second;
  bias = vector->first;
  return true;
}

}  // namespace

// The recognition graph without its bias and softmax: its output is the
// scores before them, and the decoding does the rest for the two classes of
// each step it needs (OpenCV's softmax over the 6625 classes, and the
// transposes the bias needs, took a sixth of the recogniser's time). Runs
// first: the bias would otherwise join the product before it.
void cutScoresHead(onnx::GraphProto& graph) {
  int add = 0, softmax = 0;
  std::string bias;
  if (!findScoresHead(graph, add, softmax, bias)) return;
  const std::string scores = graph.node(add).input(0);
  std::vector<bool> dropped(static_cast<size_t>(graph.node_size()), false);
  dropped[add] = dropped[softmax] = true;
  removeNodes(graph, dropped);
  graph.mutable_output(0)->set_name(scores);
}

std::vector<float> scoresHeadBias(const onnx::GraphProto& graph) {
  int add = 0, softmax = 0;
  std::string bias;
  if (!findScoresHead(graph, add, softmax, bias)) return {};
  return floatsOf(*constantsOf(graph).at(bias));
}

}  // namespace brindlow
