#include "recognition/neural/passes/passes.h"

#include <onnx/onnx_pb.h>

#include <algorithm>

#include "recognition/neural/passes/own_operators.h"

namespace brindlow {

// Hands each softmax along a named axis, and with no other attribute, to
// the layer of our own, which reads the axis as OpenCV's softmax does
// (OpenCV 4.6's walked the axis one value at a time). One whose axis is
// left to its default is left to OpenCV: opsets disagree on that default.
void useOwnSoftmax(onnx::GraphProto& graph) {
  for (onnx::NodeProto& node : *graph.mutable_node()) {
    if (node.op_type() != "Softmax" || node.input_size() != 1 || node.output_size() != 1) continue;
    const bool named = std::any_of(node.attribute().begin(), node.attribute().end(),
                                   [](const onnx::AttributeProto& attribute) {
                                     return attribute.name() == "axis" && attribute.type() == onnx::AttributeProto::INT;
                                   });
    if (!named || node.attribute_size() != 1) continue;
    node.set_op_type(kSoftmaxOperator);
  }
}

}  // namespace brindlow
