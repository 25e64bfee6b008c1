#include "recognition/neural/weight_products.h"

#include <opencv2/dnn.hpp>

#include <algorithm>
#include <mutex>
#include <vector>

#include "recognition/neural/convolution.h"
#include "recognition/neural/layer_mats.h"
#include "recognition/neural/matrix_product.h"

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

void requireFloats(const cv::Mat& in, const cv::Mat& out) {
  requireContinuousFloats(in, "weight product");
  requireContinuousFloats(out, "weight product");
}

// One group of weights over all the input's channels. Per image, output
// (out x positions) = weights (out x in x kernel) times the input values
// each output position reads (in x kernel rows, a column per position):
// for a 1 x 1 kernel in steps of 1 that is the input as it is, otherwise
// convolvePacked reads those columns from a padded copy of the input.
class ConvolutionLayer : public cv::dnn::Layer {
 public:
  explicit ConvolutionLayer(const cv::dnn::LayerParams& params) : Layer(params), finish_(finishOf(params)) {
    if (blobs.size() != 2 || blobs[0].dims != 4 || blobs[0].type() != CV_32F || blobs[1].type() != CV_32F ||
        blobs[1].total() != static_cast<size_t>(blobs[0].size[0])) {
      CV_Error(cv::Error::StsBadArg, "convolution: weights and bias disagree");
    }
    outputs_ = blobs[0].size[0];
    shape_.channels = blobs[0].size[1];
    shape_.kernelHeight = blobs[0].size[2];
    shape_.kernelWidth = blobs[0].size[3];
    shape_.padY = params.get<int>(kPadY, 0);
    shape_.padX = params.get<int>(kPadX, 0);
    shape_.strideY = params.get<int>(kStrideY, 1);
    shape_.strideX = params.get<int>(kStrideX, 1);
    if (shape_.padY < 0 || shape_.padX < 0 || shape_.strideY < 1 || shape_.strideX < 1) {
      CV_Error(cv::Error::StsBadArg, "convolution: bad steps or padding");
    }
    const int depth = shape_.channels * shape_.kernelHeight * shape_.kernelWidth;
    weights_ = packRows(outputs_, depth, MatrixView{blobs[0].ptr<float>(), static_cast<size_t>(depth)});
  }

  static cv::Ptr<cv::dnn::Layer> create(cv::dnn::LayerParams& params) {
    return cv::makePtr<ConvolutionLayer>(params);
  }

  bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, const int,
                       std::vector<cv::dnn::MatShape>& outputs, std::vector<cv::dnn::MatShape>&) const override {
    if (inputs.size() != 1 || inputs[0].size() != 4 || inputs[0][1] != shape_.channels) {
      CV_Error(cv::Error::StsBadSize, "convolution: input of another shape");
    }
    int height = 0, width = 0;
    if (!shape_.outputSizeFor(inputs[0][2], inputs[0][3], height, width)) {
      CV_Error(cv::Error::StsBadSize, "convolution: input smaller than the kernel");
    }
    outputs.assign(1, cv::dnn::MatShape{inputs[0][0], outputs_, height, width});
    return false;
  }

  void forward(cv::InputArrayOfArrays inputsArray, cv::OutputArrayOfArrays outputsArray,
               cv::OutputArrayOfArrays) override {
    std::vector<cv::Mat> inputs, outputs;
    inputsArray.getMatVector(inputs);
    outputsArray.getMatVector(outputs);
    const cv::Mat& in = inputs[0];
    cv::Mat& out = outputs[0];
    requireFloats(in, out);
    ConvolutionShape s = shape_;
    s.height = in.size[2];
    s.width = in.size[3];
    const size_t inImage = static_cast<size_t>(s.channels) * s.height * s.width;
    const size_t positions = static_cast<size_t>(s.outputHeight()) * s.outputWidth();
    ProductFinish finish = finish_;
    finish.rowBias = blobs[1].ptr<float>();
    for (int n = 0; n < in.size[0]; ++n) {
      const float* image = in.ptr<float>() + n * inImage;
      float* result = out.ptr<float>() + n * outputs_ * positions;
      if (s.plain()) {
        multiplyPacked(weights_, static_cast<int>(positions), MatrixView{image, positions}, result, positions,
                       finish);
      } else {
        convolvePacked(s, image, weights_, finish, result);
      }
    }
  }

 private:
  ProductFinish finish_;
  ConvolutionShape shape_;
  int outputs_ = 0;
  PackedRows weights_;  // packed once, for the build this machine runs
};

