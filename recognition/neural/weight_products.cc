// Three layers of our own for OpenCV's dnn module, all products with a
// weight matrix computed by multiplyMatrices (a wider kernel's by
// convolvePacked, the same product read from a padded copy of the input):
// the convolutions of one group (the 1 x 1 ones take most of the learned
// models' arithmetic, the detector's 3 x 3 ones most of the rest), the
// products of a sequence of vectors with a matrix in the recogniser's
// attention blocks and its scores (the matrix packed once, when the layer is
// made: copying its tiles on each call took half the time), and the
// transposed convolutions that double the detector's map twice at its end
// (OpenCV's took 11 ms a page, four times the product's time). Each may end
// with the bias and the activation that follow it in the graph, saving
// OpenCV's pass over the whole tensor for each.
#include <opencv2/dnn.hpp>

#include <algorithm>
#include <vector>

#include "recognition/neural/convolution.h"
#include "recognition/neural/convolution_layers.h"
#include "recognition/neural/matrix_product.h"
#include "recognition/neural/own_layer.h"
#include "recognition/neural/passes/own_operators.h"

namespace brindlow {

namespace {

ProductFinish finishOf(const cv::dnn::LayerParams& params) {
  ProductFinish finish;
  const int activation = params.get<int>(kActivation, 0);
  if (activation < 0 || activation > 2) CV_Error(cv::Error::StsBadArg, "weight product: unknown activation");
  finish.activation = static_cast<Activation>(activation);
  finish.scale = params.get<float>(kActivationScale, 1.0f);
  finish.shift = params.get<float>(kActivationShift, 0.0f);
  return finish;
}

// One group of weights over all the input's channels. Per image, output
// (out x positions) = weights (out x in x kernel) times the input values
// each output position reads (in x kernel rows, a column per position):
// for a 1 x 1 kernel in steps of 1 that is the input as it is, otherwise
// convolvePacked reads those columns from a padded copy of the input.
struct Convolution {
  static constexpr const char* kName = "convolution";
  ProductFinish finish;
  ConvolutionShape shape;
  int outputs = 0;
  PackedRows weights;  // packed once, for the build this machine runs
  cv::Mat bias;

  Convolution(const cv::dnn::LayerParams& params, const Tensors& blobs) : finish(finishOf(params)) {
    if (blobs.size() != 2 || blobs[0].dims != 4 || blobs[0].type() != CV_32F || blobs[1].type() != CV_32F ||
        blobs[1].total() != static_cast<size_t>(blobs[0].size[0])) {
      CV_Error(cv::Error::StsBadArg, "convolution: weights and bias disagree");
    }
    outputs = blobs[0].size[0];
    shape.channels = blobs[0].size[1];
    shape.kernelHeight = blobs[0].size[2];
    shape.kernelWidth = blobs[0].size[3];
    readStepsAndZeros(params, kName, shape);
    const int depth = shape.channels * shape.kernelHeight * shape.kernelWidth;
    weights = packRows(outputs, depth, MatrixView{blobs[0].ptr<float>(), static_cast<size_t>(depth)});
    bias = blobs[1];
  }

  bool shapes(const Shapes& inputs, Shapes& outputShapes, Shapes&) const {
    convolutionShapes(shape, outputs, inputs, kName, outputShapes);
    return false;
  }

  void run(const Tensors& inputs, Tensors& outputTensors, Tensors&) const {
    const cv::Mat& in = inputs[0];
    ConvolutionShape s = shape;
    s.height = in.size[2];
    s.width = in.size[3];
    const size_t inImage = static_cast<size_t>(s.channels) * s.height * s.width;
    const size_t positions = static_cast<size_t>(s.outputHeight()) * s.outputWidth();
    ProductFinish withBias = finish;
    withBias.rowBias = bias.ptr<float>();
    for (int n = 0; n < in.size[0]; ++n) {
      const float* image = in.ptr<float>() + n * inImage;
      float* result = outputTensors[0].ptr<float>() + n * outputs * positions;
      if (s.plain()) {
        multiplyPacked(weights, static_cast<int>(positions), MatrixView{image, positions}, result, positions,
                       withBias);
      } else {
        convolvePacked(s, image, weights, withBias, result);
      }
    }
  }
};

// A tensor whose last axis is `depth` long, as rows, times a depth x
// columns matrix: output (rows x columns) = input (rows x depth) times
// weights.
struct WeightProduct {
  static constexpr const char* kName = "weight product";
  ProductFinish finish;
  int depth = 0;
  int columns = 0;
  PackedColumns weights;  // packed once, for the build this machine runs
  cv::Mat bias;           // empty without one

  WeightProduct(const cv::dnn::LayerParams& params, const Tensors& blobs) : finish(finishOf(params)) {
    if (blobs.empty() || blobs.size() > 2 || blobs[0].dims != 2 || blobs[0].type() != CV_32F ||
        (blobs.size() == 2 && (blobs[1].type() != CV_32F || blobs[1].total() != static_cast<size_t>(blobs[0].size[1])))) {
      CV_Error(cv::Error::StsBadArg, "weight product: weights and bias disagree");
    }
    depth = blobs[0].size[0];
    columns = blobs[0].size[1];
    weights = packColumns(depth, columns, MatrixView{blobs[0].ptr<float>(), static_cast<size_t>(columns)});
    if (blobs.size() == 2) bias = blobs[1];
  }

