// Which way up a line is: the direction classifier's belief that a
// straightened strip of text is upside down.
#ifndef BRINDLOW_RECOGNITION_NEURAL_DIRECTION_H_
#define BRINDLOW_RECOGNITION_NEURAL_DIRECTION_H_

#include <opencv2/core.hpp>

#include "recognition/neural/models.h"

namespace brindlow {

// The pieces of a long strip the classifier looks at.
constexpr int kMostPieces = 3;

// The probability, 0 to 1, that the 8-bit BGR strip holds text turned by
// 180 degrees; 0.5 when the classifier could not run. The classifier sees
// the strip at its own proportions: a strip longer than the classifier's
// input at its height is cut into pieces of that length (at most
// kMostPieces, spread evenly from end to end, overlapping where there are
// fewer than it needs), and their beliefs are averaged. Squeezed whole
// into the input, the lines of upright pages of 12-15 px text looked
// upside down to it.
float upsideDownProbability(NeuralModels& models, const cv::Mat& strip);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_DIRECTION_H_
