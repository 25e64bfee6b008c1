// The layers of our own against what they stand for: the depthwise
// convolution against the convolution as written down, over the shapes where
// such code goes wrong (the edges, steps of 2 either way, inputs narrower
// than the kernel) and through OpenCV as a layer; hard swish against its
// formula, around its bends; the channel scale with and without the
// tensor added; the matrix product against the sums written out, in every
// build this machine can run, over sizes on either side of its tiles; the
// convolution on padded copies against its reference and the product over
// gathered columns, in every build; the products of two tensors value for
// value OpenCV's, in every build and as a layer, and so the softmax; and
// the two layers on it through OpenCV beside OpenCV's own convolution and
// product; layer normalisation against its formula and the squeeze through
// OpenCV at several sizes.
#include <gtest/gtest.h>

#include <opencv2/dnn.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "recognition/neural/batch_product.h"
#include "recognition/neural/channel_scale.h"
#include "recognition/neural/convolution.h"
#include "recognition/neural/depthwise.h"
#include "recognition/neural/hard_swish.h"
#include "recognition/neural/layer_norm.h"
#include "recognition/neural/matrix_product.h"
#include "recognition/neural/own_layers.h"
#include "recognition/neural/passes/own_operators.h"
#include "recognition/neural/softmax.h"

namespace brindlow {
namespace {

std::vector<float> randomFloats(size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> values(count);
  for (float& v : values) v = value(generator);
  return values;
}

// The builds of the vector kernels this machine can run.
std::vector<VectorUnits> buildsHere() {
  std::vector<VectorUnits> builds = {VectorUnits::plain};
  if (vectorUnits() != VectorUnits::plain) builds.push_back(VectorUnits::wide);
  if (vectorUnits() == VectorUnits::widest) builds.push_back(VectorUnits::widest);
  return builds;
}

std::vector<float> reference(const ConvolutionShape& s, const std::vector<float>& input,
                             const std::vector<float>& weights, const std::vector<float>& bias) {
  const int oh = s.outputHeight(), ow = s.outputWidth();
  std::vector<float> output(static_cast<size_t>(s.channels) * oh * ow);
  for (int c = 0; c < s.channels; ++c) {
    for (int oy = 0; oy < oh; ++oy) {
      for (int ox = 0; ox < ow; ++ox) {
        double sum = bias[c];
        for (int ky = 0; ky < s.kernelHeight; ++ky) {
          for (int kx = 0; kx < s.kernelWidth; ++kx) {
            const int iy = oy * s.strideY - s.padY + ky, ix = ox * s.strideX - s.padX + kx;
            if (iy < 0 || iy >= s.height || ix < 0 || ix >= s.width) continue;
            sum += static_cast<double>(weights[(c * s.kernelHeight + ky) * s.kernelWidth + kx]) *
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
      {3, 34, 46, 5, 2, 1, 1},  // the detector's, and its step of 2
      {2, 34, 46, 5, 2, 2, 2},
      {2, 12, 80, 5, 2, 2, 1},  // the recogniser's step of 2 down
      {2, 7, 21, 3, 1, 1, 1},   // 3 x 3 kernels
      {2, 9, 19, 3, 1, 2, 2},
      {1, 6, 35, 5, 1, 1, 1},   // less padding than half the kernel
      {1, 8, 40, 5, 2, 3, 1},   // a step of 3: the reference's
      {1, 8, 40, 4, 1, 1, 1},   // an even kernel: the reference's
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    ConvolutionShape s;
    s.channels = c.channels;
    s.height = c.height;
    s.width = c.width;
    s.kernelHeight = s.kernelWidth = c.kernel;
    s.padY = s.padX = c.padding;
    s.strideY = c.strideY;
    s.strideX = c.strideX;
    const auto input = randomFloats(static_cast<size_t>(s.channels) * s.height * s.width, seed++);
    const auto weights = randomFloats(static_cast<size_t>(s.channels) * c.kernel * c.kernel, seed++);
    const auto bias = randomFloats(static_cast<size_t>(s.channels), seed++);
    const auto expected = reference(s, input, weights, bias);
    // The plain scalar reference, then each build this machine can run.
    std::vector<float> output(expected.size(), 99.0f);
    depthwiseReference(s, input.data(), weights.data(), bias.data(), output.data());
    for (size_t i = 0; i < output.size(); ++i) {
      ASSERT_NEAR(output[i], expected[i], 1e-4) << "reference, case " << (seed / 3) << " value " << i;
    }
    for (VectorUnits units : buildsHere()) {
      std::fill(output.begin(), output.end(), 99.0f);
      depthwiseConvolveWith(units, s, input.data(), weights.data(), bias.data(), output.data());
      for (size_t i = 0; i < output.size(); ++i) {
        ASSERT_NEAR(output[i], expected[i], 1e-4)
            << "build " << static_cast<int>(units) << ", case " << (seed / 3) << " value " << i;
      }
    }
  }
}

// Through OpenCV's net, beside OpenCV's own depthwise convolution with the
// same weights: the shapes the layer reports and the values it writes.
TEST(Depthwise, AsALayerAgreesWithOpenCvsConvolution) {
  registerOwnLayers();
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
  ours.set(kPadY, 2);
  ours.set(kPadX, 2);
  ours.set(kStrideY, 2);
  ours.set(kStrideX, 1);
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

TEST(LayerNorm, NormalisesEachRowThenScalesAndShifts) {
  // Rows of 5 channels, one of them constant (its deviation is epsilon's).
  const size_t rows = 4, channels = 5;
  std::vector<float> input = randomFloats(rows * channels, 9);
  std::fill(input.begin() + 3 * channels, input.end(), 0.25f);
  const std::vector<float> scale = {1.0f, 2.0f, -1.0f, 0.5f, 0.0f};
  const std::vector<float> shift = {0.0f, 1.0f, 0.0f, -3.0f, 7.0f};
  const float epsilon = 1e-6f;
  std::vector<float> output(input.size());
  normalizeLayers(input.data(), scale.data(), shift.data(), epsilon, rows, channels, output.data());
  for (size_t r = 0; r < rows; ++r) {
    double mean = 0, variance = 0;
    for (size_t c = 0; c < channels; ++c) mean += input[r * channels + c] / static_cast<double>(channels);
    for (size_t c = 0; c < channels; ++c) {
      variance += std::pow(input[r * channels + c] - mean, 2) / static_cast<double>(channels);
    }
    for (size_t c = 0; c < channels; ++c) {
      const double want = (input[r * channels + c] - mean) / std::sqrt(variance + epsilon) * scale[c] + shift[c];
      EXPECT_NEAR(output[r * channels + c], want, 1e-4) << "row " << r << " channel " << c;
    }
  }
  // In place, as OpenCV runs it when nothing else reads the input.
  normalizeLayers(input.data(), scale.data(), shift.data(), epsilon, rows, channels, input.data());
  EXPECT_EQ(input, output);
}

// Through OpenCV's net: the squeeze drops the axes it names and keeps the
// values, at whatever size the input comes; an axis not of size 1 is
// refused.
TEST(Squeeze, DropsTheNamedAxesAtEveryInputSize) {
  registerOwnLayers();
  cv::dnn::LayerParams params;
  params.type = kSqueezeOperator;
  params.name = "squeeze";
  const int axes[] = {0, -2};
  params.set("axes", cv::dnn::DictValue::arrayInt(axes, 2));
  cv::dnn::Net net;
  net.addLayerToPrev(params.name, params.type, params);
  net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  for (int width : {7, 3, 12}) {
    const int size[] = {1, 2, 1, width};
    cv::Mat input(4, size, CV_32F);
    cv::randu(input, -1, 1);
    net.setInput(input);
    const cv::Mat output = net.forward().clone();
    ASSERT_EQ(output.dims, 2) << width;
    EXPECT_EQ(output.size[0], 2);
    EXPECT_EQ(output.size[1], width);
    EXPECT_EQ(cv::norm(output.reshape(1, 1), input.reshape(1, 1), cv::NORM_INF), 0) << width;
  }
  const int wrong[] = {1, 2, 3, 4};
  net.setInput(cv::Mat(4, wrong, CV_32F, cv::Scalar(0)));
  EXPECT_THROW(net.forward(), cv::Exception);
}

double finishedReference(double x, const ProductFinish& finish) {
  switch (finish.activation) {
    case Activation::none:
      return x;
    case Activation::relu:
      return x > 0 ? x : 0;
    case Activation::hardSwish:
      return finish.scale * x * std::min(std::max(x + 3, 0.0), 6.0) / 6 + finish.shift;
  }
  return x;
}

TEST(MatrixProduct, MatchesTheSumsWrittenOutInEveryBuild) {
  struct Case {
    int rows, columns, depth;
    int pad;  // extra values at the end of each row of a, b and the output
    bool rowBias, columnBias;
    Activation activation;
  };
  const Case cases[] = {
      {1, 1, 1, 0, false, false, Activation::none},
      {6, 16, 5, 0, true, false, Activation::none},        // one tile of the wide build
      {7, 17, 3, 0, true, false, Activation::relu},        // one past a tile either way
      {8, 32, 240, 0, true, false, Activation::hardSwish}, // one tile of the widest build
      {9, 33, 12, 3, true, false, Activation::hardSwish},  // one past it, rows with gaps
      {13, 100, 120, 5, false, true, Activation::none},    // bias by column
      {25, 47, 64, 0, true, true, Activation::relu},
      {3, 20, 0, 2, true, true, Activation::hardSwish},     // no depth: the finished bias
  };
  const std::vector<VectorUnits> builds = buildsHere();
  unsigned seed = 100;
  for (const Case& c : cases) {
    const size_t aStride = c.depth + c.pad, bStride = c.columns + c.pad, outStride = c.columns + c.pad;
    // Spread so that the hard swish's bends at -3 and 3 are crossed.
    std::vector<float> a = randomFloats(c.rows * aStride, seed++);
    std::vector<float> b = randomFloats(std::max<size_t>(1, c.depth * bStride), seed++);
    for (float& x : a) x *= 2;
    const std::vector<float> rowBias = randomFloats(c.rows, seed++);
    const std::vector<float> columnBias = randomFloats(c.columns, seed++);
    ProductFinish finish;
    finish.rowBias = c.rowBias ? rowBias.data() : nullptr;
    finish.columnBias = c.columnBias ? columnBias.data() : nullptr;
    finish.activation = c.activation;
    finish.scale = 1.5f;
    finish.shift = -0.25f;
    for (const VectorUnits build : builds) {
      std::vector<float> output(c.rows * outStride, 99.0f);
      multiplyMatricesWith(build, c.rows, c.columns, c.depth, MatrixView{a.data(), aStride},
                           MatrixView{b.data(), bStride}, output.data(), outStride, finish);
      // With b packed once beforehand: the same values.
      std::vector<float> byPacked(c.rows * outStride, 99.0f);
      multiplyByPacked(c.rows, MatrixView{a.data(), aStride},
                       packColumns(build, c.depth, c.columns, MatrixView{b.data(), bStride}), byPacked.data(),
                       outStride, finish);
      ASSERT_EQ(byPacked, output) << c.rows << " x " << c.columns << " x " << c.depth << ", build "
                                  << static_cast<int>(build) << ", b packed";
      for (int r = 0; r < c.rows; ++r) {
        for (int col = 0; col < c.columns; ++col) {
          double sum = (c.rowBias ? rowBias[r] : 0.0) + (c.columnBias ? columnBias[col] : 0.0);
          for (int k = 0; k < c.depth; ++k) sum += static_cast<double>(a[r * aStride + k]) * b[k * bStride + col];
          ASSERT_NEAR(output[r * outStride + col], finishedReference(sum, finish), 1e-4)
              << c.rows << " x " << c.columns << " x " << c.depth << ", build " << static_cast<int>(build)
              << ", at " << r << ", " << col;
        }
        // What lies past the product's columns is left alone.
        for (size_t col = c.columns; col < outStride; ++col) ASSERT_EQ(output[r * outStride + col], 99.0f);
      }
    }
  }
}

// The im2col matrix of one image: row (c, ky, kx), a column per output
// position, zeros past the input's edges.
std::vector<float> gatheredColumns(const ConvolutionShape& s, const std::vector<float>& input) {
  const int oh = s.outputHeight(), ow = s.outputWidth();
  std::vector<float> columns;
  for (int c = 0; c < s.channels; ++c) {
    for (int ky = 0; ky < s.kernelHeight; ++ky) {
      for (int kx = 0; kx < s.kernelWidth; ++kx) {
        for (int y = 0; y < oh; ++y) {
          for (int x = 0; x < ow; ++x) {
            const int iy = y * s.strideY - s.padY + ky, ix = x * s.strideX - s.padX + kx;
            const bool inside = iy >= 0 && iy < s.height && ix >= 0 && ix < s.width;
            columns.push_back(inside ? input[(static_cast<size_t>(c) * s.height + iy) * s.width + ix] : 0.0f);
          }
        }
      }
    }
  }
  return columns;
}

// The convolution on its padded band copies against the scalar reference,
// in every build, and value for value the product of the same packed
// weights with the im2col matrix (what the layer computed before, so the
// nets' results stay as they were).
TEST(Convolution, MatchesTheReferenceAndTheProductOverGatheredColumns) {
  struct Case {
    int outputs, channels, height, width, kernelHeight, kernelWidth, padY, padX, strideY, strideX;
    Activation activation;
  };
  const Case cases[] = {
      {24, 96, 9, 61, 3, 3, 1, 1, 1, 1, Activation::relu},      // the detector's head, a tile and a bit across
      {16, 3, 20, 37, 3, 3, 1, 1, 2, 2, Activation::hardSwish},  // its first: steps of 2, odd sizes
      {9, 5, 7, 40, 3, 3, 1, 1, 1, 1, Activation::none},        // outputs past a panel, tiles across rows
      {7, 8, 3, 21, 1, 3, 0, 1, 1, 1, Activation::none},        // the recogniser's 1 x 3
      {3, 2, 4, 9, 3, 3, 0, 0, 1, 2, Activation::relu},         // no zeros added, a step across only
      {5, 4, 11, 6, 3, 3, 1, 1, 2, 1, Activation::none},        // a step down only
      {2, 3, 1, 1, 3, 3, 1, 1, 1, 1, Activation::relu},         // one pixel: all but one tap outside
      {6, 2, 2, 3, 3, 3, 1, 1, 2, 2, Activation::none},         // narrower than the kernel's reach
      {10, 6, 12, 15, 5, 5, 2, 2, 1, 1, Activation::hardSwish}, // a wider kernel
      {4, 300, 5, 98, 3, 3, 1, 1, 1, 1, Activation::none},      // a band of one row at a time
      {3, 64, 9, 190, 3, 3, 1, 1, 2, 2, Activation::relu},      // bands of steps of 2, the last shorter
  };
  unsigned seed = 300;
  for (const Case& c : cases) {
    ConvolutionShape s;
    s.channels = c.channels;
    s.height = c.height;
    s.width = c.width;
    s.kernelHeight = c.kernelHeight;
    s.kernelWidth = c.kernelWidth;
    s.padY = c.padY;
    s.padX = c.padX;
    s.strideY = c.strideY;
    s.strideX = c.strideX;
    const int depth = c.channels * c.kernelHeight * c.kernelWidth;
    const int positions = s.outputHeight() * s.outputWidth();
    const std::vector<float> input = randomFloats(static_cast<size_t>(c.channels) * c.height * c.width, seed++);
    std::vector<float> weights = randomFloats(static_cast<size_t>(c.outputs) * depth, seed++);
    for (float& w : weights) w *= 3.0f / std::sqrt(static_cast<float>(depth));  // sums across the bends
    const std::vector<float> bias = randomFloats(c.outputs, seed++);
    ProductFinish finish;
    finish.rowBias = bias.data();
    finish.activation = c.activation;
    finish.scale = 1.5f;
    finish.shift = -0.25f;
    std::vector<float> expected(static_cast<size_t>(c.outputs) * positions);
    convolveReference(s, c.outputs, input.data(), weights.data(), finish, expected.data());
    const std::vector<float> columns = gatheredColumns(s, input);
    const std::string label = std::to_string(c.kernelHeight) + " x " + std::to_string(c.kernelWidth) + " in steps " +
                              std::to_string(c.strideY) + ", " + std::to_string(c.strideX) + " on " +
                              std::to_string(c.channels) + " x " + std::to_string(c.height) + " x " +
                              std::to_string(c.width);
    for (const VectorUnits build : buildsHere()) {
      const PackedRows packed = packRows(build, c.outputs, depth, MatrixView{weights.data(), static_cast<size_t>(depth)});
      std::vector<float> output(expected.size(), 99.0f);
      convolvePacked(s, input.data(), packed, finish, output.data());
      std::vector<float> product(expected.size(), 99.0f);
      multiplyPacked(packed, positions, MatrixView{columns.data(), static_cast<size_t>(positions)}, product.data(),
                     positions, finish);
      for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_NEAR(output[i], expected[i], 1e-4) << label << ", build " << static_cast<int>(build) << ", value " << i;
        ASSERT_EQ(output[i], product[i]) << label << ", build " << static_cast<int>(build) << ", value " << i;
      }
    }
  }
}

// OpenCV's own product of each pair of matrices, one after the other.
std::vector<float> openCvProducts(int batches, int rows, int columns, int depth, const std::vector<float>& a,
                                  const std::vector<float>& b) {
  std::vector<float> products(static_cast<size_t>(batches) * rows * columns);
  for (int n = 0; n < batches; ++n) {
    const cv::Mat left(rows, depth, CV_32F, const_cast<float*>(a.data()) + static_cast<size_t>(n) * rows * depth);
    const cv::Mat right(depth, columns, CV_32F, const_cast<float*>(b.data()) + static_cast<size_t>(n) * depth * columns);
    cv::Mat product(rows, columns, CV_32F, products.data() + static_cast<size_t>(n) * rows * columns);
    cv::gemm(left, right, 1, cv::noArray(), 0, product);
  }
  return products;
}

// The products of two tensors, value for value OpenCV's (whose roundings
// differ on either side of 100 rows) in the reference and in every build,
// over the attention's shapes and sizes on either side of the tiles.
TEST(BatchProduct, GivesOpenCvsProductsValueForValueInEveryBuild) {
  struct Case {
    int batches, rows, columns, depth;
  };
  const Case cases[] = {
      {8, 160, 160, 15},  // queries by keys at a line of 1280
      {8, 160, 15, 160},  // the weights by the values: computed transposed
      {8, 40, 40, 15},    // at a line of 320, summed in double
      {8, 40, 15, 40},
      {2, 99, 33, 17},    // the last size summed in double
      {2, 100, 33, 17},   // the first handed to the BLAS
      {1, 9, 17, 3},      // a panel and a tile and one past either
      {3, 1, 1, 1},
  };
  unsigned seed = 500;
  for (const Case& c : cases) {
    const std::vector<float> a = randomFloats(static_cast<size_t>(c.batches) * c.rows * c.depth, seed++);
    const std::vector<float> b = randomFloats(static_cast<size_t>(c.batches) * c.depth * c.columns, seed++);
    const std::vector<float> expected = openCvProducts(c.batches, c.rows, c.columns, c.depth, a, b);
    const SumRounding rounding = openCvRoundingFor(c.rows);
    const std::string label = std::to_string(c.batches) + " of " + std::to_string(c.rows) + " x " +
                              std::to_string(c.depth) + " by " + std::to_string(c.depth) + " x " +
                              std::to_string(c.columns);
    std::vector<float> reference(expected.size(), 99.0f);
    multiplyBatchesReference(c.batches, c.rows, c.columns, c.depth, a.data(), b.data(), rounding, reference.data());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(reference[i], expected[i]) << label << ", value " << i;
    for (const VectorUnits build : buildsHere()) {
      std::vector<float> output(expected.size(), 99.0f);
      multiplyBatchesWith(build, c.batches, c.rows, c.columns, c.depth, a.data(), b.data(), rounding, output.data());
      for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(output[i], expected[i]) << label << ", build " << static_cast<int>(build) << ", value " << i;
      }
    }
  }
}

TEST(BatchProduct, AsALayerMultipliesEachPairOfMatrices) {
  registerOwnLayers();
  const int heads = 3, rows = 11, depth = 5, columns = 7;
  const int aSize[] = {1, heads, rows, depth}, bSize[] = {1, heads, depth, columns};
  cv::Mat a(4, aSize, CV_32F), b(4, bSize, CV_32F);
  cv::randu(a, -1, 1);
  cv::randu(b, -1, 1);
  cv::dnn::Net net;
  net.setInputsNames({"a", "b"});
  cv::dnn::LayerParams params;
  const int id = net.addLayer("ours", kBatchProductOperator, params);
  net.connect(0, 0, id, 0);
  net.connect(0, 1, id, 1);
  net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  net.setInput(a, "a");
  net.setInput(b, "b");
  const cv::Mat mine = net.forward("ours").clone();
  ASSERT_EQ(mine.dims, 4);
  const int expectedSize[] = {1, heads, rows, columns};
  for (int d = 0; d < 4; ++d) ASSERT_EQ(mine.size[d], expectedSize[d]) << d;
  const std::vector<float> expected = openCvProducts(
      heads, rows, columns, depth, std::vector<float>(a.ptr<float>(), a.ptr<float>() + a.total()),
      std::vector<float>(b.ptr<float>(), b.ptr<float>() + b.total()));
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(mine.ptr<float>()[i], expected[i]) << i;
}

// Runs one layer alone in an OpenCV net on `input`.
cv::Mat runLayer(cv::dnn::LayerParams layer, const cv::Mat& input) {
  cv::dnn::Net net;
  net.addLayerToPrev(layer.name, layer.type, layer);
  net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  net.setInput(input);
  return net.forward().clone();
}

TEST(Convolution, AsALayerAgreesWithOpenCvsConvolution) {
  registerOwnLayers();
  struct Case {
    int outputs, inputs, kernelHeight, kernelWidth, padY, padX, strideY, strideX, height, width;
    bool relu;
  };
  const Case cases[] = {
      {11, 7, 1, 1, 0, 0, 1, 1, 5, 13, true},   // 1 x 1: the input as it is
      {5, 3, 3, 3, 1, 1, 2, 2, 17, 23, false},  // the detector's first, odd sizes
      {9, 6, 3, 3, 1, 1, 1, 1, 7, 40, true},    // the detector's map: tiles across rows
      {4, 8, 1, 3, 0, 1, 1, 1, 3, 21, false},   // the recogniser's 1 x 3
      {3, 2, 3, 3, 0, 0, 1, 2, 4, 9, false},    // no zeros added, a step across only
      {2, 3, 3, 3, 1, 1, 1, 1, 1, 1, true},     // one pixel
  };
  for (const Case& c : cases) {
    const int weightSize[] = {c.outputs, c.inputs, c.kernelHeight, c.kernelWidth};
    cv::Mat weights(4, weightSize, CV_32F);
    cv::Mat bias(1, c.outputs, CV_32F);
    cv::randu(weights, -1, 1);
    cv::randu(bias, -1, 1);
    const int inputSize[] = {2, c.inputs, c.height, c.width};  // two images
    cv::Mat input(4, inputSize, CV_32F);
    cv::randu(input, -1, 1);

    cv::dnn::LayerParams ours;
    ours.type = kConvolutionOperator;
    ours.name = "ours";
    ours.set(kPadY, c.padY);
    ours.set(kPadX, c.padX);
    ours.set(kStrideY, c.strideY);
    ours.set(kStrideX, c.strideX);
    ours.set(kActivation, c.relu ? 1 : 0);
    ours.blobs = {weights, bias};
    cv::dnn::LayerParams theirs;
    theirs.type = "Convolution";
    theirs.name = "theirs";
    theirs.set("kernel_h", c.kernelHeight);
    theirs.set("kernel_w", c.kernelWidth);
    theirs.set("pad_h", c.padY);
    theirs.set("pad_w", c.padX);
    theirs.set("stride_h", c.strideY);
    theirs.set("stride_w", c.strideX);
    theirs.set("num_output", c.outputs);
    theirs.set("bias_term", true);
    theirs.blobs = {weights, bias};
    const cv::Mat mine = runLayer(ours, input);
    cv::Mat expected = runLayer(theirs, input);
    if (c.relu) expected = cv::max(expected, 0.0f);
    const std::string label = std::to_string(c.kernelHeight) + " x " + std::to_string(c.kernelWidth) + " on " +
                              std::to_string(c.height) + " x " + std::to_string(c.width);
    ASSERT_EQ(mine.dims, 4) << label;
    for (int d = 0; d < 4; ++d) ASSERT_EQ(mine.size[d], expected.size[d]) << label << ", axis " << d;
    EXPECT_LT(cv::norm(mine, expected, cv::NORM_INF), 1e-4) << label;
  }
}

// A transposed convolution with a 2 x 2 kernel in steps of 2, beside
// OpenCV's, and the ReLU after it.
// The softmax, value for value OpenCV's own layer along the same axis: the
// attention's rows, rows not a whole number of vectors long, an axis with
// values after it, the classifier's two classes.
TEST(Softmax, GivesOpenCvsValuesValueForValue) {
  registerOwnLayers();
  struct Case {
    std::vector<int> shape;
    int axis;
  };
  const Case cases[] = {
      {{1, 8, 160, 160}, 3}, {{1, 8, 37, 37}, -1}, {{2, 5, 7}, 1}, {{1, 3, 13, 5}, 1}, {{3, 2}, 1}, {{1, 1, 1}, 2},
  };
  for (const Case& c : cases) {
    cv::Mat input(static_cast<int>(c.shape.size()), c.shape.data(), CV_32F);
    cv::randu(input, -8, 8);
    input.ptr<float>()[0] = 80;  // a value whose exponential alone is past a float's range
    std::string label;
    for (int d : c.shape) label += std::to_string(d) + " ";
    label += "along " + std::to_string(c.axis);
    cv::dnn::LayerParams ours;
    ours.type = kSoftmaxOperator;
    ours.name = "ours";
    ours.set("axis", c.axis);
    cv::dnn::LayerParams theirs;
    theirs.type = "Softmax";
    theirs.name = "theirs";
    theirs.set("axis", c.axis);
    const cv::Mat mine = runLayer(ours, input);
    const cv::Mat expected = runLayer(theirs, input);
    ASSERT_EQ(mine.total(), expected.total()) << label;
    for (size_t i = 0; i < expected.total(); ++i) {
      ASSERT_EQ(mine.ptr<float>()[i], expected.ptr<float>()[i]) << label << ", value " << i;
    }
  }
}

TEST(Upsample, AsALayerAgreesWithOpenCvsTransposedConvolution) {
  registerOwnLayers();
  const int inputs = 5, outputs = 3;
  const int weightSize[] = {inputs, outputs, 2, 2};
  cv::Mat weights(4, weightSize, CV_32F);
  cv::Mat bias(1, outputs, CV_32F);
  cv::randu(weights, -1, 1);
  cv::randu(bias, -1, 1);
  const int inputSize[] = {1, inputs, 7, 11};
  cv::Mat input(4, inputSize, CV_32F);
  cv::randu(input, -1, 1);

  cv::dnn::LayerParams ours;
  ours.type = kUpsampleOperator;
  ours.name = "ours";
  ours.set(kActivation, 1);
  ours.blobs = {weights, bias};
  cv::dnn::LayerParams theirs;
  theirs.type = "Deconvolution";
  theirs.name = "theirs";
  theirs.set("kernel_size", 2);
  theirs.set("stride", 2);
  theirs.set("num_output", outputs);
  theirs.set("bias_term", true);
  // The same weights: OpenCV keeps them in x out as the graph does.
  theirs.blobs = {weights, bias};
  const cv::Mat mine = runLayer(ours, input);
  cv::Mat expected = cv::max(runLayer(theirs, input), 0.0f);
  ASSERT_EQ(mine.dims, 4);
  for (int d = 0; d < 4; ++d) ASSERT_EQ(mine.size[d], expected.size[d]) << d;
  EXPECT_LT(cv::norm(mine, expected, cv::NORM_INF), 1e-4);
}

TEST(WeightProduct, AsALayerMultipliesTheLastAxisAndAddsTheBias) {
  registerOwnLayers();
  const int steps = 19, depth = 10, columns = 37;
  cv::Mat weights(depth, columns, CV_32F);
  cv::Mat bias(1, columns, CV_32F);
  cv::randu(weights, -1, 1);
  cv::randu(bias, -1, 1);
  const int inputSize[] = {1, steps, depth};
  cv::Mat input(3, inputSize, CV_32F);
  cv::randu(input, -1, 1);

  cv::dnn::LayerParams ours;
  ours.type = kWeightProductOperator;
  ours.name = "ours";
  ours.blobs = {weights, bias};
  const cv::Mat mine = runLayer(ours, input);
  ASSERT_EQ(mine.dims, 3);
  EXPECT_EQ(mine.size[0], 1);
  EXPECT_EQ(mine.size[1], steps);
  EXPECT_EQ(mine.size[2], columns);
  cv::Mat expected = cv::Mat(steps, depth, CV_32F, input.ptr<float>()) * weights;
  for (int t = 0; t < steps; ++t) expected.row(t) += bias;
  EXPECT_LT(cv::norm(cv::Mat(steps, columns, CV_32F, const_cast<float*>(mine.ptr<float>())), expected,
                     cv::NORM_INF),
            1e-4);
}

}  // namespace
}  // namespace brindlow