// A tensor whose last axis is `depth` long, as rows, times a depth x
// columns matrix: output (rows x columns) = input (rows x depth) times
// weights.
class WeightProductLayer : public cv::dnn::Layer {
 public:
  explicit WeightProductLayer(const cv::dnn::LayerParams& params) : Layer(params), finish_(finishOf(params)) {
    if (blobs.empty() || blobs.size() > 2 || blobs[0].dims != 2 || blobs[0].type() != CV_32F ||
        (blobs.size() == 2 && (blobs[1].type() != CV_32F || blobs[1].total() != static_cast<size_t>(blobs[0].size[1])))) {
      CV_Error(cv::Error::StsBadArg, "weight product: weights and bias disagree");
    }
    depth_ = blobs[0].size[0];
    columns_ = blobs[0].size[1];
    weights_ = packColumns(depth_, columns_, MatrixView{blobs[0].ptr<float>(), static_cast<size_t>(columns_)});
  }

  static cv::Ptr<cv::dnn::Layer> create(cv::dnn::LayerParams& params) {
    return cv::makePtr<WeightProductLayer>(params);
  }

  bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, const int,
                       std::vector<cv::dnn::MatShape>& outputs, std::vector<cv::dnn::MatShape>&) const override {
    if (inputs.size() != 1 || inputs[0].empty() || inputs[0].back() != depth_) {
      CV_Error(cv::Error::StsBadSize, "weight product: input of another shape");
    }
    outputs.assign(1, inputs[0]);
    outputs[0].back() = columns_;
    return false;
  }

  void forward(cv::InputArrayOfArrays inputsArray, cv::OutputArrayOfArrays outputsArray,
               cv::OutputArrayOfArrays) override {
    std::vector<cv::Mat> inputs, outputs;
    inputsArray.getMatVector(inputs);
    outputsArray.getMatVector(outputs);
    const cv::Mat& in = inputs[0];
    cv::Mat& out = outputs[0];
    requireFloats(in, out);
    ProductFinish finish = finish_;
    if (blobs.size() == 2) finish.columnBias = blobs[1].ptr<float>();
    const int rows = static_cast<int>(in.total() / depth_);
    multiplyByPacked(rows, MatrixView{in.ptr<float>(), static_cast<size_t>(depth_)}, weights_, out.ptr<float>(),
                     columns_, finish);
  }

 private:
  ProductFinish finish_;
  int depth_ = 0;
  int columns_ = 0;
  PackedColumns weights_;  // packed once, for the build this machine runs
};

