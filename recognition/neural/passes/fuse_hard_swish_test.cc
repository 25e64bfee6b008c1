/*
 * Checks that fuseHardSwish collapses the spelled-out activation into one node, with any scale and
 * shift after it as attributes, and that a near miss leaves the graph's bytes unchanged. The tests
 * start from spelledOut and append or alter nodes; they reach its Add, Clip, Mul and Div by the
 * indices 0 to 3, so the order in which it adds them matters.
 */
#include <gtest/gtest.h>

#include "recognition/neural/passes/own_operators.h"
#include "recognition/neural/passes/passes.h"
#include "recognition/neural/passes/tiny_graph_test.h"

namespace brindlow {
namespace {

// y = x * clip(x + 3, 0, 6) / 6, as the models spell it, with the Clip's
// bounds as attributes (as clip_bounds leaves them).
TinyGraph spelledOut() {
  TinyGraph g;
  g.constant("three", {}, {3});
  g.constant("six", {}, {6});
  g.node("Add", {"x", "three"}, {"a"});
  onnx::NodeProto& clip = g.node("Clip", {"a"}, {"c"});
  // min goes in before max: the case clipped at 5 changes attribute 1.
  addFloat(clip, "min", 0);
  addFloat(clip, "max", 6);
  g.node("Mul", {"x", "c"}, {"m"});
  g.node("Div", {"m", "six"}, {"y"});
  g.output("z");
  return g;
}

TEST(FuseHardSwish, SixNodesAndTheScaleAndShiftAfterThemBecomeOne) {
  TinyGraph g = spelledOut();
  g.constant("half", {}, {0.5f});
  g.constant("tenth", {}, {0.1f});
  g.node("Mul", {"y", "half"}, {"s"});
  // The number comes first here and second in the Mul before it; scalarOperand accepts both.
  g.node("Add", {"tenth", "s"}, {"z"});
  fuseHardSwish(g.graph);
  // Stops the test here if the fusion failed, as node 0 would then be another node.
  ASSERT_EQ(g.types(), std::vector<std::string>{kHardSwishOperator});
  const onnx::NodeProto& node = g.graph.node(0);
  EXPECT_EQ(inputsOf(node), std::vector<std::string>{"x"});
  EXPECT_EQ(node.output(0), "z");
  EXPECT_EQ(floatAttributeOf(node, kHardSwishScale, 0), 0.5f);
  EXPECT_EQ(floatAttributeOf(node, kHardSwishShift, 0), 0.1f);
}

TEST(FuseHardSwish, WithoutAScaleAfterItTheScaleIsOne) {
  TinyGraph g = spelledOut();
  g.node("Relu", {"y"}, {"z"});
  fuseHardSwish(g.graph);
  EXPECT_EQ(g.types(), (std::vector<std::string>{kHardSwishOperator, "Relu"}));
  // The fallbacks 0 and 1 differ from the expected 1 and 0, so both attributes have to be written
  // even when nothing follows to fold.
  EXPECT_EQ(floatAttributeOf(g.graph.node(0), kHardSwishScale, 0), 1.0f);
  EXPECT_EQ(floatAttributeOf(g.graph.node(0), kHardSwishShift, 1), 0.0f);
}

TEST(FuseHardSwish, LeavesWhatIsNotHardSwishOrIsReadElsewhere) {
  struct Case {
    const char* what;
    void (*change)(TinyGraph&);
  };
  // One condition is broken at a time: the Clip's input count, its upper bound, the added number,
  // the single reader of c and of m, and the match between the tensor multiplied and the one
  // clipped.
  const Case cases[] = {
      {"the Clip's bounds still inputs", [](TinyGraph& g) {
         onnx::NodeProto& clip = *g.graph.mutable_node(1);
         clip.clear_attribute();
         clip.add_input("zero");
         clip.add_input("six");
       }},
      {"clipped at 5", [](TinyGraph& g) { g.graph.mutable_node(1)->mutable_attribute(1)->set_f(5); }},
      {"x + 2", [](TinyGraph& g) {
         g.constant("two", {}, {2});
         g.graph.mutable_node(0)->set_input(1, "two");
       }},
      {"the clipped value read again", [](TinyGraph& g) { g.node("Neg", {"c"}, {"n"}); }},
      {"the product read again", [](TinyGraph& g) { g.node("Neg", {"m"}, {"n"}); }},
      {"another tensor times the clip", [](TinyGraph& g) { g.graph.mutable_node(2)->set_input(0, "w"); }},
  };
  // Nothing reads y here, which alone would not prevent the fusion: a scale after the Div is
  // optional.
  for (const Case& c : cases) {
    TinyGraph g = spelledOut();
    c.change(g);
    const std::string before = g.bytes();
    fuseHardSwish(g.graph);
    EXPECT_EQ(g.bytes(), before) << c.what;
  }
}

}  // namespace
}  // namespace brindlow
