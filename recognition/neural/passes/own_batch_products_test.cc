/*
 * Checks that a MatMul is renamed to the layer of our own just when neither input is a constant,
 * trying the constant on the right and on the left.
 */
#include <gtest/gtest.h>

#include "recognition/neural/passes/own_operators.h"
#include "recognition/neural/passes/passes.h"
#include "recognition/neural/passes/tiny_graph_test.h"

namespace brindlow {
namespace {

TEST(OwnBatchProducts, OnlyProductsOfTwoComputedTensorsGoToOurLayer) {
  TinyGraph g;
  g.constant("w", {2, 2}, {1, 2, 3, 4});
  g.node("MatMul", {"q", "k"}, {"a"});
  g.node("MatMul", {"a", "w"}, {"b"});
  g.node("MatMul", {"w", "a"}, {"c"});
  useOwnBatchProducts(g.graph);
  EXPECT_EQ(g.types(), (std::vector<std::string>{kBatchProductOperator, "MatMul", "MatMul"}));
}

}  // namespace
}  // namespace brindlow
