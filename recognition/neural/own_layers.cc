/*
 * Pairs each operator name the graph passes write with the factory of the layer that computes it,
 * and enters the pairs in OpenCV's global layer registry. OpenCV looks layers up there by type
 * name, so registration has to come before a net using them is built.
 */
#include "recognition/neural/own_layers.h"

#include <mutex>

#include "recognition/neural/own_layer.h"
#include "recognition/neural/passes/own_operators.h"

namespace brindlow {

namespace {

struct OwnLayerEntry {
  const char* op;  // the operator the passes write (passes/own_operators.h)
  // A plain function pointer, which lets the table be constexpr.
  cv::dnn::LayerFactory::Constructor make;
};

// Every layer of our own, by the operator it stands for.
constexpr OwnLayerEntry kOwnLayers[] = {
    {kBatchProductOperator, makeBatchProductLayer},   {kChannelScaleOperator, makeChannelScaleLayer},
    {kConvolutionOperator, makeConvolutionLayer},     {kDepthwiseOperator, makeDepthwiseLayer},
    {kHardSwishOperator, makeHardSwishLayer},         {kLayerNormOperator, makeLayerNormLayer},
    {kSoftmaxOperator, makeSoftmaxLayer},             {kSqueezeOperator, makeSqueezeLayer},
    {kUpsampleOperator, makeUpsampleLayer},           {kWeightProductOperator, makeWeightProductLayer},
};

}  // namespace

void registerOwnLayers() {
  static std::once_flag once;
  // Guards the process-wide registry: concurrent callers wait until the whole table is entered,
  // and later calls do nothing.
  std::call_once(once, [] {
    for (const OwnLayerEntry& entry : kOwnLayers) cv::dnn::LayerFactory::registerLayer(entry.op, entry.make);
  });
}

}  // namespace brindlow
