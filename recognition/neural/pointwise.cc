/*
 * Puts two matrix products behind OpenCV's layer interface. The constructors check the constant
 * weights and read the activation through finishOf, getMemoryShapes refuses inputs that do not fit
 * those weights, and forward hands raw pointers to multiplyMatrices. The forwards do not compare
 * the input with the weights again, so they rely on the shape check having passed.
 * registerPointwiseLayers has to run before a net naming these operators is read.
 */
#include "recognition/neural/pointwise.h"

#include <opencv2/dnn.hpp>

#include <mutex>
#include <vector>

#include "recognition/neural/matrix_product.h"

namespace brindlow {

const char* const kPointwiseOperator = "BrindlowPointwise";
const char* const kWeightProductOperator = "BrindlowWeightProduct";
const char* const kActivation = "activation";
const char* const kActivationScale = "activation_scale";
const char* const kActivationShift = "activation_shift";

namespace {

// Absent attributes mean no activation, a scale of 1 and a shift of 0. The range is checked before
// the cast, which would otherwise accept a number that names no activation. The bias is left to
// forward, because one layer adds it by row and the other by column.
ProductFinish finishOf(const cv::dnn::LayerParams& params) {
  ProductFinish finish;
  const int activation = params.get<int>(kActivation, 0);
  if (activation < 0 || activation > 2) CV_Error(cv::Error::StsBadArg, "weight product: unknown activation");
  finish.activation = static_cast<Activation>(activation);
  finish.scale = params.get<float>(kActivationScale, 1.0f);
  finish.shift = params.get<float>(kActivationShift, 0.0f);
  return finish;
}

// The forwards compute offsets from the dimensions alone, so a gap between rows or another element
// type would make them read and write the wrong places.
void requireFloats(const cv::Mat& in, const cv::Mat& out) {
  if (in.type() != CV_32F || out.type() != CV_32F || !in.isContinuous() || !out.isContinuous()) {
    CV_Error(cv::Error::StsUnsupportedFormat, "weight product: continuous floats only");
  }
}

// out x in weights (a 1 x 1 kernel) applied at every position: per image,
// output (out x positions) = weights (out x in) times input (in x positions).
class PointwiseLayer : public cv::dnn::Layer {
 public:
  explicit PointwiseLayer(const cv::dnn::LayerParams& params) : Layer(params), finish_(finishOf(params)) {
    // The order of the tests matters: the count of blobs is checked before they are indexed, and
    // the four dimensions before sizes 2 and 3 are read. Weights of 16 x 8 x 1 x 1 need a bias of
    // 16 values, one for each output channel.
    if (blobs.size() != 2 || blobs[0].dims != 4 || blobs[0].size[2] != 1 || blobs[0].size[3] != 1 ||
        blobs[0].type() != CV_32F || blobs[1].type() != CV_32F ||
        blobs[1].total() != static_cast<size_t>(blobs[0].size[0])) {
      CV_Error(cv::Error::StsBadArg, "pointwise convolution: weights and bias disagree");
    }
    outputs_ = blobs[0].size[0];
    inputs_ = blobs[0].size[1];
  }

  static cv::Ptr<cv::dnn::Layer> create(cv::dnn::LayerParams& params) {
    return cv::makePtr<PointwiseLayer>(params);
  }

  bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, const int,
                       std::vector<cv::dnn::MatShape>& outputs, std::vector<cv::dnn::MatShape>&) const override {
    if (inputs.size() != 1 || inputs[0].size() != 4 || inputs[0][1] != inputs_) {
      CV_Error(cv::Error::StsBadSize, "pointwise convolution: input of another shape");
    }
    outputs.assign(1, cv::dnn::MatShape{inputs[0][0], outputs_, inputs[0][2], inputs[0][3]});
    // False declines computing in place: an output value draws on all input channels at its
    // position, so writing over the input would destroy values still to be read.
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
    const size_t positions = static_cast<size_t>(in.size[2]) * in.size[3];
    // A copy, so that setting the bias pointer leaves the member untouched during a run. Rows of
    // the product are output channels here, hence rowBias.
    ProductFinish finish = finish_;
    finish.rowBias = blobs[1].ptr<float>();
    for (int n = 0; n < in.size[0]; ++n) {
      const MatrixView weights{blobs[0].ptr<float>(), static_cast<size_t>(inputs_)};
      // Images lie one after another. With 8 input channels of 4 x 5 there are 20 positions, so
      // image 1 starts 1 * 8 * 20 = 160 floats in; with 16 output channels its result starts at
      // 320.
      const MatrixView image{in.ptr<float>() + n * inputs_ * positions, positions};
      multiplyMatrices(outputs_, static_cast<int>(positions), inputs_, weights, image,
                       out.ptr<float>() + n * outputs_ * positions, positions, finish);
    }
  }

 private:
  ProductFinish finish_;
  int outputs_ = 0;
  int inputs_ = 0;
};

// A tensor whose last axis is `depth` long, as rows, times a depth x
// columns matrix: output (rows x columns) = input (rows x depth) times
// weights.
class WeightProductLayer : public cv::dnn::Layer {
 public:
  explicit WeightProductLayer(const cv::dnn::LayerParams& params) : Layer(params), finish_(finishOf(params)) {
    // Unlike the pointwise layer, this one accepts weights without a bias. A bias, when given,
    // must have one value per column of the weights.
    if (blobs.empty() || blobs.size() > 2 || blobs[0].dims != 2 || blobs[0].type() != CV_32F ||
        (blobs.size() == 2 && (blobs[1].type() != CV_32F || blobs[1].total() != static_cast<size_t>(blobs[0].size[1])))) {
      CV_Error(cv::Error::StsBadArg, "weight product: weights and bias disagree");
    }
    depth_ = blobs[0].size[0];
    columns_ = blobs[0].size[1];
  }

  static cv::Ptr<cv::dnn::Layer> create(cv::dnn::LayerParams& params) {
    return cv::makePtr<WeightProductLayer>(params);
  }

  bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, const int,
                       std::vector<cv::dnn::MatShape>& outputs, std::vector<cv::dnn::MatShape>&) const override {
    if (inputs.size() != 1 || inputs[0].empty() || inputs[0].back() != depth_) {
      CV_Error(cv::Error::StsBadSize, "weight product: input of another shape");
    }
    // Only the last axis changes: an input of 1 x 40 x 120 times weights of 120 x 64 gives 1 x 40
    // x 64.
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
    // The leading axes are flattened into rows, which works because the data is continuous: 2 x 40
    // x 120 holds 9600 values, so a depth of 120 makes 80 rows.
    const int rows = static_cast<int>(in.total() / depth_);
    multiplyMatrices(rows, columns_, depth_, MatrixView{in.ptr<float>(), static_cast<size_t>(depth_)},
                     MatrixView{blobs[0].ptr<float>(), static_cast<size_t>(columns_)}, out.ptr<float>(),
                     columns_, finish);
  }

 private:
  ProductFinish finish_;
  int depth_ = 0;
  int columns_ = 0;
};

}  // namespace

void registerPointwiseLayers() {
  static std::once_flag once;
  // Concurrent callers wait here until both operators are registered, so none returns early and
  // reads a net too soon.
  std::call_once(once, [] {
    cv::dnn::LayerFactory::registerLayer(kPointwiseOperator, PointwiseLayer::create);
    cv::dnn::LayerFactory::registerLayer(kWeightProductOperator, WeightProductLayer::create);
  });
}

}  // namespace brindlow
