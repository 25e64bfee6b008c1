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
  } catch (const cv::Exception&) {
    return {};
  }
  if (output.dims != 3 || output.size[2] != static_cast<int>(models.characters.size())) return {};
  return decodeCtc(output.ptr<float>(), output.size[1], output.size[2], models.characters);
}

NeuralReading decodeCtc(const float* probabilities, int steps, int classes,
                        const std::vector<std::string>& characters) {
  NeuralReading reading;
  const int space = classes - 1;
  double sum = 0;
  int count = 0;
  int previous = 0;
  bool spaceSeen = false;
  char32_t last = 0;
  for (int t = 0; t < steps; ++t) {
    const float* row = probabilities + static_cast<size_t>(t) * classes;
    const int best = static_cast<int>(std::max_element(row, row + classes) - row);
    if (best == 0 || best == space) {
      if (row[space] >= kSpaceProbability && count > 0) spaceSeen = true;
      previous = best;
      continue;
    }
    if (best == previous) continue;
    previous = best;
    if (best >= static_cast<int>(characters.size())) continue;
    const std::string& character = characters[best];
    const char32_t first = firstCodePoint(character);
    if (spaceSeen && !(isCjk(last) && isCjk(first))) reading.text += ' ';
    spaceSeen = false;
    reading.text += character;
    last = lastCodePoint(character);
    sum += row[best];
    ++count;
  }
  if (count > 0) reading.confidence = static_cast<float>(sum / count);
  return reading;
}

}  // namespace brindlow
