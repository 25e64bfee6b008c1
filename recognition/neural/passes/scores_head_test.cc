/*
 * Checks that scoresHeadBias and cutScoresHead agree on whether a graph ends in a bias and a
 * softmax, using graphs of three or four nodes.
 */
#include <gtest/gtest.h>

#include "recognition/neural/passes/passes.h"
#include "recognition/neural/passes/tiny_graph_test.h"

namespace brindlow {
namespace {

// ... -> MatMul -> Add(bias) -> Softmax(axis) -> the graph's output.
TinyGraph scores(long long axis, const char* last = "Softmax") {
  TinyGraph g;
  g.constant("w", {2, 3}, {1, 2, 3, 4, 5, 6});
  g.constant("bias", {3}, {0.1f, 0.2f, 0.3f});
  g.node("MatMul", {"x", "w"}, {"s"});
  g.node("Add", {"s", "bias"}, {"t"});
  addInt(g.node(last, {"t"}, {"p"}), "axis", axis);
  g.output("p");
  return g;
}

TEST(ScoresHead, TheBiasAndSoftmaxAreCutAndTheScoresAreTheOutput) {
  // For scores of rank 3, axes 2 and -1 both name the classes.
  for (long long axis : {2, -1}) {
    TinyGraph g = scores(axis);
    // The bias has to be read before the cut: afterwards the graph ends in the MatMul, and
    // scoresHeadBias would return an empty vector.
    EXPECT_EQ(scoresHeadBias(g.graph), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    cutScoresHead(g.graph);
    EXPECT_EQ(g.types(), std::vector<std::string>{"MatMul"}) << axis;
    EXPECT_EQ(g.graph.output(0).name(), "s") << axis;
  }
}

TEST(ScoresHead, AGraphEndingOtherwiseKeepsItsEnd) {
  struct Case {
    const char* what;
    TinyGraph graph;
  };
  Case cases[] = {
      {"a softmax over another axis", scores(1)},
      {"a sigmoid", scores(2, "Sigmoid")},
  };
  // A second reader of the sum: cutting the Add would leave Neg with an input that no node
  // produces.
  TinyGraph shared = scores(2);
  shared.node("Neg", {"t"}, {"n"});
  Case read = {"the sum read elsewhere", shared};
  for (Case* c : {&cases[0], &cases[1], &read}) {
    EXPECT_TRUE(scoresHeadBias(c->graph.graph).empty()) << c->what;
    const std::string before = c->graph.bytes();
    cutScoresHead(c->graph.graph);
    EXPECT_EQ(c->graph.bytes(), before) << c->what;
  }
}

}  // namespace
}  // namespace brindlow
