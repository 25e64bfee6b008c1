/*
 * Finds which pixel columns of a strip hold ink, lists the blank runs between them, and cuts a
 * quad at shares of its length. The functions keep no state; each works on its arguments alone.
 */
#include "recognition/gutter.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>

namespace brindlow {

std::vector<bool> inkColumns(const cv::Mat& strip) {
  if (strip.empty() || strip.depth() != CV_8U) return {};
  cv::Mat grey;
  if (strip.channels() == 3) {
    cv::cvtColor(strip, grey, cv::COLOR_BGR2GRAY);
  } else if (strip.channels() == 1) {
    grey = strip;
  } else {
    return {};
  }
  std::vector<uchar> values;
  values.reserve(grey.total());
  // Copied row by row because a strip cut from a larger image has gaps between its rows, and
  // because nth_element reorders what it is given.
  for (int y = 0; y < grey.rows; ++y) values.insert(values.end(), grey.ptr<uchar>(y), grey.ptr<uchar>(y) + grey.cols);
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  const int background = values[values.size() / 2];
  std::vector<bool> inked(grey.cols, false);
  for (int y = 0; y < grey.rows; ++y) {
    const uchar* row = grey.ptr<uchar>(y);
    for (int x = 0; x < grey.cols; ++x) {
      // The difference is absolute, so light text on dark counts too: on background 240, 179 is
      // ink and 180 is not.
      if (std::abs(row[x] - background) > kGutterInk) inked[x] = true;
    }
  }
  return inked;
}

std::vector<std::pair<int, int>> blankRuns(const std::vector<bool>& inked, int least) {
  std::vector<std::pair<int, int>> runs;
  int lastInk = -1;
  for (int x = 0; x < static_cast<int>(inked.size()); ++x) {
    if (!inked[x]) continue;
    // Ink at 2 and 6 gives [3, 6), 3 wide. The floor of 1 stops neighbouring inked columns from
    // yielding empty runs.
    if (lastInk >= 0 && x - (lastInk + 1) >= std::max(1, least)) runs.emplace_back(lastInk + 1, x);
    lastInk = x;
  }
  return runs;
}

double shareAlong(const TextQuad& quad, double x) {
  const double start = quad.corners[0].x, end = quad.corners[1].x;
  // Also keeps the division below from a zero width.
  if (end <= start) return 0;
  return std::clamp((x - start) / (end - start), 0.0, 1.0);
}

TextQuad quadPart(const TextQuad& quad, double from, double to) {
  const auto& c = quad.corners;
  auto at = [](const cv::Point2f& a, const cv::Point2f& b, double share) {
    return a + (b - a) * static_cast<float>(share);
  };
  TextQuad part = quad;
  // The bottom edge runs from corner 3 to corner 2, so both edges are cut at the same shares.
  part.corners = {at(c[0], c[1], from), at(c[0], c[1], to), at(c[3], c[2], to), at(c[3], c[2], from)};
  return part;
}

}  // namespace brindlow
