/*
 * Rewrites a doubling transposed convolution by working on copies of its weights and bias, folding
 * into them what follows, and storing the results as new initializers. From each match it walks
 * forward through sole consumers, with `result` naming the last value folded so far. Folded nodes
 * are only marked while the loop runs, since `uses` and `dropped` go by node index; they are
 * removed together at the end.
 */
#include "recognition/neural/passes/passes.h"

#include <onnx/onnx_pb.h>

#include <algorithm>
#include <cmath>

#include "recognition/neural/passes/graph.h"
#include "recognition/neural/passes/own_operators.h"

namespace brindlow {

// Hands each transposed convolution that doubles the size (a 2 x 2 kernel
// in steps of 2, one group, nothing added or cut) to the layer of our own,
// with the bias added to it, the batch normalisation and the ReLU after it
// folded in (OpenCV's took 11 ms a page, four times the product's time).
void useOwnUpsampling(onnx::GraphProto& graph) {
  const Constants constants = constantsOf(graph);
  const Uses uses = usesOf(graph);
  std::vector<bool> dropped(static_cast<size_t>(graph.node_size()), false);
  for (int i = 0; i < graph.node_size(); ++i) {
    onnx::NodeProto& node = *graph.mutable_node(i);
    if (node.op_type() != "ConvTranspose" || node.input_size() < 2 || node.output_size() != 1) continue;
    auto weights = constants.find(node.input(1));
    if (weights == constants.end() || weights->second->dims_size() != 4) continue;
    const onnx::TensorProto& w = *weights->second;
    const std::vector<long long> kernel = intsOf(node, "kernel_shape");
    // allEqual is true for an empty list, so absent pads, dilations or kernel_shape pass as their
    // defaults. Absent strides would mean steps of 1, hence the separate check of their size.
    if (w.dims(2) != 2 || w.dims(3) != 2 || intOf(node, "group", 1) != 1 || !allEqual(intsOf(node, "strides"), 2) ||
        intsOf(node, "strides").size() != 2 || !allEqual(intsOf(node, "pads"), 0) ||
        !allEqual(intsOf(node, "dilations"), 1) || !intsOf(node, "output_padding").empty() ||
        !intsOf(node, "output_shape").empty() || (!kernel.empty() && !allEqual(kernel, 2))) {
      continue;
    }
    const size_t outputs = static_cast<size_t>(w.dims(1));
    std::vector<float> weight = floatsOf(w);
    std::vector<float> bias(outputs, 0.0f);
    if (node.input_size() > 2) {
      auto found = constants.find(node.input(2));
      if (found == constants.end()) continue;
      bias = floatsOf(*found->second);
      if (bias.size() != outputs) continue;
    }
    // floatsOf gives nothing for another element type, so this refuses such weights too. It is the
    // last refusal: up to here the graph is unchanged.
    if (weight.size() != static_cast<size_t>(w.dims(0)) * outputs * 4) continue;
    std::string result = node.output(0);
    // The bias, as an addition of a vector of channels.
    int next = soleConsumer(uses, result);
    if (next >= 0 && graph.node(next).op_type() == "Add" && graph.node(next).input_size() == 2 &&
        graph.node(next).input(0) == result) {
      auto added = constants.find(graph.node(next).input(1));
      std::vector<float> values = added == constants.end() ? std::vector<float>{} : floatsOf(*added->second);
      if (values.size() == outputs) {
        for (size_t c = 0; c < outputs; ++c) bias[c] += values[c];
        dropped[next] = true;
        result = graph.node(next).output(0);
        // From here the search goes on from the sum; -1 when that is read more than once or is a
        // graph output, which ends the folding.
        next = soleConsumer(uses, result);
      }
    }
    // The batch normalisation: a scale and a shift of each channel.
    if (next >= 0 && graph.node(next).op_type() == "BatchNormalization" && graph.node(next).input_size() == 5 &&
        graph.node(next).output_size() == 1) {
      const onnx::NodeProto& norm = graph.node(next);
      std::vector<std::vector<float>> terms;
      for (int k = 1; k < 5; ++k) {
        // A term that is not a constant is skipped, leaving fewer than four, and the normalisation
        // then stays a node.
        auto found = constants.find(norm.input(k));
        if (found != constants.end()) terms.push_back(floatsOf(*found->second));
      }
      const bool whole = terms.size() == 4 && std::all_of(terms.begin(), terms.end(), [&](const std::vector<float>& t) {
        return t.size() == outputs;
      });
      if (whole) {
        const float epsilon = floatAttributeOf(norm, "epsilon", 1e-5f);
        for (size_t c = 0; c < outputs; ++c) {
          // The terms are scale, shift, mean and variance, in input order. With (v - mean) * scale
          // + shift applied to v = product + bias, the weights take the scale and the bias becomes
          // (bias - mean) * scale + shift.
          const float scale = terms[0][c] / std::sqrt(terms[3][c] + epsilon);
          for (long long in = 0; in < w.dims(0); ++in) {
            // Weights lie in x out x 2 x 2: with 2 outputs, input 0 and channel 1 start at value
            // 4.
            for (int k = 0; k < 4; ++k) weight[(in * outputs + c) * 4 + k] *= scale;
          }
          bias[c] = (bias[c] - terms[2][c]) * scale + terms[1][c];
        }
        dropped[next] = true;
        result = norm.output(0);
      }
    }
    const std::string input = node.input(0);
    const std::string stem = node.output(0);
    node.set_op_type(kUpsampleOperator);
    node.clear_input();
    node.add_input(input);
    node.add_input(addFloats(graph, stem + "_brindlow_weights", {w.dims(0), w.dims(1), 2, 2}, weight)->name());
    node.add_input(addFloats(graph, stem + "_brindlow_bias", {w.dims(1)}, bias)->name());
    node.set_output(0, result);
    node.clear_attribute();
    // Comes after the new output and the cleared attributes: it looks for the consumer of that
    // output and writes attributes of its own.
    fuseActivation(graph, uses, node, dropped);
  }
  removeNodes(graph, dropped);
}

}  // namespace brindlow
