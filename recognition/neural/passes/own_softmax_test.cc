/*
 * Puts three softmaxes through the pass, of which only the one whose sole attribute is an integer
 * axis may change its operator.
 */
#include <gtest/gtest.h>

#include "recognition/neural/passes/own_operators.h"
#include "recognition/neural/passes/passes.h"
#include "recognition/neural/passes/tiny_graph_test.h"

namespace brindlow {
namespace {

TEST(OwnSoftmax, OnlyASoftmaxAlongANamedAxisGoesToOurLayer) {
  TinyGraph g;
  addInt(g.node("Softmax", {"x"}, {"a"}), "axis", -1);
  g.node("Softmax", {"x"}, {"b"});  // the default axis: opsets disagree on it
  onnx::NodeProto& odd = g.node("Softmax", {"x"}, {"c"});
  addInt(odd, "axis", 1);
  addInt(odd, "other", 1);
  useOwnSoftmax(g.graph);
  EXPECT_EQ(g.types(), (std::vector<std::string>{kSoftmaxOperator, "Softmax", "Softmax"}));
  // The pass renames the node and keeps its attribute, so the axis still counts from the end.
  EXPECT_EQ(intOf(g.graph.node(0), "axis", 0), -1);
}

}  // namespace
}  // namespace brindlow
