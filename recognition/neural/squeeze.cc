#include "recognition/neural/squeeze.h"

#include <opencv2/dnn.hpp>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace brindlow {

namespace {

class SqueezeLayer : public cv::dnn::Layer {
 public:
  explicit SqueezeLayer(const cv::dnn::LayerParams& params) : Layer(params) {
    if (!params.has("axes")) CV_Error(cv::Error::StsBadArg, "squeeze: the axes are needed");
    const cv::dnn::DictValue& axes = params.get("axes");
    for (int i = 0; i < axes.size(); ++i) axes_.push_back(axes.get<int>(i));
  }

  static cv::Ptr<cv::dnn::Layer> create(cv::dnn::LayerParams& params) {
    return cv::makePtr<SqueezeLayer>(params);
  }

  // The same values under another shape: the output is the input's memory.
  bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, const int,
                       std::vector<cv::dnn::MatShape>& outputs, std::vector<cv::dnn::MatShape>&) const override {
    if (inputs.size() != 1) CV_Error(cv::Error::StsBadSize, "squeeze: one input");
    const int rank = static_cast<int>(inputs[0].size());
    std::vector<bool> dropped(static_cast<size_t>(rank), false);
    for (int axis : axes_) {
      const int a = axis < 0 ? axis + rank : axis;
      // The graph reader asks with sizes it does not know yet (0 or less).
      if (a < 0 || a >= rank || inputs[0][a] > 1) CV_Error(cv::Error::StsBadSize, "squeeze: an axis not of size 1");
      dropped[a] = true;
    }
    cv::dnn::MatShape shape;
    for (int a = 0; a < rank; ++a) {
      if (!dropped[a]) shape.push_back(inputs[0][a]);
    }
    outputs.assign(1, shape);
    return true;
  }

  void forward(cv::InputArrayOfArrays inputsArray, cv::OutputArrayOfArrays outputsArray,
               cv::OutputArrayOfArrays) override {
    std::vector<cv::Mat> inputs, outputs;
    inputsArray.getMatVector(inputs);
    outputsArray.getMatVector(outputs);
    const cv::Mat& in = inputs[0];
    cv::Mat& out = outputs[0];
    if (in.total() != out.total() || in.type() != out.type() || !in.isContinuous() || !out.isContinuous()) {
      CV_Error(cv::Error::StsBadSize, "squeeze: output of another size");
    }
    if (in.data != out.data) std::memcpy(out.data, in.data, in.total() * in.elemSize());
  }

 private:
  std::vector<int> axes_;
};

}  // namespace

void registerSqueezeLayer() {
  static std::once_flag once;
  std::call_once(once, [] { cv::dnn::LayerFactory::registerLayer(kSqueezeOperator, SqueezeLayer::create); });
}

}  // namespace brindlow
