#include "recognition/gutter.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <utility>
#include <vector>

namespace brindlow {
namespace {

TEST(Gutter, InkColumnsAreThoseThatDifferFromTheStripsBackground) {
  // A light strip with two dark marks and a faint one; then the same dark
  // on light in reverse (light text on a dark strip).
  cv::Mat strip(10, 12, CV_8UC3, cv::Scalar(240, 240, 240));
  strip(cv::Rect(2, 3, 2, 4)).setTo(cv::Scalar(20, 20, 20));
  strip(cv::Rect(7, 0, 1, 1)).setTo(cv::Scalar(0, 0, 0));
  strip(cv::Rect(10, 0, 1, 10)).setTo(cv::Scalar(200, 200, 200));  // 40 levels off: no ink
  const std::vector<bool> want = {false, false, true, true, false, false, false, true, false, false, false, false};
  EXPECT_EQ(inkColumns(strip), want);
  cv::Mat dark;
  cv::cvtColor(cv::Scalar::all(255) - strip, dark, cv::COLOR_BGR2GRAY);
  EXPECT_EQ(inkColumns(dark), want);
  EXPECT_TRUE(inkColumns(cv::Mat()).empty());
}

TEST(Gutter, BlankRunsLieBetweenInkAndAreWideEnough) {
  struct Case {
    std::vector<bool> inked;
    int least;
    std::vector<std::pair<int, int>> runs;
  };
  const bool o = false, X = true;
  const Case cases[] = {
      // The margins before the first ink and after the last are no gutters.
      {{o, o, X, o, o, o, X, X, o, X, o, o}, 2, {{3, 6}}},
      {{o, o, X, o, o, o, X, X, o, X, o, o}, 1, {{3, 6}, {8, 9}}},
      {{o, o, X, o, o, o, X, X, o, X, o, o}, 4, {}},
      {{o, o, o}, 1, {}},
      {{}, 1, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(blankRuns(c.inked, c.least), c.runs);
}

TEST(Gutter, APartOfAQuadRunsAlongIt) {
  // A line rising to the right: 100 px long, its top edge from (10, 20) to
  // (110, 10), 20 px high.
  TextQuad quad;
  quad.corners = {cv::Point2f(10, 20), cv::Point2f(110, 10), cv::Point2f(110, 30), cv::Point2f(10, 40)};
  EXPECT_DOUBLE_EQ(shareAlong(quad, 35), 0.25);
  EXPECT_DOUBLE_EQ(shareAlong(quad, 0), 0);
  EXPECT_DOUBLE_EQ(shareAlong(quad, 200), 1);
  const TextQuad part = quadPart(quad, 0.25, 0.5);
  const std::vector<cv::Point2f> want = {{35, 17.5f}, {60, 15}, {60, 35}, {35, 37.5f}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_FLOAT_EQ(part.corners[i].x, want[i].x) << i;
    EXPECT_FLOAT_EQ(part.corners[i].y, want[i].y) << i;
  }
}

}  // namespace
}  // namespace brindlow