// A transposed convolution with a 2 x 2 kernel in steps of 2: each input
// position gives the 2 x 2 output positions it stands for, each of them a
// product of the position's channels with its own weights. So one product,
// (4 x out) x in times in x positions, into the layer's scratch tensor, and
// its rows spread over the output's.
class UpsampleLayer : public cv::dnn::Layer {
 public:
  explicit UpsampleLayer(const cv::dnn::LayerParams& params) : Layer(params), finish_(finishOf(params)) {
    if (blobs.size() != 2 || blobs[0].dims != 4 || blobs[0].size[2] != 2 || blobs[0].size[3] != 2 ||
        blobs[0].type() != CV_32F || blobs[1].type() != CV_32F ||
        blobs[1].total() != static_cast<size_t>(blobs[0].size[1])) {
      CV_Error(cv::Error::StsBadArg, "upsampling convolution: weights and bias disagree");
    }
    inputs_ = blobs[0].size[0];
    outputs_ = blobs[0].size[1];
    // weights[in][out][dy][dx] as rows (out, dy, dx) of `in` values.
    rows_.resize(static_cast<size_t>(4) * outputs_ * inputs_);
    rowBias_.resize(static_cast<size_t>(4) * outputs_);
    const float* w = blobs[0].ptr<float>();
    for (int out = 0; out < outputs_; ++out) {
      for (int q = 0; q < 4; ++q) {
        for (int in = 0; in < inputs_; ++in) {
          rows_[(static_cast<size_t>(out) * 4 + q) * inputs_ + in] = w[(static_cast<size_t>(in) * outputs_ + out) * 4 + q];
        }
        rowBias_[static_cast<size_t>(out) * 4 + q] = blobs[1].ptr<float>()[out];
      }
    }
    weights_ = packRows(4 * outputs_, inputs_, MatrixView{rows_.data(), static_cast<size_t>(inputs_)});
    rows_.clear();
    rows_.shrink_to_fit();
  }

  static cv::Ptr<cv::dnn::Layer> create(cv::dnn::LayerParams& params) {
    return cv::makePtr<UpsampleLayer>(params);
  }

  bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, const int,
                       std::vector<cv::dnn::MatShape>& outputs, std::vector<cv::dnn::MatShape>& internals) const override {
    if (inputs.size() != 1 || inputs[0].size() != 4 || inputs[0][1] != inputs_) {
      CV_Error(cv::Error::StsBadSize, "upsampling convolution: input of another shape");
    }
    outputs.assign(1, cv::dnn::MatShape{inputs[0][0], outputs_, 2 * inputs[0][2], 2 * inputs[0][3]});
    internals.assign(1, cv::dnn::MatShape{4 * outputs_, std::max(1, inputs[0][2] * inputs[0][3])});
    return false;
  }

  void forward(cv::InputArrayOfArrays inputsArray, cv::OutputArrayOfArrays outputsArray,
               cv::OutputArrayOfArrays internalsArray) override {
    std::vector<cv::Mat> inputs, outputs, internals;
    inputsArray.getMatVector(inputs);
    outputsArray.getMatVector(outputs);
    internalsArray.getMatVector(internals);
    const cv::Mat& in = inputs[0];
    cv::Mat& out = outputs[0];
    requireFloats(in, out);
    requireContinuousFloats(internals[0], "weight product");
    const int height = in.size[2], width = in.size[3];
    const size_t positions = static_cast<size_t>(height) * width;
    float* spread = internals[0].ptr<float>();
    ProductFinish finish = finish_;
    finish.rowBias = rowBias_.data();
    for (int n = 0; n < in.size[0]; ++n) {
      multiplyPacked(weights_, static_cast<int>(positions),
                     MatrixView{in.ptr<float>() + n * inputs_ * positions, positions}, spread, positions, finish);
      float* image = out.ptr<float>() + n * outputs_ * positions * 4;
      for (int c = 0; c < outputs_; ++c) {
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

 private:
  ProductFinish finish_;
  int inputs_ = 0;
  int outputs_ = 0;
  std::vector<float> rows_;  // the weights as rows, until packed
  std::vector<float> rowBias_;
  PackedRows weights_;
};

}  // namespace

void registerWeightProductLayers() {
  static std::once_flag once;
  std::call_once(once, [] {
    cv::dnn::LayerFactory::registerLayer(kConvolutionOperator, ConvolutionLayer::create);
    cv::dnn::LayerFactory::registerLayer(kWeightProductOperator, WeightProductLayer::create);
    cv::dnn::LayerFactory::registerLayer(kUpsampleOperator, UpsampleLayer::create);
  });
}

}  // namespace brindlow
