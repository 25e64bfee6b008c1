/*
 * Runs the depthwise pass on one-node graphs from a shared builder whose defaults the pass
 * accepts, given a wide odd kernel and equal zeros. One test reads back the rewritten node; the
 * other changes the kernel, the zeros, the group or the dilation and expects the graph untouched.
 */
#include <gtest/gtest.h>

#include "recognition/neural/passes/own_operators.h"
#include "recognition/neural/passes/passes.h"
#include "recognition/neural/passes/tiny_graph_test.h"

namespace brindlow {
namespace {

// A depthwise convolution of 2 channels with a k x k kernel.
TinyGraph depthwise(long long kernel, std::vector<long long> pads, long long group = 2,
                    std::vector<long long> dilations = {1, 1}) {
  TinyGraph g;
  g.constant("w", {2, 1, kernel, kernel}, std::vector<float>(static_cast<size_t>(2 * kernel * kernel), 1.0f));
  onnx::NodeProto& conv = g.node("Conv", {"x", "w"}, {"y"});
  addInt(conv, "group", group);
  setInts(conv, "pads", pads);
  // Unequal steps, 2 down and 1 across, so that swapping them would fail the test.
  setInts(conv, "strides", {2, 1});
  setInts(conv, "dilations", dilations);
  return g;
}

TEST(OwnDepthwise, AWideSquareKernelGoesToOurLayerWithZerosForItsBias) {
  TinyGraph g = depthwise(5, {2, 2, 2, 2});
  useOwnDepthwise(g.graph);
  const onnx::NodeProto& node = g.graph.node(0);
  EXPECT_EQ(node.op_type(), kDepthwiseOperator);
  // The convolution was built with two inputs: the third is the bias the pass adds, one zero for
  // each of the 2 channels.
  ASSERT_EQ(node.input_size(), 3);
  EXPECT_EQ(g.floats(node.input(2)), (std::vector<float>{0, 0}));
  EXPECT_EQ(intOf(node, kPadY, -1), 2);
  EXPECT_EQ(intOf(node, kPadX, -1), 2);
  EXPECT_EQ(intOf(node, kStrideY, -1), 2);
  EXPECT_EQ(intOf(node, kStrideX, -1), 1);
}

TEST(OwnDepthwise, LeavesWhatTheLayerDoesNotCompute) {
  struct Case {
    const char* what;
    TinyGraph graph;
  };
  Case cases[] = {
      {"3 x 3, OpenCV's fast path", depthwise(3, {1, 1, 1, 1})},
      {"6 x 6, even", depthwise(6, {3, 3, 3, 3})},
      {"zeros unequal", depthwise(5, {2, 1, 2, 1})},
      {"one group", depthwise(5, {2, 2, 2, 2}, 1)},
      {"dilated", depthwise(5, {2, 2, 2, 2}, 2, {2, 2})},
  };
  for (Case& c : cases) {
    // Comparing the whole graph's bytes also catches an initializer added before the refusal.
    const std::string before = c.graph.bytes();
    useOwnDepthwise(c.graph.graph);
    EXPECT_EQ(c.graph.bytes(), before) << c.what;
  }
}

}  // namespace
}  // namespace brindlow
