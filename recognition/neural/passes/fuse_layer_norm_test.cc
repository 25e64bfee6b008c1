/*
 * Checks that fuseLayerNorm replaces a normalisation over the last axis by one node, and that it
 * keeps the graph's bytes when the axis, the exponent or the number of readers differs. spelledOut
 * supplies the full chain, which the refusing cases change or extend before the pass runs.
 */
#include <gtest/gtest.h>

#include "recognition/neural/passes/own_operators.h"
#include "recognition/neural/passes/passes.h"
#include "recognition/neural/passes/tiny_graph_test.h"

namespace brindlow {
namespace {

// Sets no keepdims; the pass takes an absent one as 1, so the mean still lines up with x in the
// Sub.
onnx::NodeProto& mean(TinyGraph& g, const std::string& in, const std::string& out, long long axis) {
  onnx::NodeProto& node = g.node("ReduceMean", {in}, {out});
  setInts(node, "axes", {axis});
  return node;
}

// (x - mean) / sqrt(mean((x - mean)^2) + epsilon) * scale + shift over the
// last axis, in the recogniser's nine nodes; `axis` the means'.
TinyGraph spelledOut(long long axis = -1) {
  TinyGraph g;
  g.constant("two", {}, {2});
  g.constant("epsilon", {}, {1e-6f});
  g.constant("scale", {4}, {1, 2, 3, 4});
  g.constant("shift", {4}, {0, 1, 0, 1});
  mean(g, "x", "m", axis);
  // d has two readers, the Pow and the Div, and the pass asks for exactly two.
  g.node("Sub", {"x", "m"}, {"d"});
  g.node("Pow", {"d", "two"}, {"q"});
  mean(g, "q", "v", axis);
  g.node("Add", {"v", "epsilon"}, {"ve"});
  g.node("Sqrt", {"ve"}, {"r"});
  g.node("Div", {"d", "r"}, {"n"});
  g.node("Mul", {"n", "scale"}, {"ns"});
  g.node("Add", {"ns", "shift"}, {"y"});
  return g;
}

TEST(FuseLayerNorm, NineNodesBecomeOne) {
  TinyGraph g = spelledOut();
  fuseLayerNorm(g.graph);
  ASSERT_EQ(g.types(), std::vector<std::string>{kLayerNormOperator});
  const onnx::NodeProto& node = g.graph.node(0);
  // The two vectors stay inputs, while epsilon becomes an attribute of the node.
  EXPECT_EQ(inputsOf(node), (std::vector<std::string>{"x", "scale", "shift"}));
  EXPECT_EQ(node.output(0), "y");
  EXPECT_EQ(floatAttributeOf(node, kLayerNormEpsilon, 0), 1e-6f);
}

TEST(FuseLayerNorm, LeavesANormalisationOverAnotherAxisOrWithAValueReadElsewhere) {
  struct Case {
    const char* what;
    TinyGraph graph;
  };
  TinyGraph differenceRead = spelledOut();
  // A third reader of d would lose its input if the Sub were removed.
  differenceRead.node("Neg", {"d"}, {"z"});
  TinyGraph normalRead = spelledOut();
  normalRead.node("Neg", {"n"}, {"z"});
  TinyGraph cubed = spelledOut();
  cubed.constant("three", {}, {3});
  // Node 2 is the Pow, after the first mean and the Sub.
  cubed.graph.mutable_node(2)->set_input(1, "three");
  // The graphs are held by value, so each case changes its own copy.
  Case cases[] = {
      {"over axis 1", spelledOut(1)},
      {"the difference read a third time", differenceRead},
      {"the normalised value read elsewhere", normalRead},
      {"the cubes' mean", cubed},
  };
  for (Case& c : cases) {
    const std::string before = c.graph.bytes();
    fuseLayerNorm(c.graph.graph);
    EXPECT_EQ(c.graph.bytes(), before) << c.what;
  }
}

}  // namespace
}  // namespace brindlow
