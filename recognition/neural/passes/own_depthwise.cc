#include "recognition/neural/passes/passes.h"

#include <onnx/onnx_pb.h>

#include <algorithm>

#include "recognition/neural/passes/graph.h"
#include "recognition/neural/passes/own_operators.h"

namespace brindlow {

// Hands each depthwise convolution (one group a channel) with a square odd
// kernel wider than 3, the same zeros on every side and no dilation to the
// layer of our own: OpenCV 4.6 has a fast path for 3 x 3 depthwise kernels
// only. A missing bias becomes zeros.
void useOwnDepthwise(onnx::GraphProto& graph) {
  const Constants constants = constantsOf(graph);
  for (onnx::NodeProto& conv : *graph.mutable_node()) {
    if (conv.op_type() != "Conv" || conv.input_size() < 2) continue;
    auto weights = constants.find(conv.input(1));
    if (weights == constants.end() || weights->second->dims_size() != 4) continue;
    const onnx::TensorProto& w = *weights->second;
    const long long channels = w.dims(0), kernel = w.dims(2);
    const std::vector<long long> pads = intsOf(conv, "pads");
    const std::vector<long long> strides = intsOf(conv, "strides");
    const bool square = w.dims(1) == 1 && w.dims(3) == kernel && kernel > 3 && kernel % 2 == 1;
    const bool evenPads = pads.size() == 4 && std::count(pads.begin(), pads.end(), pads[0]) == 4;
    if (!square || intOf(conv, "group", 1) != channels || !evenPads || !allEqual(intsOf(conv, "dilations"), 1) ||
        strides.size() != 2) {
      continue;
    }
    if (conv.input_size() < 3) {
      conv.add_input(addFloats(graph, conv.output(0) + "_brindlow_bias", {channels},
                               std::vector<float>(static_cast<size_t>(channels), 0.0f))->name());
    }
    conv.set_op_type(kDepthwiseOperator);
    conv.clear_attribute();
    addInt(conv, kPadY, pads[0]);
    addInt(conv, kPadX, pads[0]);
    addInt(conv, kStrideY, strides[0]);
    addInt(conv, kStrideX, strides[1]);
  }
}

}  // namespace brindlow
