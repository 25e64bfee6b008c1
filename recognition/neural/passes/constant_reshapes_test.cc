/*
 * Checks that constantReshapes gives a Reshape a constant shape where at most one size stays
 * unknown, and otherwise leaves the graph byte for byte as it was. computedReshape builds the
 * chain of nodes, the pass changes that graph in place, and shapeOf reads the new shape back
 * through constantsOf and integersOf.
 */
#include <gtest/gtest.h>

#include "recognition/neural/passes/passes.h"
#include "recognition/neural/passes/tiny_graph_test.h"

namespace brindlow {
namespace {

// Reshape(x, Concat(Shape(from)[first, last), tail)): the shape built from
// a tensor's sizes, as the recogniser builds its reshapes'.
TinyGraph computedReshape(const std::string& from, long long first, long long last,
                          const std::vector<long long>& tail) {
  TinyGraph g;
  g.integers("tail", tail);
  g.node("Shape", {from}, {"shape"});
  // The end is exclusive: first 0 and last 2 keep sizes 0 and 1, which with a tail of {-1} make a
  // target of three entries.
  onnx::NodeProto& slice = g.node("Slice", {"shape"}, {"sizes"});
  setInts(slice, "starts", {first});
  setInts(slice, "ends", {last});
  setInts(slice, "axes", {0});
  g.node("Concat", {"sizes", "tail"}, {"target"});
  g.node("Reshape", {"x", "target"}, {"y"});
  return g;
}

// Empty when the Reshape's second input is no constant, so a shape left computed fails the
// comparison.
std::vector<long long> shapeOf(const TinyGraph& g) {
  const onnx::NodeProto& reshape = g.only("Reshape");
  std::vector<long long> values;
  const Constants constants = constantsOf(g.graph);
  auto found = constants.find(reshape.input(1));
  if (found != constants.end()) integersOf(*found->second, values);
  return values;
}

TEST(ConstantReshapes, SizesOfTheSameAxisAreKeptAndOneOtherIsWhatTheRestLeaves) {
  struct Case {
    const char* what;
    TinyGraph graph;
    std::vector<long long> shape;
  };
  // In a Reshape a 0 copies the input's size at the same position and a -1 takes what the others
  // leave. x's size 1 in place 0 cannot be a 0, so it has to be the -1.
  Case cases[] = {
      {"x's own first two sizes", computedReshape("x", 0, 2, {-1}), {0, 0, -1}},
      {"x's second size in first place", computedReshape("x", 1, 2, {4, 5}), {-1, 4, 5}},
      {"another tensor's size", computedReshape("other", 0, 1, {8}), {-1, 8}},
  };
  for (Case& c : cases) {
    constantReshapes(c.graph.graph);
    EXPECT_EQ(shapeOf(c.graph), c.shape) << c.what;
    // The shape work nothing reads any more is gone.
    EXPECT_EQ(c.graph.types(), std::vector<std::string>{"Reshape"}) << c.what;
  }
}

TEST(ConstantReshapes, TwoSizesLeftOpenOrAShapeComputedOtherwiseStay) {
  struct Case {
    const char* what;
    TinyGraph graph;
  };
  TinyGraph added = computedReshape("x", 0, 1, {4});
  // Node 2 is the Concat, after the Shape and the Slice.
  added.graph.mutable_node(2)->set_op_type("Add");
  Case cases[] = {
      {"two sizes open", computedReshape("other", 0, 2, {4})},
      {"an open size and a -1", computedReshape("other", 0, 1, {-1})},
      {"a shape summed", added},
  };
  for (Case& c : cases) {
    const std::string before = c.graph.bytes();
    constantReshapes(c.graph.graph);
    EXPECT_EQ(c.graph.bytes(), before) << c.what;
  }
}

}  // namespace
}  // namespace brindlow
