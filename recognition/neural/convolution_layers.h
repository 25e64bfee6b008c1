// What the two convolution layers of our own (the depthwise one and the one
// on the matrix product) read alike from OpenCV: the zeros and steps of the
// node's attributes, and the NCHW output shape for an input's.
#ifndef BRINDLOW_RECOGNITION_NEURAL_CONVOLUTION_LAYERS_H_
#define BRINDLOW_RECOGNITION_NEURAL_CONVOLUTION_LAYERS_H_

#include <opencv2/dnn.hpp>

#include <string>

#include "recognition/neural/convolution_shape.h"
#include "recognition/neural/own_layer.h"
#include "recognition/neural/passes/own_operators.h"

namespace brindlow {

// The shape's zeros and steps from kPadY, kPadX, kStrideY and kStrideX.
inline void readStepsAndZeros(const cv::dnn::LayerParams& params, const char* layer, ConvolutionShape& shape) {
  shape.padY = params.get<int>(kPadY, 0);
  shape.padX = params.get<int>(kPadX, 0);
  shape.strideY = params.get<int>(kStrideY, 1);
  shape.strideX = params.get<int>(kStrideX, 1);
  if (shape.padY < 0 || shape.padX < 0 || shape.strideY < 1 || shape.strideX < 1) {
    CV_Error(cv::Error::StsBadArg, std::string(layer) + ": bad steps or padding");
  }
}

// batch x `outputs` x height x width for the one input of batch x the
// shape's channels x its height x its width.
inline void convolutionShapes(const ConvolutionShape& shape, int outputs, const Shapes& inputs, const char* layer,
                              Shapes& outputShapes) {
  if (inputs.size() != 1 || inputs[0].size() != 4 || inputs[0][1] != shape.channels) {
    CV_Error(cv::Error::StsBadSize, std::string(layer) + ": input of another shape");
  }
  int height = 0, width = 0;
  if (!shape.outputSizeFor(inputs[0][2], inputs[0][3], height, width)) {
    CV_Error(cv::Error::StsBadSize, std::string(layer) + ": input smaller than the kernel");
  }
  outputShapes.assign(1, cv::dnn::MatShape{inputs[0][0], outputs, height, width});
}

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_CONVOLUTION_LAYERS_H_
