#include "recognition/overlaps.h"

#include <algorithm>
#include <cmath>

namespace brindlow {
namespace {

// The box of a line whose edges run level and upright, or none.
bool levelBox(const TextQuad& quad, cv::Rect2f& box) {
  const auto& c = quad.corners;
  const float width = c[1].x - c[0].x, height = c[3].y - c[0].y;
  if (width <= 0 || height <= 0) return false;
  const bool level = std::abs(c[1].y - c[0].y) <= kLevelSlope * width &&
                     std::abs(c[2].y - c[3].y) <= kLevelSlope * width &&
                     std::abs(c[3].x - c[0].x) <= kLevelSlope * width &&
                     std::abs(c[2].x - c[1].x) <= kLevelSlope * width;
  if (!level) return false;
  const float left = std::min(c[0].x, c[3].x), right = std::max(c[1].x, c[2].x);
  const float top = std::min(c[0].y, c[1].y), bottom = std::max(c[2].y, c[3].y);
  box = cv::Rect2f(left, top, right - left, bottom - top);
  return true;
}

// True when `b` starts after `a` and the two are neighbours of one row
// whose boxes overlap.
bool overlappingNeighbours(const cv::Rect2f& a, const cv::Rect2f& b) {
  const float lower = std::min(a.height, b.height);
  if (std::max(a.height, b.height) > kRowHeights * lower) return false;
  const float across = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  if (across < kRowShare * lower) return false;
  const float overlap = a.x + a.width - b.x;
  return b.x > a.x && b.x + b.width > a.x + a.width && overlap > 0 &&
         overlap < kMostOverlap * std::min(a.width, b.width);
}

}  // namespace

void partOverlappingNeighbours(std::vector<TextQuad>& lines) {
  std::vector<cv::Rect2f> boxes(lines.size());
  std::vector<bool> level(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) level[i] = levelBox(lines[i], boxes[i]);
  // The parts are taken from the boxes as found, so that the order of the
  // pairs makes no difference.
  std::vector<float> rightEnd(lines.size()), leftEnd(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    leftEnd[i] = boxes[i].x;
    rightEnd[i] = boxes[i].x + boxes[i].width;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    for (size_t j = 0; j < lines.size(); ++j) {
      if (i == j || !level[i] || !level[j] || !overlappingNeighbours(boxes[i], boxes[j])) continue;
      const float middle = (boxes[i].x + boxes[i].width + boxes[j].x) / 2;
      rightEnd[i] = std::min(rightEnd[i], middle);
      leftEnd[j] = std::max(leftEnd[j], middle);
    }
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!level[i] || rightEnd[i] <= leftEnd[i]) continue;
    auto& c = lines[i].corners;
    c[0].x = std::max(c[0].x, leftEnd[i]);
    c[3].x = std::max(c[3].x, leftEnd[i]);
    c[1].x = std::min(c[1].x, rightEnd[i]);
    c[2].x = std::min(c[2].x, rightEnd[i]);
  }
}

}  // namespace brindlow
