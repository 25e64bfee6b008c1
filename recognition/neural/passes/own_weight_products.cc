#include "recognition/neural/passes/passes.h"

#include <onnx/onnx_pb.h>

#include <algorithm>

#include "recognition/neural/passes/graph.h"
#include "recognition/neural/passes/own_operators.h"

namespace brindlow {
namespace {

// Whether the node's padding is derived from its input's size.
bool padsItself(const onnx::NodeProto& node) {
  return std::any_of(node.attribute().begin(), node.attribute().end(), [](const onnx::AttributeProto& attribute) {
    return attribute.name() == "auto_pad" && attribute.s() != "NOTSET";
  });
}

// A convolution of one group, without dilation, with the same zeros before
// and after on each axis and its kernel as its weights say: the layer of our
// own computes it on packed weights (im2col rows read from a padded copy of
// the input for a kernel wider than 1 x 1).
void useOwnConvolution(onnx::GraphProto& graph, const Constants& constants, const Uses& uses, onnx::NodeProto& node,
                       std::vector<bool>& dropped) {
  auto weights = constants.find(node.input(1));
  if (weights == constants.end() || weights->second->dims_size() != 4) return;
  const onnx::TensorProto& w = *weights->second;
  std::vector<long long> pads = intsOf(node, "pads");
  std::vector<long long> strides = intsOf(node, "strides");
  if (pads.empty()) pads.assign(4, 0);
  if (strides.empty()) strides.assign(2, 1);
  const std::vector<long long> kernel = intsOf(node, "kernel_shape");
  if (intOf(node, "group", 1) != 1 || pads.size() != 4 || pads[0] != pads[2] || pads[1] != pads[3] ||
      strides.size() != 2 || !allEqual(intsOf(node, "dilations"), 1) || padsItself(node) ||
      (!kernel.empty() && (kernel.size() != 2 || kernel[0] != w.dims(2) || kernel[1] != w.dims(3)))) {
    return;
  }
  addZeroBias(graph, node, w.dims(0));
  node.set_op_type(kConvolutionOperator);
  node.clear_attribute();
  addConvolutionSteps(node, pads[0], pads[1], strides[0], strides[1]);
  fuseActivation(graph, uses, node, dropped);
}

// A product of a computed tensor with a constant matrix, and the addition
// of a constant vector of columns when one follows: the layer of our own
// packs the matrix once, when it is made.
void useOwnWeightProduct(onnx::GraphProto& graph, const Constants& constants, const Uses& uses,
                         onnx::NodeProto& node, std::vector<bool>& dropped) {
  auto weights = constants.find(node.input(1));
  if (weights == constants.end() || weights->second->dims_size() != 2) return;
  const long long columns = weights->second->dims(1);
  const int add = soleConsumer(uses, node.output(0));
  if (add >= 0 && graph.node(add).op_type() == "Add" && graph.node(add).input_size() == 2) {
    const onnx::NodeProto& sum = graph.node(add);
    const std::string& other = sum.input(0) == node.output(0) ? sum.input(1) : sum.input(0);
    auto bias = constants.find(other);
    if (bias != constants.end() && bias->second->dims_size() == 1 && bias->second->dims(0) == columns) {
      dropped[add] = true;
      node.add_input(other);
      node.set_output(0, sum.output(0));
    }
  }
  node.set_op_type(kWeightProductOperator);
  node.clear_attribute();
  fuseActivation(graph, uses, node, dropped);
}

}  // namespace

// Hands each convolution of one group and each product with a constant
// matrix, with the bias added to it and the ReLU or hard swish after it
// (operator fusion: OpenCV made a pass over the whole tensor for each), to
// the layers of our own. Runs after fuse_hard_swish, whose nodes it fuses.
void useOwnWeightProducts(onnx::GraphProto& graph) {
  const Constants constants = constantsOf(graph);
  const Uses uses = usesOf(graph);
  std::vector<bool> dropped(static_cast<size_t>(graph.node_size()), false);
  for (int i = 0; i < graph.node_size(); ++i) {
    onnx::NodeProto& node = *graph.mutable_node(i);
    if (node.op_type() == "Conv" && node.input_size() >= 2) {
      useOwnConvolution(graph, constants, uses, node, dropped);
    } else if (node.op_type() == "MatMul" && node.input_size() == 2 && !constants.count(node.input(0))) {
      useOwnWeightProduct(graph, constants, uses, node, dropped);
    }
  }
  removeNodes(graph, dropped);
}

}  // namespace brindlow
