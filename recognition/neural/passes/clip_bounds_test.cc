/*
 * Runs clipBoundsAsAttributes on small graphs holding one Clip, first with bounds that are
 * constant or absent, then with a low bound that blocks the rewrite. The pass edits the graph in
 * place, so each case builds its own.
 */
#include <gtest/gtest.h>

#include <limits>

#include "recognition/neural/passes/passes.h"
#include "recognition/neural/passes/tiny_graph_test.h"

namespace brindlow {
namespace {

TEST(ClipBounds, ConstantBoundsBecomeAttributesAndAnAbsentOneIsOpen) {
  struct Case {
    const char* what;
    std::vector<std::string> inputs;
    float min, max;
  };
  // An empty name holds the absent low bound's place, keeping "six" as input 2, the high bound.
  const Case cases[] = {
      {"both", {"x", "zero", "six"}, 0, 6},
      {"low only", {"x", "zero"}, 0, std::numeric_limits<float>::max()},
      {"high only", {"x", "", "six"}, std::numeric_limits<float>::lowest(), 6},
  };
  for (const Case& c : cases) {
    TinyGraph g;
    g.constant("zero", {}, {0});
    g.constant("six", {}, {6});
    g.node("Clip", c.inputs, {"y"});
    clipBoundsAsAttributes(g.graph);
    const onnx::NodeProto& clip = g.only("Clip");
    EXPECT_EQ(inputsOf(clip), std::vector<std::string>{"x"}) << c.what;
    // No case expects -1, so a missing attribute can't pass as a correct bound.
    EXPECT_EQ(floatAttributeOf(clip, "min", -1), c.min) << c.what;
    EXPECT_EQ(floatAttributeOf(clip, "max", -1), c.max) << c.what;
  }
}

TEST(ClipBounds, ABoundComputedOrNotOneNumberIsLeftAsItIs) {
  for (const char* bound : {"computed", "pair"}) {
    TinyGraph g;
    g.constant("pair", {2}, {0, 1});
    g.constant("six", {}, {6});
    g.node("Neg", {"z"}, {"computed"});
    g.node("Clip", {"x", bound, "six"}, {"y"});
    // Comparing whole graphs also catches a half-done rewrite, such as inputs dropped without
    // attributes added.
    const std::string before = g.bytes();
    clipBoundsAsAttributes(g.graph);
    EXPECT_EQ(g.bytes(), before) << bound;
  }
}

}  // namespace
}  // namespace brindlow
