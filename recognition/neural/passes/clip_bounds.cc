#include "recognition/neural/passes/passes.h"

#include <onnx/onnx_pb.h>

#include <limits>

#include "recognition/neural/passes/graph.h"

namespace brindlow {

// Clip(x, low, high) with its bounds as constant inputs (the form since
// ONNX opset 11) becomes Clip(x) with the attributes min and max. Left as it
// is when a bound is computed: no attribute can hold it.
void clipBoundsAsAttributes(onnx::GraphProto& graph) {
  const Constants constants = constantsOf(graph);
  for (onnx::NodeProto& node : *graph.mutable_node()) {
    if (node.op_type() != "Clip" || node.input_size() < 2) continue;
    float low = 0, high = 0;
    const std::string highName = node.input_size() > 2 ? node.input(2) : std::string();
    if (!scalarOf(constants, node.input(1), std::numeric_limits<float>::lowest(), low) ||
        !scalarOf(constants, highName, std::numeric_limits<float>::max(), high)) {
      continue;
    }
    while (node.input_size() > 1) node.mutable_input()->RemoveLast();
    addFloat(node, "min", low);
    addFloat(node, "max", high);
  }
}

}  // namespace brindlow
