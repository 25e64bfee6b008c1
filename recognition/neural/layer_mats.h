// What every layer of our own asks of the tensors OpenCV hands its forward
// pass: 32-bit floats stored in one run, since its kernels walk them as flat
// arrays. OpenCV's own blobs always are; a tensor that is not is a fault of
// the graph, reported as OpenCV reports its own.
#ifndef BRINDLOW_RECOGNITION_NEURAL_LAYER_MATS_H_
#define BRINDLOW_RECOGNITION_NEURAL_LAYER_MATS_H_

#include <opencv2/core.hpp>

#include <string>

namespace brindlow {

inline void requireContinuousFloats(const cv::Mat& tensor, const char* layer) {
  if (tensor.type() != CV_32F || !tensor.isContinuous()) {
    CV_Error(cv::Error::StsUnsupportedFormat, std::string(layer) + ": continuous floats only");
  }
}

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_LAYER_MATS_H_
