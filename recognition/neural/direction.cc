/*
 * Cuts a strip into pieces of the classifier's own proportions, asks the classifier about each in
 * turn and averages the answers. A strip no longer than one piece goes to it whole. A piece that
 * fails counts as 0.5, which pulls the average towards undecided rather than ending the page; only
 * running out of memory is thrown on.
 */
#include "recognition/neural/direction.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace brindlow {
namespace {

constexpr int kHeight = kClassifierHeight;
constexpr int kWidth = kClassifierWidth;

// The classifier's belief for `part`, scaled to the classifier's height and
// at most its width; 0.5 when it could not run.
float beliefOf(NeuralModels& models, const cv::Mat& part) {
  const int width = std::clamp(static_cast<int>(std::ceil(static_cast<double>(kHeight) * part.cols / part.rows)), 1, kWidth);
  cv::Mat scaled;
  cv::resize(part, scaled, cv::Size(width, kHeight));
  cv::Mat input(kHeight, kWidth, CV_32FC3, cv::Scalar::all(0));
  // Bytes 0 to 255 become -1 to 1, so the unfilled right part, left at 0, reads as mid grey.
  scaled.convertTo(input(cv::Rect(0, 0, width, kHeight)), CV_32FC3, 1 / 127.5, -1);
  const cv::Mat blob = cv::dnn::blobFromImage(input, 1.0, cv::Size(), cv::Scalar(), false, false);
  try {
    models.classifier.setInput(blob);
    const cv::Mat output = models.classifier.forward();
    if (output.total() != 2) return 0.5f;
    return output.ptr<float>()[1];
  } catch (const cv::Exception& e) {
    if (isOutOfMemory(e)) throw;  // the page's error, as for a line's reading
    return 0.5f;
  }
}

}  // namespace

float upsideDownProbability(NeuralModels& models, const cv::Mat& strip) {
  if (strip.empty() || models.classifier.empty()) return 0.5f;
  const int piece = std::max(1, static_cast<int>(std::lround(static_cast<double>(kWidth) * strip.rows / kHeight)));
  if (strip.cols <= piece) return beliefOf(models, strip);
  // At least 2 here, so count - 1 below is not zero: 1000 columns in pieces of 400 give 3,
  // starting at 0, 300 and 600.
  const int count = std::min((strip.cols + piece - 1) / piece, kMostPieces);
  double sum = 0;
  for (int i = 0; i < count; ++i) {
    const int x = static_cast<int>(std::lround(static_cast<double>(strip.cols - piece) * i / (count - 1)));
    sum += beliefOf(models, strip(cv::Rect(x, 0, piece, strip.rows)));
  }
  return static_cast<float>(sum / count);
}

}  // namespace brindlow
