/*
 * Builds the chain of a transposed convolution, an addition, a normalisation and a ReLU, and
 * checks the single node the pass leaves, with weights and bias worked out by hand. The second
 * test spoils one attribute of the convolution at a time and expects the whole chain to stay.
 */
#include <gtest/gtest.h>

#include "recognition/neural/passes/own_operators.h"
#include "recognition/neural/passes/passes.h"
#include "recognition/neural/passes/tiny_graph_test.h"

namespace brindlow {
namespace {

// A transposed convolution doubling the size, 1 channel in, 2 out, then
// the bias added, a batch normalisation and a ReLU, as the detector ends.
TinyGraph doubling() {
  TinyGraph g;
  g.constant("w", {1, 2, 2, 2}, {1, 1, 1, 1, 2, 2, 2, 2});
  g.constant("b", {2}, {1, 2});
  onnx::NodeProto& up = g.node("ConvTranspose", {"x", "w"}, {"u"});
  setInts(up, "strides", {2, 2});
  setInts(up, "kernel_shape", {2, 2});
  g.node("Add", {"u", "b"}, {"a"});
  g.constant("gamma", {2}, {4, 9});
  g.constant("beta", {2}, {0.5f, -0.5f});
  g.constant("mean", {2}, {1, 0});
  // The pass adds the default epsilon, 1e-5, to the variance; taking it off here makes the roots 2
  // and 3.
  g.constant("var", {2}, {4 - 1e-5f, 9 - 1e-5f});
  g.node("BatchNormalization", {"a", "gamma", "beta", "mean", "var"}, {"n"});
  g.node("Relu", {"n"}, {"y"});
  return g;
}

TEST(OwnUpsampling, TheBiasTheNormalisationAndTheReluFoldIntoOneNode) {
  TinyGraph g = doubling();
  useOwnUpsampling(g.graph);
  ASSERT_EQ(g.types(), std::vector<std::string>{kUpsampleOperator});
  const onnx::NodeProto& node = g.graph.node(0);
  // The node takes the name of the last value folded, so whatever reads y still finds it.
  EXPECT_EQ(node.output(0), "y");
  EXPECT_EQ(intOf(node, kActivation, -1), 1);
  ASSERT_EQ(node.input_size(), 3);
  // Channel 0: scale 4 / sqrt(4) = 2, weights 2, bias (1 - 1) * 2 + 0.5;
  // channel 1: scale 9 / sqrt(9) = 3, weights 6, bias (2 - 0) * 3 - 0.5.
  const std::vector<float> weights = g.floats(node.input(1));
  const std::vector<float> bias = g.floats(node.input(2));
  ASSERT_EQ(weights.size(), 8u);
  ASSERT_EQ(bias.size(), 2u);
  // The first four weights are channel 0's 2 x 2 kernel, the next four channel 1's.
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(weights[k], 2, 1e-5);
    EXPECT_NEAR(weights[4 + k], 6, 1e-5);
  }
  EXPECT_NEAR(bias[0], 0.5, 1e-5);
  EXPECT_NEAR(bias[1], 5.5, 1e-5);
}

TEST(OwnUpsampling, LeavesTransposedConvolutionsOtherThanDoubling) {
  struct Case {
    const char* what;
    void (*change)(onnx::NodeProto&);
  };
  // The first case relies on strides being the first attribute doubling() sets; it makes them 2
  // and 1.
  const Case cases[] = {
      {"steps of 1", [](onnx::NodeProto& up) { up.mutable_attribute(0)->set_ints(1, 1); }},
      {"an output padding", [](onnx::NodeProto& up) { setInts(up, "output_padding", {1, 1}); }},
      {"zeros cut", [](onnx::NodeProto& up) { setInts(up, "pads", {1, 1, 1, 1}); }},
      {"two groups", [](onnx::NodeProto& up) { addInt(up, "group", 2); }},
  };
  for (const Case& c : cases) {
    TinyGraph g = doubling();
    c.change(*g.graph.mutable_node(0));
    const std::string before = g.bytes();
    useOwnUpsampling(g.graph);
    EXPECT_EQ(g.bytes(), before) << c.what;
  }
}

}  // namespace
}  // namespace brindlow
