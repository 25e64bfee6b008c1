/*
 * Runs the pass on graphs of one to three products, to pin down what a match becomes and which
 * near misses stay as they are.
 */
#include <gtest/gtest.h>

#include "recognition/neural/passes/passes.h"
#include "recognition/neural/passes/tiny_graph_test.h"

namespace brindlow {
namespace {

TEST(TransposeChannelProducts, AProductByAVectorIsComputedAcrossTheSecondAxis) {
  TinyGraph g;
  g.constant("v", {3}, {1, 2, 3});
  g.node("Mul", {"x", "v"}, {"y"});
  transposeChannelProducts(g.graph);
  ASSERT_EQ(g.types(), (std::vector<std::string>{"Transpose", "Mul", "Transpose"}));
  const onnx::NodeProto& inner = g.graph.node(1);
  EXPECT_EQ(inner.input(0), g.graph.node(0).output(0));
  EXPECT_EQ(g.graph.node(2).input(0), inner.output(0));
  // The closing Transpose takes over the product's old output name, so later readers of y need no
  // change.
  EXPECT_EQ(g.graph.node(2).output(0), "y");
  EXPECT_EQ(intsOf(g.graph.node(0), "perm"), (std::vector<long long>{0, 2, 1}));
  // The vector as a column of 3 x 1.
  const Constants constants = constantsOf(g.graph);
  const onnx::TensorProto& column = *constants.at(inner.input(1));
  ASSERT_EQ(column.dims_size(), 2);
  EXPECT_EQ(column.dims(0), 3);
  EXPECT_EQ(column.dims(1), 1);
  EXPECT_EQ(floatsOf(column), (std::vector<float>{1, 2, 3}));
}

TEST(TransposeChannelProducts, LeavesANumberAMatrixAndAVectorOnTheLeft) {
  TinyGraph g;
  // Each constant misses by one condition: "one" has a single value, "m" has rank 3, and "v"
  // stands as the first input where the pass looks at the second.
  g.constant("one", {1}, {2});
  g.constant("m", {3, 1, 1}, {1, 2, 3});
  g.constant("v", {3}, {1, 2, 3});
  g.node("Mul", {"x", "one"}, {"a"});
  g.node("Add", {"x", "m"}, {"b"});
  g.node("Add", {"v", "x"}, {"c"});
  const std::string before = g.bytes();
  transposeChannelProducts(g.graph);
  EXPECT_EQ(g.bytes(), before);
}

}  // namespace
}  // namespace brindlow
