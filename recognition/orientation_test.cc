#include "recognition/orientation.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>

namespace brindlow {
namespace {

const PageTurn kTurns[] = {PageTurn::none, PageTurn::quarter, PageTurn::half, PageTurn::threeQuarters};

TEST(Orientation, APixelLandsWhereTheTurnedImageHasIt) {
  // Each pixel of a 5 x 3 image marked alone: turned(), which the pages are
  // read through, puts it where turnedPoint says its centre goes, and
  // unturned brings that back.
  const int width = 5, height = 3;
  for (PageTurn turn : kTurns) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        cv::Mat image = cv::Mat::zeros(height, width, CV_8UC1);
        image.at<uchar>(y, x) = 255;
        const cv::Mat out = turned(image, turn);
        const bool sideways = turn == PageTurn::quarter || turn == PageTurn::threeQuarters;
        ASSERT_EQ(out.cols, sideways ? height : width);
        ASSERT_EQ(out.rows, sideways ? width : height);
        cv::Point found;
        cv::minMaxLoc(out, nullptr, nullptr, nullptr, &found);
        const cv::Point2f centre(x + 0.5f, y + 0.5f);
        const cv::Point2f moved = turnedPoint(centre, turn, width, height);
        EXPECT_EQ(static_cast<int>(std::floor(moved.x)), found.x)
            << "turn " << static_cast<int>(turn) << " pixel " << x << "," << y;
        EXPECT_EQ(static_cast<int>(std::floor(moved.y)), found.y)
            << "turn " << static_cast<int>(turn) << " pixel " << x << "," << y;
        const cv::Point2f back = unturned(moved, turn, width, height);
        EXPECT_FLOAT_EQ(back.x, centre.x) << "turn " << static_cast<int>(turn);
        EXPECT_FLOAT_EQ(back.y, centre.y) << "turn " << static_cast<int>(turn);
      }
    }
  }
}

TEST(Orientation, CornersOfTheImageAreCornersOfTheTurnedOne) {
  // A box's corners (not pixel centres) on the edges of a 40 x 10 image: a
  // quarter turn clockwise sends the top-left corner to the top-right of
  // the 10 x 40 image.
  struct Case {
    PageTurn turn;
    cv::Point2f from, to;
  };
  const Case cases[] = {
      {PageTurn::quarter, {0, 0}, {10, 0}},       {PageTurn::quarter, {40, 10}, {0, 40}},
      {PageTurn::half, {0, 0}, {40, 10}},         {PageTurn::half, {40, 0}, {0, 10}},
      {PageTurn::threeQuarters, {0, 0}, {0, 40}}, {PageTurn::threeQuarters, {40, 10}, {10, 0}},
      {PageTurn::none, {3, 4}, {3, 4}},
  };
  for (const Case& c : cases) {
    const cv::Point2f to = turnedPoint(c.from, c.turn, 40, 10);
    EXPECT_FLOAT_EQ(to.x, c.to.x) << static_cast<int>(c.turn);
    EXPECT_FLOAT_EQ(to.y, c.to.y) << static_cast<int>(c.turn);
    const cv::Point2f back = unturned(to, c.turn, 40, 10);
    EXPECT_FLOAT_EQ(back.x, c.from.x) << static_cast<int>(c.turn);
    EXPECT_FLOAT_EQ(back.y, c.from.y) << static_cast<int>(c.turn);
  }
}

}  // namespace
}  // namespace brindlow
