// One layer of our own as OpenCV's dnn module takes it: the adapter holds
// what every layer repeats (the factory OpenCV's graph reader calls, the
// shape query, the tensors unpacked and checked for the forward pass), and
// a layer is a plain kernel struct over NCHW float tensors:
//
//   struct Kernel {
//     static constexpr const char* kName = "...";  // in error messages
//     // The node's attributes and constants (CV_Error on bad ones).
//     Kernel(const cv::dnn::LayerParams& params, const std::vector<cv::Mat>& blobs);
//     // The outputs' shapes (and its scratch tensors') for the inputs'; true
//     // when the output may take the input's memory. The graph reader asks
//     // with sizes it does not know yet (0 or less).
//     bool shapes(const Shapes& inputs, Shapes& outputs, Shapes& internals) const;
//     // Computes the outputs, each a continuous float tensor of its shape.
//     void run(const Tensors& inputs, Tensors& outputs, Tensors& internals) const;
//   };
//
// own_layers.cc registers every one of them from one table.
#ifndef BRINDLOW_RECOGNITION_NEURAL_OWN_LAYER_H_
#define BRINDLOW_RECOGNITION_NEURAL_OWN_LAYER_H_

#include <opencv2/dnn.hpp>

#include <vector>

#include "recognition/neural/layer_mats.h"

namespace brindlow {

using Shapes = std::vector<cv::dnn::MatShape>;
using Tensors = std::vector<cv::Mat>;

template <class Kernel>
class OwnLayer final : public cv::dnn::Layer {
 public:
  explicit OwnLayer(const cv::dnn::LayerParams& params) : Layer(params), kernel_(params, blobs) {}

  bool getMemoryShapes(const Shapes& inputs, const int, Shapes& outputs, Shapes& internals) const override {
    return kernel_.shapes(inputs, outputs, internals);
  }

  void forward(cv::InputArrayOfArrays inputsArray, cv::OutputArrayOfArrays outputsArray,
               cv::OutputArrayOfArrays internalsArray) override {
    Tensors inputs, outputs, internals;
    inputsArray.getMatVector(inputs);
    outputsArray.getMatVector(outputs);
    internalsArray.getMatVector(internals);
    for (const Tensors* all : {&inputs, &outputs, &internals}) {
      for (const cv::Mat& tensor : *all) requireContinuousFloats(tensor, Kernel::kName);
    }
    kernel_.run(inputs, outputs, internals);
  }

 private:
  Kernel kernel_;
};

// The factory OpenCV's layer registry takes, for the layer over `Kernel`.
template <class Kernel>
cv::Ptr<cv::dnn::Layer> makeOwnLayer(cv::dnn::LayerParams& params) {
  return cv::makePtr<OwnLayer<Kernel>>(params);
}

// The factories of our own layers, each defined beside its kernel (the
// file named); passes/own_operators.h has the operator each stands for.
cv::Ptr<cv::dnn::Layer> makeBatchProductLayer(cv::dnn::LayerParams& params);   // batch_product.cc
cv::Ptr<cv::dnn::Layer> makeChannelScaleLayer(cv::dnn::LayerParams& params);   // channel_scale.cc
cv::Ptr<cv::dnn::Layer> makeDepthwiseLayer(cv::dnn::LayerParams& params);      // depthwise.cc
cv::Ptr<cv::dnn::Layer> makeHardSwishLayer(cv::dnn::LayerParams& params);      // hard_swish.cc
cv::Ptr<cv::dnn::Layer> makeLayerNormLayer(cv::dnn::LayerParams& params);      // layer_norm.cc
cv::Ptr<cv::dnn::Layer> makeSoftmaxLayer(cv::dnn::LayerParams& params);        // softmax.cc
cv::Ptr<cv::dnn::Layer> makeSqueezeLayer(cv::dnn::LayerParams& params);        // squeeze.cc
cv::Ptr<cv::dnn::Layer> makeConvolutionLayer(cv::dnn::LayerParams& params);    // weight_products.cc
cv::Ptr<cv::dnn::Layer> makeWeightProductLayer(cv::dnn::LayerParams& params);  // weight_products.cc
cv::Ptr<cv::dnn::Layer> makeUpsampleLayer(cv::dnn::LayerParams& params);       // weight_products.cc

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_OWN_LAYER_H_
