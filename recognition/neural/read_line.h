// Reading one straightened line with the learned recogniser: the strip
// scaled to the recogniser's height, padded to a width bucket, and its
// per-step class probabilities decoded (CTC) into text.
#ifndef BRINDLOW_RECOGNITION_NEURAL_READ_LINE_H_
#define BRINDLOW_RECOGNITION_NEURAL_READ_LINE_H_

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "recognition/neural/models.h"

namespace brindlow {

struct NeuralReading {
  std::string text;     // UTF-8, no space at either end
  float confidence = 0;  // mean probability of the characters read, 0 for none
  // The probability of each character of `text` but its spaces.
  std::vector<float> probabilities;
  // Where each of those characters stands along the line: the middle of the
  // run of steps the recogniser read it in. decodeCtc gives it in steps
  // (the middle of step t is t + 0.5), readNeuralLine in the strip's pixels.
  std::vector<float> centres;
};

// The recogniser's input height, and the widths its nets are built for: a
// strip is padded to the narrowest bucket that holds it at that height
// squeezed by at most kMostSqueeze, and one wider than the widest is
// squeezed into that.
constexpr int kRecognizerHeight = 48;
constexpr double kMostSqueeze = 0.9;
extern const int kRecognizerWidths[];
extern const size_t kRecognizerWidthCount;

// The bucket a strip `width` x `height` is read in.
int recognizerWidthFor(int width, int height);

// Reads an 8-bit BGR strip holding one line, text running left to right.
// A failed run gives no text.
NeuralReading readNeuralLine(NeuralModels& models, const cv::Mat& strip);

// One step of the recogniser's output: its best class, that class's
// probability, and the space class's (the last class).
struct CtcStep {
  int best = 0;
  float probability = 0;
  float space = 0;
};

// The step of a row of `classes` scores as the recogniser's nets give them:
// the model's bias added and its softmax taken, for the two classes needed.
CtcStep stepOfScores(const float* scores, const float* bias, int classes);

// The CTC decoding of the steps: the best class of each, repeats merged,
// blanks (class 0) dropped. The space class (the last of `characters`)
// becomes one space between two characters when its probability reaches
// kSpaceProbability anywhere between them, unless both are CJK (Chinese has
// no word spaces).
constexpr float kSpaceProbability = 0.02f;
NeuralReading decodeCtc(const std::vector<CtcStep>& steps, const std::vector<std::string>& characters);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_READ_LINE_H_
