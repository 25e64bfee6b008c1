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
    addZeroBias(graph, conv, channels);
    conv.set_op_type(kDepthwiseOperator);
    conv.clear_attribute();
    addConvolutionSteps(conv, pads[0], pads[0], strides[0], strides[1]);
  }
}

}  // namespace brindlow
