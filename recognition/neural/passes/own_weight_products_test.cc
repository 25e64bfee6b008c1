/*
 * Exercises the pass on two small graphs, a convolution with a ReLU and a matrix product with an
 * addition, which the tests alter before running it. They check the operator written, the inputs
 * and attributes it carries, and which following nodes were absorbed. Where the pass must refuse,
 * the serialized graph is compared before and after, so a stray edit anywhere in it shows.
 */
#include <gtest/gtest.h>

#include "recognition/neural/passes/own_operators.h"
#include "recognition/neural/passes/passes.h"
#include "recognition/neural/passes/tiny_graph_test.h"

namespace brindlow {
namespace {

// A 3 x 3 convolution of one group from 2 channels to 4, then a ReLU.
TinyGraph convolution() {
  TinyGraph g;
  // 4 x 2 x 3 x 3 makes 72 weights.
  g.constant("w", {4, 2, 3, 3}, std::vector<float>(72, 1.0f));
  onnx::NodeProto& conv = g.node("Conv", {"x", "w"}, {"c"});
  // The order is top, left, bottom, right: one zero above and below, none at the sides. Zeros and
  // steps both differ between the axes, so a swap would show. The order of these attributes
  // matters too, as later cases change them by index.
  setInts(conv, "pads", {1, 0, 1, 0});
  setInts(conv, "strides", {1, 2});
  setInts(conv, "kernel_shape", {3, 3});
  g.node("Relu", {"c"}, {"y"});
  return g;
}

TEST(OwnWeightProducts, AConvolutionOfOneGroupTakesItsActivation) {
  TinyGraph g = convolution();
  useOwnWeightProducts(g.graph);
  ASSERT_EQ(g.types(), std::vector<std::string>{kConvolutionOperator});
  const onnx::NodeProto& node = g.graph.node(0);
  EXPECT_EQ(node.output(0), "y");
  ASSERT_EQ(node.input_size(), 3);
  // No bias was given, so the pass adds zeros, one for each of the 4 output channels.
  EXPECT_EQ(g.floats(node.input(2)), std::vector<float>(4, 0.0f));
  EXPECT_EQ(intOf(node, kPadY, -1), 1);
  EXPECT_EQ(intOf(node, kPadX, -1), 0);
  EXPECT_EQ(intOf(node, kStrideY, -1), 1);
  EXPECT_EQ(intOf(node, kStrideX, -1), 2);
  EXPECT_EQ(intOf(node, kActivation, -1), 1);
}

TEST(OwnWeightProducts, AHardSwishOfOurOwnAfterItIsFusedWithItsScaleAndShift) {
  TinyGraph g = convolution();
  // Turns the ReLU into a hard swish in place, keeping its input c and its output y.
  onnx::NodeProto& swish = *g.graph.mutable_node(1);
  swish.set_op_type(kHardSwishOperator);
  addFloat(swish, kHardSwishScale, 2);
  addFloat(swish, kHardSwishShift, 3);
  useOwnWeightProducts(g.graph);
  ASSERT_EQ(g.types(), std::vector<std::string>{kConvolutionOperator});
  EXPECT_EQ(intOf(g.graph.node(0), kActivation, -1), 2);
  EXPECT_EQ(floatAttributeOf(g.graph.node(0), kActivationScale, 0), 2.0f);
  EXPECT_EQ(floatAttributeOf(g.graph.node(0), kActivationShift, 0), 3.0f);
}

TEST(OwnWeightProducts, AnActivationReadingAValueReadElsewhereStaysApart) {
  TinyGraph g = convolution();
  // A second reader of c: fusing the ReLU would take away the value Neg needs. The convolution is
  // still converted, with activation 0 and its output still c.
  g.node("Neg", {"c"}, {"n"});
  useOwnWeightProducts(g.graph);
  EXPECT_EQ(g.types(), (std::vector<std::string>{kConvolutionOperator, "Relu", "Neg"}));
  EXPECT_EQ(intOf(g.graph.node(0), kActivation, -1), 0);
  EXPECT_EQ(g.graph.node(0).output(0), "c");
}

TEST(OwnWeightProducts, LeavesConvolutionsTheLayerDoesNotCompute) {
  struct Case {
    const char* what;
    void (*change)(onnx::NodeProto&);
  };
  // Attribute 0 is the pads, which become 1, 0, 2, 0; attribute 2 is the kernel shape, which
  // becomes 3 x 2 against weights of 3 x 3.
  const Case cases[] = {
      {"two groups", [](onnx::NodeProto& conv) { addInt(conv, "group", 2); }},
      {"padding from the input's size", [](onnx::NodeProto& conv) { setString(conv, "auto_pad", "SAME_UPPER"); }},
      {"more zeros after than before", [](onnx::NodeProto& conv) { conv.mutable_attribute(0)->set_ints(2, 2); }},
      {"dilated", [](onnx::NodeProto& conv) { setInts(conv, "dilations", {2, 2}); }},
      {"a kernel other than its weights'", [](onnx::NodeProto& conv) { conv.mutable_attribute(2)->set_ints(1, 2); }},
      {"weights computed", [](onnx::NodeProto& conv) { conv.set_input(1, "computed"); }},
  };
  for (const Case& c : cases) {
    TinyGraph g = convolution();
    c.change(*g.graph.mutable_node(0));
    const std::string before = g.bytes();
    useOwnWeightProducts(g.graph);
    EXPECT_EQ(g.bytes(), before) << c.what;
  }
}

// x (... x 3) times a constant 3 x 2 matrix, then + bias.
TinyGraph product(std::vector<long long> biasDims) {
  TinyGraph g;
  g.constant("w", {3, 2}, {1, 2, 3, 4, 5, 6});
  g.constant("b", biasDims, std::vector<float>(static_cast<size_t>(biasDims[0]), 1.0f));
  g.node("MatMul", {"x", "w"}, {"p"});
  // The constant comes first here, so the pass has to find the bias on either side of the
  // addition.
  g.node("Add", {"b", "p"}, {"y"});
  return g;
}

TEST(OwnWeightProducts, AProductWithAConstantMatrixTakesTheBiasOfItsColumns) {
  TinyGraph g = product({2});
  useOwnWeightProducts(g.graph);
  ASSERT_EQ(g.types(), std::vector<std::string>{kWeightProductOperator});
  // The bias is appended as the third input, and the node takes over the sum's output.
  EXPECT_EQ(inputsOf(g.graph.node(0)), (std::vector<std::string>{"x", "w", "b"}));
  EXPECT_EQ(g.graph.node(0).output(0), "y");
}

TEST(OwnWeightProducts, ASumOfAnotherLengthIsNoBias) {
  // Three values against the matrix's 2 columns: the product is converted all the same, but the
  // addition stays a node of its own.
  TinyGraph g = product({3});
  useOwnWeightProducts(g.graph);
  EXPECT_EQ(g.types(), (std::vector<std::string>{kWeightProductOperator, "Add"}));
  EXPECT_EQ(inputsOf(g.graph.node(0)), (std::vector<std::string>{"x", "w"}));
}

TEST(OwnWeightProducts, AProductOfTwoComputedTensorsIsNotOne) {
  TinyGraph g;
  g.node("MatMul", {"x", "y"}, {"p"});
  g.node("MatMul", {"x", "w"}, {"q"});  // w computed: no constant
  const std::string before = g.bytes();
  useOwnWeightProducts(g.graph);
  EXPECT_EQ(g.bytes(), before);
}

}  // namespace
}  // namespace brindlow
