#include <gtest/gtest.h>

#include "recognition/neural/passes/own_operators.h"
#include "recognition/neural/passes/passes.h"
#include "recognition/neural/passes/tiny_graph_test.h"

namespace brindlow {
namespace {

TEST(OwnSqueeze, OnlyASqueezeWithItsAxesAsAnAttributeGoesToOurLayer) {
  TinyGraph g;
  g.integers("axes", {2});
  setInts(g.node("Squeeze", {"x"}, {"a"}), "axes", {2});
  g.node("Squeeze", {"x", "axes"}, {"b"});
  g.node("Squeeze", {"x"}, {"c"});  // every axis of size 1: a size the layer cannot know
  useOwnSqueeze(g.graph);
  EXPECT_EQ(g.types(), (std::vector<std::string>{kSqueezeOperator, "Squeeze", "Squeeze"}));
}

}  // namespace
}  // namespace brindlow
