/*
 * Runs foldConvolutionAffine on a small convolution followed by a scale and a shift, and compares
 * the remaining nodes and tensor values. The refusals start from the same graph with one change
 * each and expect identical bytes afterwards.
 */
#include <gtest/gtest.h>

#include "recognition/neural/passes/passes.h"
#include "recognition/neural/passes/tiny_graph_test.h"

namespace brindlow {
namespace {

// x -> Conv(w, b) -> Mul(2) -> Add(1) -> y, two output channels.
TinyGraph scaledConvolution(bool bias) {
  TinyGraph g;
  g.constant("w", {2, 1, 1, 1}, {3, 4});
  if (bias) g.constant("b", {2}, {10, 20});
  g.constant("two", {}, {2});
  g.constant("one", {}, {1});
  // The bias is the third input, so leaving it out gives a Conv with two.
  g.node("Conv", bias ? std::vector<std::string>{"x", "w", "b"} : std::vector<std::string>{"x", "w"}, {"c"});
  g.node("Mul", {"c", "two"}, {"m"});
  g.node("Add", {"m", "one"}, {"y"});
  g.output("y");
  return g;
}

TEST(FoldConvolutionAffine, TheScaleAndShiftGoIntoTheWeightsAndBias) {
  TinyGraph g = scaledConvolution(true);
  foldConvolutionAffine(g.graph);
  EXPECT_EQ(g.types(), std::vector<std::string>{"Conv"});
  EXPECT_EQ(g.only("Conv").output(0), "y");
  // 3 * 2 and 4 * 2 for the weights; 10 * 2 + 1 and 20 * 2 + 1 for the bias.
  EXPECT_EQ(g.floats("w"), (std::vector<float>{6, 8}));
  EXPECT_EQ(g.floats("b"), (std::vector<float>{21, 41}));
}

TEST(FoldConvolutionAffine, AConvolutionWithoutBiasGetsOne) {
  TinyGraph g = scaledConvolution(false);
  foldConvolutionAffine(g.graph);
  const onnx::NodeProto& conv = g.only("Conv");
  ASSERT_EQ(conv.input_size(), 3);
  // The absent bias counts as 0 in both channels: 0 * 2 + 1 = 1.
  EXPECT_EQ(g.floats(conv.input(2)), (std::vector<float>{1, 1}));
}

TEST(FoldConvolutionAffine, NothingFoldsThatAnotherNodeStillReads) {
  struct Case {
    const char* what;
    void (*damage)(TinyGraph&);
  };
  // Each change breaks one condition of the pass. The vector fails in scalarOperand, which takes a
  // constant of exactly one element.
  const Case cases[] = {
      {"the convolution's output read twice", [](TinyGraph& g) { g.node("Relu", {"c"}, {"r"}); }},
      {"the convolution's output an output of the graph", [](TinyGraph& g) { g.output("c"); }},
      {"the weights shared", [](TinyGraph& g) { g.node("Conv", {"x2", "w"}, {"c2"}); }},
      {"the bias shared", [](TinyGraph& g) { g.node("Add", {"x3", "b"}, {"s"}); }},
      {"a vector, not a number", [](TinyGraph& g) {
         g.constant("pair", {2}, {2, 2});
         g.graph.mutable_node(1)->set_input(1, "pair");
       }},
  };
  for (const Case& c : cases) {
    TinyGraph g = scaledConvolution(true);
    c.damage(g);
    // Taken after the damage, so that only what the pass does can make a difference.
    const std::string before = g.bytes();
    foldConvolutionAffine(g.graph);
    EXPECT_EQ(g.bytes(), before) << c.what;
  }
}

TEST(FoldConvolutionAffine, AScaleAloneFoldsWhenNoNumberIsAdded) {
  TinyGraph g = scaledConvolution(true);
  // usesOf lists the Add twice as a reader of m, so soleConsumer finds no single one and the fold
  // stops at the Mul.
  g.graph.mutable_node(2)->set_input(1, "m");  // Add(m, m): no number
  foldConvolutionAffine(g.graph);
  EXPECT_EQ(g.types(), (std::vector<std::string>{"Conv", "Add"}));
  // The shift stays 0: 10 * 2 and 20 * 2.
  EXPECT_EQ(g.floats("b"), (std::vector<float>{20, 40}));
  EXPECT_EQ(g.only("Conv").output(0), "m");
}

}  // namespace
}  // namespace brindlow