  bool shapes(const Shapes& inputs, Shapes& outputs, Shapes&) const {
    if (inputs.size() != 1 || inputs[0].empty() || inputs[0].back() != depth) {
      CV_Error(cv::Error::StsBadSize, "weight product: input of another shape");
    }
    outputs.assign(1, inputs[0]);
    outputs[0].back() = columns;
    return false;
  }

  void run(const Tensors& inputs, Tensors& outputs, Tensors&) const {
    const cv::Mat& in = inputs[0];
    ProductFinish withBias = finish;
    if (!bias.empty()) withBias.columnBias = bias.ptr<float>();
    const int rows = static_cast<int>(in.total() / depth);
    multiplyByPacked(rows, MatrixView{in.ptr<float>(), static_cast<size_t>(depth)}, weights, outputs[0].ptr<float>(),
                     columns, withBias);
  }
};

// A transposed convolution with a 2 x 2 kernel in steps of 2: each input
// position gives the 2 x 2 output positions it stands for, each of them a
// product of the position's channels with its own weights. So one product,
// (4 x out) x in times in x positions, into the layer's scratch tensor, and
// its rows spread over the output's.
struct Upsample {
  static constexpr const char* kName = "upsampling convolution";
  ProductFinish finish;
  int inputs = 0;
  int outputs = 0;
  std::vector<float> rowBias;
  PackedRows weights;

  Upsample(const cv::dnn::LayerParams& params, const Tensors& blobs) : finish(finishOf(params)) {
    if (blobs.size() != 2 || blobs[0].dims != 4 || blobs[0].size[2] != 2 || blobs[0].size[3] != 2 ||
        blobs[0].type() != CV_32F || blobs[1].type() != CV_32F ||
        blobs[1].total() != static_cast<size_t>(blobs[0].size[1])) {
      CV_Error(cv::Error::StsBadArg, "upsampling convolution: weights and bias disagree");
    }
    inputs = blobs[0].size[0];
    outputs = blobs[0].size[1];
    // weights[in][out][dy][dx] as rows (out, dy, dx) of `in` values.
    std::vector<float> rows(static_cast<size_t>(4) * outputs * inputs);
    rowBias.resize(static_cast<size_t>(4) * outputs);
    const float* w = blobs[0].ptr<float>();
    for (int out = 0; out < outputs; ++out) {
      for (int q = 0; q < 4; ++q) {
        for (int in = 0; in < inputs; ++in) {
          rows[(static_cast<size_t>(out) * 4 + q) * inputs + in] = w[(static_cast<size_t>(in) * outputs + out) * 4 + q];
        }
        rowBias[static_cast<size_t>(out) * 4 + q] = blobs[1].ptr<float>()[out];
      }
    }
    weights = packRows(4 * outputs, inputs, MatrixView{rows.data(), static_cast<size_t>(inputs)});
  }

  bool shapes(const Shapes& in, Shapes& out, Shapes& internals) const {
    if (in.size() != 1 || in[0].size() != 4 || in[0][1] != inputs) {
      CV_Error(cv::Error::StsBadSize, "upsampling convolution: input of another shape");
    }
    out.assign(1, cv::dnn::MatShape{in[0][0], outputs, 2 * in[0][2], 2 * in[0][3]});
    internals.assign(1, cv::dnn::MatShape{4 * outputs, std::max(1, in[0][2] * in[0][3])});
    return false;
  }

  void run(const Tensors& inputTensors, Tensors& outputTensors, Tensors& internals) const {
    const cv::Mat& in = inputTensors[0];
    const int height = in.size[2], width = in.size[3];
    const size_t positions = static_cast<size_t>(height) * width;
    float* spread = internals[0].ptr<float>();
    ProductFinish withBias = finish;
    withBias.rowBias = rowBias.data();
    for (int n = 0; n < in.size[0]; ++n) {
      multiplyPacked(weights, static_cast<int>(positions),
                     MatrixView{in.ptr<float>() + n * inputs * positions, positions}, spread, positions, withBias);
      float* image = outputTensors[0].ptr<float>() + n * outputs * positions * 4;
      for (int c = 0; c < outputs; ++c) {
        for (int dy = 0; dy < 2; ++dy) {
          const float* left = spread + (static_cast<size_t>(c) * 4 + dy * 2) * positions;
          const float* right = left + positions;
          for (int y = 0; y < height; ++y) {
            float* row = image + (static_cast<size_t>(c) * 2 * height + 2 * y + dy) * 2 * width;
            for (int x = 0; x < width; ++x) {
              row[2 * x] = left[y * width + x];
              row[2 * x + 1] = right[y * width + x];
            }
          }
        }
      }
    }
  }
};

}  // namespace

cv::Ptr<cv::dnn::Layer> makeConvolutionLayer(cv::dnn::LayerParams& params) {
  return makeOwnLayer<Convolution>(params);
}

cv::Ptr<cv::dnn::Layer> makeWeightProductLayer(cv::dnn::LayerParams& params) {
  return makeOwnLayer<WeightProduct>(params);
}

cv::Ptr<cv::dnn::Layer> makeUpsampleLayer(cv::dnn::LayerParams& params) { return makeOwnLayer<Upsample>(params); }

}  // namespace brindlow
