// The layers of our own against what they stand for: the depthwise
// convolution against the convolution as written down, over the shapes where
// such code goes wrong (the edges, steps of 2 either way, inputs narrower
// than the kernel) and through OpenCV as a layer; hard swish against its
// formula, around its bends; the channel scale with and without the
// tensor added.
#include <gtest/gtest.h>

#include <opencv2/dnn.hpp>

#include <random>
#include <vector>

#include "recognition/neural/channel_scale.h"
#include "recognition/neural/depthwise.h"
#include "recognition/neural/hard_swish.h"

namespace brindlow {
namespace {

std::vector<float> randomFloats(size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> values(count);
  for (float& v : values) v = value(generator);
  return values;
}

std::vector<float> reference(const DepthwiseShape& s, const std::vector<float>& input,
                             const std::vector<float>& weights, const std::vector<float>& bias) {
  const int oh = s.outputHeight(), ow = s.outputWidth();
  std::vector<float> output(static_cast<size_t>(s.channels) * oh * ow);
  for (int c = 0; c < s.channels; ++c) {
    for (int oy = 0; oy < oh; ++oy) {
      for (int ox = 0; ox < ow; ++ox) {
        double sum = bias[c];
        for (int ky = 0; ky < s.kernel; ++ky) {
          for (int kx = 0; kx < s.kernel; ++kx) {
            const int iy = oy * s.strideY - s.padding + ky, ix = ox * s.strideX - s.padding + kx;
            if (iy < 0 || iy >= s.height || ix < 0 || ix >= s.width) continue;
            sum += static_cast<double>(weights[(c * s.kernel + ky) * s.kernel + kx]) *
                   input[(static_cast<size_t>(c) * s.height + iy) * s.width + ix];
          }
        }
        output[(static_cast<size_t>(c) * oh + oy) * ow + ox] = static_cast<float>(sum);
      }
    }
  }
  return output;
}

TEST(Depthwise, MatchesTheConvolutionWrittenOut) {
  struct Case {
    int channels, height, width, kernel, padding, strideY, strideX;
  };
  const Case cases[] = {
      {3, 12, 40, 5, 2, 1, 1},  // the recogniser's usual
      {2, 13, 41, 5, 2, 2, 1},  // a step of 2 down, odd sizes
      {2, 9, 17, 5, 2, 1, 2},   // a step of 2 across
      {1, 10, 10, 5, 2, 2, 2},
      {2, 3, 2, 5, 2, 1, 1},    // narrower and lower than the kernel
      {1, 1, 1, 5, 2, 1, 1},    // one pixel
      {2, 8, 9, 5, 0, 1, 1},    // no zeros added
      {2, 11, 30, 7, 3, 1, 1},  // a wider kernel
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    DepthwiseShape s;
    s.channels = c.channels;
    s.height = c.height;
    s.width = c.width;
    s.kernel = c.kernel;
    s.padding = c.padding;
    s.strideY = c.strideY;
    s.strideX = c.strideX;
    const auto input = randomFloats(static_cast<size_t>(s.channels) * s.height * s.width, seed++);
    const auto weights = randomFloats(static_cast<size_t>(s.channels) * s.kernel * s.kernel, seed++);
    const auto bias = randomFloats(static_cast<size_t>(s.channels), seed++);
    std::vector<float> output(static_cast<size_t>(s.channels) * s.outputHeight() * s.outputWidth(), 99.0f);
    depthwiseConvolve(s, input.data(), weights.data(), bias.data(), output.data());
    const auto expected = reference(s, input, weights, bias);
    ASSERT_EQ(output.size(), expected.size());
    for (size_t i = 0; i < output.size(); ++i) {
      ASSERT_NEAR(output[i], expected[i], 1e-4) << "case " << (seed / 3) << " value " << i;
    }
  }
}

// Through OpenCV's net, beside OpenCV's own depthwise convolution with the
// same weights: the shapes the layer reports and the values it writes.
TEST(Depthwise, AsALayerAgreesWithOpenCvsConvolution) {
  registerDepthwiseLayer();
  const int channels = 4, kernel = 5;
  const int weightSize[] = {channels, 1, kernel, kernel};
  cv::Mat weights(4, weightSize, CV_32F);
  cv::Mat bias(1, channels, CV_32F);
  cv::randu(weights, -1, 1);
  cv::randu(bias, -1, 1);
  const int inputSize[] = {1, channels, 14, 33};
  cv::Mat input(4, inputSize, CV_32F);
  cv::randu(input, -1, 1);

  cv::dnn::LayerParams ours;
  ours.type = kDepthwiseOperator;
  ours.name = "ours";
  ours.set(kDepthwiseKernel, kernel);
  ours.set(kDepthwisePadding, 2);
  ours.set(kDepthwiseStrideY, 2);
  ours.set(kDepthwiseStrideX, 1);
  ours.blobs = {weights, bias};
  cv::dnn::LayerParams theirs;
  theirs.type = "Convolution";
  theirs.name = "theirs";
  theirs.set("kernel_size", kernel);
  theirs.set("pad", 2);
  theirs.set("stride_h", 2);
  theirs.set("stride_w", 1);
  theirs.set("group", channels);
  theirs.set("num_output", channels);
  theirs.set("bias_term", true);
  theirs.blobs = {weights, bias};

  cv::Mat results[2];
  const cv::dnn::LayerParams* layers[] = {&ours, &theirs};
  for (int i = 0; i < 2; ++i) {
    cv::dnn::Net net;
    cv::dnn::LayerParams layer = *layers[i];
    net.addLayerToPrev(layer.name, layer.type, layer);
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setInput(input);
    results[i] = net.forward().clone();
  }
  ASSERT_EQ(results[0].dims, 4);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(results[0].size[d], results[1].size[d]) << d;
  EXPECT_LT(cv::norm(results[0], results[1], cv::NORM_INF), 1e-4);
}

TEST(HardSwish, FollowsItsFormulaAroundTheBends) {
  // Below -3 it is 0, above 3 the value itself, between them x(x+3)/6; then
  // scaled and shifted. 37 values, so the vector code's tail is run too.
  std::vector<float> input;
  for (int i = -18; i <= 18; ++i) input.push_back(i * 0.25f);
  input.push_back(-1000.0f);
  input.push_back(1000.0f);
  const float scale = 1.5f, shift = -0.25f;
  std::vector<float> output(input.size());
  hardSwish(input.data(), output.data(), input.size(), scale, shift);
  for (size_t i = 0; i < input.size(); ++i) {
    const double x = input[i];
    const double swish = x <= -3 ? 0 : x >= 3 ? x : x * (x + 3) / 6;
    EXPECT_NEAR(output[i], scale * swish + shift, 1e-4) << "x = " << x;
  }
  // In place, as OpenCV runs it when nothing else reads the input.
  std::vector<float> inPlace = input;
  hardSwish(inPlace.data(), inPlace.data(), inPlace.size(), scale, shift);
  EXPECT_EQ(inPlace, output);
}

TEST(ChannelScale, ScalesEachPlaneByItsFactorAndAddsTheTensorWhenAsked) {
  // 3 planes of 11 values: the vector code's tail and each plane's start.
  const size_t channels = 3, plane = 11;
  const std::vector<float> input = randomFloats(channels * plane, 5);
  const std::vector<float> factors = {0.5f, -2.0f, 0.0f};
  for (const bool residual : {false, true}) {
    std::vector<float> output(input.size());
    scaleChannels(input.data(), factors.data(), output.data(), channels, plane, residual);
    for (size_t i = 0; i < input.size(); ++i) {
      const float factor = factors[i / plane] + (residual ? 1.0f : 0.0f);
      EXPECT_FLOAT_EQ(output[i], input[i] * factor) << "value " << i << (residual ? " with the tensor" : "");
    }
  }
}

}  // namespace
}  // namespace brindlow
