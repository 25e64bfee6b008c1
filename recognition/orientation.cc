#include "recognition/orientation.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "recognition/neural/direction.h"

namespace brindlow {
namespace {

// A line runs across the page when its box is at least kLineAspect times as
// long as it is high; one as much taller than wide runs up or down.
constexpr double kLineAspect = 1.5;
// The lines the classifier is asked about: the longest few.
constexpr size_t kAskedLines = 7;
// A page is upside down when its asked lines are, on average, at least this
// sure of it: reading an upright page upside down loses all of it.
constexpr float kSureUpsideDown = 0.7f;

double edge(const cv::Point2f& a, const cv::Point2f& b) { return cv::norm(a - b); }
double widthOf(const TextQuad& quad) { return std::max(edge(quad.corners[0], quad.corners[1]), edge(quad.corners[2], quad.corners[3])); }
double heightOf(const TextQuad& quad) { return std::max(edge(quad.corners[0], quad.corners[3]), edge(quad.corners[1], quad.corners[2])); }

// The mean upside-down probability of the longest lines of `quads` running
// `across` (or up and down), their strips turned clockwise by `turn` first.
float meanUpsideDown(NeuralModels& models, const cv::Mat& bgr, std::vector<const TextQuad*> lines,
                     PageTurn turn) {
  std::sort(lines.begin(), lines.end(), [](const TextQuad* a, const TextQuad* b) {
    return std::max(widthOf(*a), heightOf(*a)) > std::max(widthOf(*b), heightOf(*b));
  });
  if (lines.size() > kAskedLines) lines.resize(kAskedLines);
  double sum = 0;
  for (const TextQuad* quad : lines) sum += upsideDownProbability(models, turned(cropQuad(bgr, *quad), turn));
  return lines.empty() ? 0.0f : static_cast<float>(sum / lines.size());
}

}  // namespace

PageTurn pageTurn(NeuralModels& models, const cv::Mat& bgr, const std::vector<TextQuad>& quads) {
  std::vector<const TextQuad*> across, upright;
  for (const TextQuad& quad : quads) {
    const double width = widthOf(quad), height = heightOf(quad);
    if (width >= kLineAspect * height) across.push_back(&quad);
    if (height >= kLineAspect * width) upright.push_back(&quad);
  }
  if (upright.size() > across.size()) {
    // A strip of a line running down the page reads upright once turned a
    // quarter anticlockwise; one running up, a quarter clockwise.
    const float down = meanUpsideDown(models, bgr, upright, PageTurn::threeQuarters);
    const float up = meanUpsideDown(models, bgr, upright, PageTurn::quarter);
    return down <= up ? PageTurn::threeQuarters : PageTurn::quarter;
  }
  if (across.empty()) return PageTurn::none;
  return meanUpsideDown(models, bgr, across, PageTurn::none) >= kSureUpsideDown ? PageTurn::half
                                                                               : PageTurn::none;
}

cv::Mat turned(const cv::Mat& image, PageTurn turn) {
  if (turn == PageTurn::none || image.empty()) return image;
  cv::Mat out;
  cv::rotate(image, out,
             turn == PageTurn::quarter ? cv::ROTATE_90_CLOCKWISE
             : turn == PageTurn::half  ? cv::ROTATE_180
                                       : cv::ROTATE_90_COUNTERCLOCKWISE);
  return out;
}

cv::Point2f turnedPoint(const cv::Point2f& point, PageTurn turn, int width, int height) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  switch (turn) {
    case PageTurn::none:
      return point;
    case PageTurn::quarter:
      return {h - point.y, point.x};
    case PageTurn::half:
      return {w - point.x, h - point.y};
    case PageTurn::threeQuarters:
      return {point.y, w - point.x};
  }
  return point;
}

cv::Point2f unturned(const cv::Point2f& point, PageTurn turn, int width, int height) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  switch (turn) {
    case PageTurn::none:
      return point;
    case PageTurn::quarter:  // (x, y) of the original went to (h - y, x)
      return {point.y, h - point.x};
    case PageTurn::half:
      return {w - point.x, h - point.y};
    case PageTurn::threeQuarters:  // (x, y) went to (y, w - x)
      return {w - point.y, point.x};
  }
  return point;
}

}  // namespace brindlow
