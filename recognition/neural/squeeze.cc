// Squeeze (axes of size 1 dropped) as a layer of our own for OpenCV's dnn
// module: OpenCV 4.6 reads a Squeeze as a reshape to the shape the input
// had when the graph was read, so a net with one ran at that size alone.
#include <opencv2/dnn.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

#include "recognition/neural/own_layer.h"
#include "recognition/neural/passes/own_operators.h"

namespace brindlow {

namespace {

// The axes of the attribute "axes" dropped, each of size 1.
struct Squeeze {
  static constexpr const char* kName = "squeeze";
  std::vector<int> axes;

  Squeeze(const cv::dnn::LayerParams& params, const Tensors&) {
    if (!params.has("axes")) CV_Error(cv::Error::StsBadArg, "squeeze: the axes are needed");
    const cv::dnn::DictValue& values = params.get("axes");
    for (int i = 0; i < values.size(); ++i) axes.push_back(values.get<int>(i));
  }

  // The same values under another shape: the output is the input's memory.
  bool shapes(const Shapes& inputs, Shapes& outputs, Shapes&) const {
    if (inputs.size() != 1) CV_Error(cv::Error::StsBadSize, "squeeze: one input");
    const int rank = static_cast<int>(inputs[0].size());
    std::vector<bool> dropped(static_cast<size_t>(rank), false);
    for (int axis : axes) {
      const int a = axis < 0 ? axis + rank : axis;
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

  void run(const Tensors& inputs, Tensors& outputs, Tensors&) const {
    const cv::Mat& in = inputs[0];
    cv::Mat& out = outputs[0];
    if (in.total() != out.total()) CV_Error(cv::Error::StsBadSize, "squeeze: output of another size");
    if (in.data != out.data) std::memcpy(out.data, in.data, in.total() * in.elemSize());
  }
};

}  // namespace

cv::Ptr<cv::dnn::Layer> makeSqueezeLayer(cv::dnn::LayerParams& params) { return makeOwnLayer<Squeeze>(params); }

}  // namespace brindlow
