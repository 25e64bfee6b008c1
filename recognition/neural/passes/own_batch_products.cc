#include "recognition/neural/passes/passes.h"

#include <onnx/onnx_pb.h>

#include "recognition/neural/passes/graph.h"
#include "recognition/neural/passes/own_operators.h"

namespace brindlow {

// Hands each product of two computed tensors (the attention's, neither
// operand a constant) to the layer of our own: OpenCV 4.6 computed them one
// small matrix at a time. A product with a constant is own_weight_products'.
void useOwnBatchProducts(onnx::GraphProto& graph) {
  const Constants constants = constantsOf(graph);
  for (onnx::NodeProto& node : *graph.mutable_node()) {
    if (node.op_type() == "MatMul" && node.input_size() == 2 && node.output_size() == 1 &&
        !constants.count(node.input(0)) && !constants.count(node.input(1))) {
      node.set_op_type(kBatchProductOperator);
      node.clear_attribute();
    }
  }
}

}  // namespace brindlow
