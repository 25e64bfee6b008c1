#include "recognition/neural/read_line.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "recognition/layout/script.h"

namespace brindlow {

const int kRecognizerWidths[] = {160, 320, 480, 640, 800, 960, 1280, 1600, 1920, 2240, 2560, 3200};
const size_t kRecognizerWidthCount = sizeof(kRecognizerWidths) / sizeof(kRecognizerWidths[0]);

namespace {

// The width a strip takes at the recogniser's height.
int scaledWidth(int width, int height) {
  return std::max(1, static_cast<int>(std::ceil(static_cast<double>(kRecognizerHeight) * width / height)));
}

}  // namespace

int recognizerWidthFor(int width, int height) {
  const int wanted = scaledWidth(width, height);
  for (size_t i = 0; i < kRecognizerWidthCount; ++i) {
    if (kRecognizerWidths[i] >= wanted * kMostSqueeze) return kRecognizerWidths[i];
  }
  return kRecognizerWidths[kRecognizerWidthCount - 1];
}

NeuralReading readNeuralLine(NeuralModels& models, const cv::Mat& strip) {
  if (strip.empty()) return {};
  const int bucket = recognizerWidthFor(strip.cols, strip.rows);
  cv::dnn::Net* net = recognizerFor(models, bucket);
  if (!net) return {};
  // A strip a little wider than its bucket is squeezed into it: the
  // recogniser reads text a tenth narrower as well, and the next bucket
  // would cost a third more.
  const int width = std::min(bucket, scaledWidth(strip.cols, strip.rows));
  cv::Mat scaled;
  cv::resize(strip, scaled, cv::Size(width, kRecognizerHeight));
  // The recogniser takes BGR values from -1 to 1, and zeros past the line.
  cv::Mat input(kRecognizerHeight, bucket, CV_32FC3, cv::Scalar::all(0));
  scaled.convertTo(input(cv::Rect(0, 0, width, kRecognizerHeight)), CV_32FC3, 1 / 127.5, -1);
  const cv::Mat blob = cv::dnn::blobFromImage(input, 1.0, cv::Size(), cv::Scalar(), false, false);
  cv::Mat output;
  try {
    net->setInput(blob);
    output = net->forward();
  } catch (const cv::Exception& e) {
    // Memory that ran out is the page's error: the image is read again
    // alone, never given back with a line missing.
    if (isOutOfMemory(e)) throw;
    return {};
  }
  const int classes = static_cast<int>(models.characters.size());
  if (output.dims != 3 || output.size[2] != classes || models.scoreBias.size() != models.characters.size()) {
    return {};
  }
  std::vector<CtcStep> steps(static_cast<size_t>(output.size[1]));
  for (size_t t = 0; t < steps.size(); ++t) {
    steps[t] = stepOfScores(output.ptr<float>() + t * classes, models.scoreBias.data(), classes);
  }
  NeuralReading reading = decodeCtc(steps, models.characters);
  // A step stands for bucket / steps pixels of the input, whose first
  // `width` hold the strip scaled.
  const double pixels = static_cast<double>(bucket) / static_cast<double>(steps.size()) * strip.cols / width;
  for (float& centre : reading.centres) centre = static_cast<float>(centre * pixels);
  return reading;
}

CtcStep stepOfScores(const float* scores, const float* bias, int classes) {
  CtcStep step;
  float best = scores[0] + bias[0];
  for (int i = 1; i < classes; ++i) {
    const float score = scores[i] + bias[i];
    if (score > best) {
      best = score;
      step.best = i;
    }
  }
  // The softmax's sum, relative to the best: a class scoring more than
  // kNegligible below the best adds less than e^-30 to it, and is left out.
  constexpr float kNegligible = 30.0f;
  double sum = 0;
  for (int i = 0; i < classes; ++i) {
    const float below = scores[i] + bias[i] - best;
    if (below > -kNegligible) sum += std::exp(below);
  }
  step.probability = static_cast<float>(1.0 / sum);
  step.space = static_cast<float>(std::exp(scores[classes - 1] + bias[classes - 1] - best) / sum);
  return step;
}

NeuralReading decodeCtc(const std::vector<CtcStep>& steps, const std::vector<std::string>& characters) {
  NeuralReading reading;
  const int space = static_cast<int>(characters.size()) - 1;
  double sum = 0;
  int count = 0;
  int previous = 0;
  bool spaceSeen = false;
  char32_t last = 0;
  // The last character's run of steps starts at `runStart`; its centres
  // from `unplaced` on are set when the run ends.
  size_t runStart = 0;
  size_t unplaced = 0;
  auto endRun = [&](size_t end) {
    const float centre = 0.5f * static_cast<float>(runStart + end);
    for (; unplaced < reading.centres.size(); ++unplaced) reading.centres[unplaced] = centre;
  };
  for (size_t t = 0; t < steps.size(); ++t) {
    const CtcStep& step = steps[t];
    const int best = step.best;
    if (best != previous) endRun(t);
    if (best == 0 || best == space) {
      if (step.space >= kSpaceProbability && count > 0) spaceSeen = true;
      previous = best;
      continue;
    }
    if (best == previous) continue;
    previous = best;
    if (best < 0 || best >= space) continue;
    const std::string& character = characters[best];
    const char32_t first = firstCodePoint(character);
    if (spaceSeen && !(isCjk(last) && isCjk(first))) reading.text += ' ';
    spaceSeen = false;
    reading.text += character;
    runStart = t;
    for (char32_t c : codePoints(character)) {
      if (c == U' ') continue;
      reading.probabilities.push_back(step.probability);
      reading.centres.push_back(0);
    }
    last = lastCodePoint(character);
    sum += step.probability;
    ++count;
  }
  endRun(steps.size());
  if (count > 0) reading.confidence = static_cast<float>(sum / count);
  return reading;
}

}  // namespace brindlow
