// Which way up a line is: the direction classifier's belief that a
// straightened strip of text is upside down.
#ifndef BRINDLOW_RECOGNITION_NEURAL_DIRECTION_H_
#define BRINDLOW_RECOGNITION_NEURAL_DIRECTION_H_

#include <opencv2/core.hpp>

#include "recognition/neural/models.h"

namespace brindlow {

// The probability, 0 to 1, that the 8-bit BGR strip holds text turned by
// 180 degrees; 0.5 when the classifier could not run.
float upsideDownProbability(NeuralModels& models, const cv::Mat& strip);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_DIRECTION_H_
