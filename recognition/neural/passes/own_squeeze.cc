#include "recognition/neural/passes/passes.h"

#include <onnx/onnx_pb.h>

#include "recognition/neural/passes/graph.h"
#include "recognition/neural/passes/own_operators.h"

namespace brindlow {

// Hands each Squeeze whose axes are attributes to the layer of our own:
// OpenCV 4.6 reads a Squeeze as a reshape to the shape its input had when
// the graph was read. One with its axes as an input is left as it is.
void useOwnSqueeze(onnx::GraphProto& graph) {
  for (onnx::NodeProto& node : *graph.mutable_node()) {
    if (node.op_type() == "Squeeze" && node.input_size() == 1 && !intsOf(node, "axes").empty()) {
      node.set_op_type(kSqueezeOperator);
    }
  }
}

}  // namespace brindlow
