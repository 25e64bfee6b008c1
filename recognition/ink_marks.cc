/*
 * Finds letter-sized ink in a view of the page that the sure lines do not account for. Grey steps
 * become an ink mask, the sure lines wipe their boxes and margins from a copy of it, and the
 * connected parts left are filtered by size and returned as marks. Lines come in page pixels, so
 * their corners are scaled and shifted into the view first. A box too tall for the marks inside it
 * can be denied its ink.
 */
#include "recognition/ink_marks.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace brindlow {
namespace {

// The line's corners at `scale`, relative to `origin`.
std::vector<cv::Point> polygonAt(const TextQuad& line, double scale, const cv::Point& origin) {
  std::vector<cv::Point> polygon;
  for (const cv::Point2f& corner : line.corners) {
    // Rounded before the origin is taken off, so a corner lands on the same page pixel whichever
    // view it is drawn in.
    polygon.emplace_back(static_cast<int>(std::lround(corner.x * scale)) - origin.x,
                         static_cast<int>(std::lround(corner.y * scale)) - origin.y);
  }
  return polygon;
}

// The width of the margin around a sure line at `scale`: its height there.
int aroundOf(const TextQuad& line, double scale) {
  // Corners 0 to 3 and 1 to 2 are the box's two sides; measured along them, the height holds for a
  // tilted line too.
  const double height = std::max(cv::norm(line.corners[0] - line.corners[3]), cv::norm(line.corners[1] - line.corners[2]));
  return std::max(3, static_cast<int>(std::lround(height * scale)));
}

}  // namespace

cv::Rect explainedBounds(const TextQuad& sure, double scale) {
  const int around = aroundOf(sure, scale);
  const cv::Rect box = cv::boundingRect(polygonAt(sure, scale, cv::Point(0, 0)));
  // polylines draws a stroke of `around` across the outline: half of it lies outside.
  const int grow = around / 2 + 2;
  return cv::Rect(box.x - grow, box.y - grow, box.width + 2 * grow, box.height + 2 * grow);
}

bool holdsOneRow(const std::vector<cv::Rect>& marks, const cv::Rect& bounds, double mostRowHeights,
                 int leastLetter) {
  std::vector<int> heights;
  for (const cv::Rect& mark : marks) {
    const cv::Point centre(mark.x + mark.width / 2, mark.y + mark.height / 2);
    // The half is a whole number: a leastLetter of 5 lets heights from 2 up count.
    if (bounds.contains(centre) && mark.height >= leastLetter / 2) heights.push_back(mark.height);
  }
  if (heights.size() < 4) return true;
  // The upper quarter of the marks: capitals, ascenders, descenders and
  // whole words, where letters run together at a small scale.
  const size_t upper = heights.size() * 3 / 4;
  // With four marks this is index 3, the tallest; with eight, index 6, the second tallest.
  std::nth_element(heights.begin(), heights.begin() + upper, heights.end());
  return bounds.height <= mostRowHeights * heights[upper];
}

cv::Mat inkOf(const cv::Mat& grey, const MarkRule& rule) {
  cv::Mat steps;
  // The empty kernel means 3 x 3, so both sides of an edge are marked: a 10 x 20 block gives a
  // mark of 12 x 22.
  cv::morphologyEx(grey, steps, cv::MORPH_GRADIENT, cv::Mat());
  return steps >= rule.inkContrast;
}

std::vector<InkMark> unexplainedMarks(const cv::Mat& inkOfView, const cv::Rect& where, double scale,
                                      const std::vector<const TextQuad*>& sure, const MarkRule& rule) {
  cv::Mat ink = inkOfView.clone();
  const cv::Rect inView(0, 0, where.width, where.height);
  // The view's marks before any line's ink is taken out, found on first need.
  bool marksFound = false;
  std::vector<cv::Rect> before;
  for (const TextQuad* line : sure) {
    const std::vector<cv::Point> polygon = polygonAt(*line, scale, where.tl());
    const cv::Rect bounds = cv::boundingRect(polygon);
    if ((bounds & inView).empty()) continue;
    if (rule.mostRowHeights > 0) {
      if (!marksFound) {
        cv::Mat labels, stats, centres;
        const int count = cv::connectedComponentsWithStats(inkOfView, labels, stats, centres, 8, CV_32S);
        for (int i = 1; i < count; ++i) {
          before.emplace_back(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                              stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        }
        marksFound = true;
      }
      // Judged on the untouched ink, so the order of the sure lines cannot change the outcome.
      if (!holdsOneRow(before, bounds, rule.mostRowHeights, rule.leastLetter)) continue;
    }
    cv::fillConvexPoly(ink, polygon, cv::Scalar(0));
    cv::polylines(ink, std::vector<std::vector<cv::Point>>{polygon}, true, cv::Scalar(0), aroundOf(*line, scale));
  }
  std::vector<InkMark> marks;
  if (cv::countNonZero(ink) == 0) return marks;
  cv::Mat labels, stats, centres;
  const int count = cv::connectedComponentsWithStats(ink, labels, stats, centres, 8, CV_32S);
  // Label 0 is the background.
  for (int i = 1; i < count; ++i) {
    const int height = stats.at<int>(i, cv::CC_STAT_HEIGHT), width = stats.at<int>(i, cv::CC_STAT_WIDTH);
    // A 2 x 2 speck steps 4 x 4 and falls short of a leastLetter of 5.
    if (height < rule.leastLetter || width > rule.widestMark * height) continue;
    InkMark mark;
    mark.centre = cv::Point2f(static_cast<float>(where.x + stats.at<int>(i, cv::CC_STAT_LEFT) + width / 2.0),
                              static_cast<float>(where.y + stats.at<int>(i, cv::CC_STAT_TOP) + height / 2.0));
    mark.width = width;
    mark.height = height;
    // A word stepping 62 x 14 counts as about 4.4 letters, a narrow 12 x 22 mark as 1.
    mark.letters = std::max(1.0, static_cast<double>(width) / height);
    marks.push_back(mark);
  }
  return marks;
}

}  // namespace brindlow
