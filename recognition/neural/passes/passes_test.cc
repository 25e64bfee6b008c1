#include "recognition/neural/passes/passes.h"

#include <gtest/gtest.h>

#include <string>

namespace brindlow {
namespace {

int placeOf(const char* name) {
  const std::vector<GraphPass>& passes = graphPasses();
  for (size_t i = 0; i < passes.size(); ++i) {
    if (std::string(passes[i].name) == name) return static_cast<int>(i);
  }
  return -1;
}

// Each pass here reads what an earlier one made, or must run before a
// later one takes its nodes.
TEST(GraphPasses, RunInTheOrderTheyRelyOn) {
  const std::pair<const char*, const char*> before[] = {
      {"scores_head", "own_weight_products"},      // the bias would join the product
      {"clip_bounds", "fuse_hard_swish"},          // hard swish reads attribute bounds
      {"fold_convolution_affine", "own_weight_products"},  // it folds into a Conv
      {"fuse_hard_swish", "own_weight_products"},  // fused as the products' activation
      {"fuse_layer_norm", "transpose_channel_products"},  // it ends with two products by vectors
  };
  for (const auto& pair : before) {
    ASSERT_GE(placeOf(pair.first), 0) << pair.first;
    ASSERT_GE(placeOf(pair.second), 0) << pair.second;
    EXPECT_LT(placeOf(pair.first), placeOf(pair.second)) << pair.first << " before " << pair.second;
  }
}

// Run on the direction classifier, the scores head would cut its softmax,
// and the transposes would wrap its products by vectors of channels.
TEST(GraphPasses, ThePassesOfTheRecogniserAloneAreNotRunOnTheOtherNets) {
  for (const char* name : {"scores_head", "fuse_layer_norm", "own_squeeze", "constant_reshapes",
                           "transpose_channel_products"}) {
    ASSERT_GE(placeOf(name), 0) << name;
    EXPECT_EQ(graphPasses()[placeOf(name)].scope, PassScope::recognizer) << name;
  }
}

}  // namespace
}  // namespace brindlow
