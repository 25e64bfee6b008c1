#include "recognition/neural/own_layers.h"

#include "recognition/neural/batch_product.h"
#include "recognition/neural/channel_scale.h"
#include "recognition/neural/depthwise.h"
#include "recognition/neural/hard_swish.h"
#include "recognition/neural/layer_norm.h"
#include "recognition/neural/softmax.h"
#include "recognition/neural/squeeze.h"
#include "recognition/neural/weight_products.h"

namespace brindlow {

void registerOwnLayers() {
  static void (*const kRegister[])() = {registerBatchProductLayer, registerChannelScaleLayer, registerDepthwiseLayer,
                                         registerHardSwishLayer,    registerLayerNormLayer,    registerSoftmaxLayer,
                                         registerSqueezeLayer,      registerWeightProductLayers};
  for (auto* registerLayer : kRegister) registerLayer();
}

}  // namespace brindlow
