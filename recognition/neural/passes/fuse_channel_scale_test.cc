/*
 * Checks that fuseChannelScale turns a product with a HardSigmoid's output into one channel scale
 * node, taking in a following Add only if it adds the scaled tensor itself. excitation builds the
 * product, the cases append an Add where they need one, and the pass's result is read from the
 * node's type, inputs, attribute and output.
 */
#include <gtest/gtest.h>

#include "recognition/neural/passes/own_operators.h"
#include "recognition/neural/passes/passes.h"
#include "recognition/neural/passes/tiny_graph_test.h"

namespace brindlow {
namespace {

// A squeeze-and-excitation product: x * HardSigmoid(s), the factor on
// either side.
TinyGraph excitation(bool factorFirst, const char* gate = "HardSigmoid") {
  TinyGraph g;
  g.node(gate, {"s"}, {"f"});
  // The pass looks for the HardSigmoid behind either input.
  g.node("Mul", factorFirst ? std::vector<std::string>{"f", "x"} : std::vector<std::string>{"x", "f"}, {"p"});
  return g;
}

TEST(FuseChannelScale, TheProductAndTheResidualSumBecomeOneNode) {
  struct Case {
    const char* what;
    bool factorFirst;
    std::vector<std::string> after;  // the Add after the product, if any
    long long residual;
    std::vector<std::string> types;
  };
  // The fused node takes the Mul's place, so an Add that stays comes after it. Adding w leaves the
  // residual at 0, since w is not the tensor that was scaled.
  const Case cases[] = {
      {"alone", false, {}, 0, {"HardSigmoid", kChannelScaleOperator}},
      {"factor first", true, {}, 0, {"HardSigmoid", kChannelScaleOperator}},
      {"x added", false, {"x", "p"}, 1, {"HardSigmoid", kChannelScaleOperator}},
      {"another tensor added", false, {"p", "w"}, 0, {"HardSigmoid", kChannelScaleOperator, "Add"}},
  };
  for (const Case& c : cases) {
    TinyGraph g = excitation(c.factorFirst);
    if (!c.after.empty()) g.node("Add", c.after, {"y"});
    fuseChannelScale(g.graph);
    EXPECT_EQ(g.types(), c.types) << c.what;
    const onnx::NodeProto& node = g.only(kChannelScaleOperator);
    // The tensor comes first and its factors second, whichever order the Mul had.
    EXPECT_EQ(inputsOf(node), (std::vector<std::string>{"x", "f"})) << c.what;
    // The fallback of -1 is neither expected value, so a missing attribute fails.
    EXPECT_EQ(intOf(node, kChannelScaleResidual, -1), c.residual) << c.what;
    EXPECT_EQ(node.output(0), c.residual ? "y" : "p") << c.what;
  }
}

TEST(FuseChannelScale, AProductByAnotherGateIsLeft) {
  // Same shape of graph, but the factor's producer is not a HardSigmoid.
  TinyGraph g = excitation(false, "Sigmoid");
  const std::string before = g.bytes();
  fuseChannelScale(g.graph);
  EXPECT_EQ(g.bytes(), before);
}

}  // namespace
}  // namespace brindlow
