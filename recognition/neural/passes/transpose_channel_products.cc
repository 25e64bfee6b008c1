#include "recognition/neural/passes/passes.h"

#include <onnx/onnx_pb.h>

#include "recognition/neural/passes/graph.h"

namespace brindlow {
namespace {

onnx::NodeProto transposeNode(const std::string& from, const std::string& to) {
  onnx::NodeProto node;
  node.set_op_type("Transpose");
  node.add_input(from);
  node.add_output(to);
  onnx::AttributeProto* perm = node.add_attribute();
  perm->set_name("perm");
  perm->set_type(onnx::AttributeProto::INTS);
  perm->add_ints(0);
  perm->add_ints(2);
  perm->add_ints(1);
  return node;
}

}  // namespace

// Wraps each Mul or Add by a constant vector of channels in two transposes,
// the vector reshaped to broadcast along the second axis: OpenCV 4.6 turns
// such a product into a per-channel scale along the second axis, where the
// vector belongs on the last. In the recognition model such a vector only
// ever meets the sequence part, of rank 3 (batch, steps, channels): the
// convolutions scale by tensors of rank 3 ([C,1,1]). Shape inference cannot
// follow the graph's reshapes to say so itself, hence recogniser-only.
void transposeChannelProducts(onnx::GraphProto& graph) {
  const Constants constants = constantsOf(graph);
  std::vector<onnx::NodeProto> nodes;
  std::vector<onnx::TensorProto> added;
  int wrapped = 0;
  for (const onnx::NodeProto& node : graph.node()) {
    const bool product = (node.op_type() == "Mul" || node.op_type() == "Add") && node.input_size() == 2;
    auto vector = product ? constants.find(node.input(1)) : constants.end();
    if (vector == constants.end() || vector->second->dims_size() != 1 || vector->second->dims(0) <= 1) {
      nodes.push_back(node);
      continue;
    }
    const std::string tag = "_brindlow_" + std::to_string(wrapped++);
    onnx::TensorProto column = *vector->second;
    column.set_name(node.input(1) + tag);
    column.clear_dims();
    column.add_dims(vector->second->dims(0));
    column.add_dims(1);
    added.push_back(column);
    nodes.push_back(transposeNode(node.input(0), node.input(0) + tag + "_in"));
    onnx::NodeProto inner = node;
    inner.clear_output();
    inner.set_input(0, node.input(0) + tag + "_in");
    inner.set_input(1, column.name());
    inner.add_output(node.output(0) + tag + "_out");
    nodes.push_back(inner);
    nodes.push_back(transposeNode(node.output(0) + tag + "_out", node.output(0)));
  }
  graph.clear_node();
  for (onnx::NodeProto& node : nodes) *graph.add_node() = std::move(node);
  for (onnx::TensorProto& tensor : added) *graph.add_initializer() = std::move(tensor);
}

}  // namespace brindlow
