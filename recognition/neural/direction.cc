#include "recognition/neural/direction.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace brindlow {
namespace {

constexpr int kHeight = kClassifierHeight;
constexpr int kWidth = kClassifierWidth;

}  // namespace

float upsideDownProbability(NeuralModels& models, const cv::Mat& strip) {
  if (strip.empty() || models.classifier.empty()) return 0.5f;
  const int width = std::clamp(static_cast<int>(std::ceil(static_cast<double>(kHeight) * strip.cols / strip.rows)), 1, kWidth);
  cv::Mat scaled;
  cv::resize(strip, scaled, cv::Size(width, kHeight));
  cv::Mat input(kHeight, kWidth, CV_32FC3, cv::Scalar::all(0));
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

}  // namespace brindlow
