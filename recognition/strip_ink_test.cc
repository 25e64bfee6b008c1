// The ink of a line strip: its inked columns and its letters' height,
// whatever its colours, and a speck that stretches neither.
#include "recognition/strip_ink.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace brindlow {
namespace {

// A strip 100 x 30 of two blocks of ink, columns 10-29 and 50-69, rows 8 to
// 21, in `ink` on `ground`.
cv::Mat twoBlocks(int ground, int ink) {
  cv::Mat strip(30, 100, CV_8UC3, cv::Scalar::all(ground));
  cv::rectangle(strip, cv::Rect(10, 8, 20, 14), cv::Scalar::all(ink), cv::FILLED);
  cv::rectangle(strip, cv::Rect(50, 8, 20, 14), cv::Scalar::all(ink), cv::FILLED);
  return strip;
}

TEST(StripInk, InkedColumnsAndLettersHeightWhateverTheColours) {
  for (const auto& [ground, ink] : {std::pair{255, 0}, std::pair{30, 220}, std::pair{200, 150}}) {
    const StripInk found = stripInk(twoBlocks(ground, ink));
    ASSERT_EQ(found.columns.size(), 100u);
    for (int x = 0; x < 100; ++x) {
      EXPECT_EQ(found.columns[x], (x >= 10 && x < 30) || (x >= 50 && x < 70)) << ground << " on column " << x;
    }
    EXPECT_EQ(found.height, 14) << ground;
  }
}

TEST(StripInk, ASpeckInksItsColumnButStretchesNoHeight) {
  cv::Mat strip = twoBlocks(255, 0);
  strip.at<cv::Vec3b>(1, 40) = cv::Vec3b(0, 0, 0);
  const StripInk found = stripInk(strip);
  EXPECT_TRUE(found.columns[40]);
  EXPECT_EQ(found.height, 14);
}

TEST(StripInk, NoInkInABlankOrUnreadableStrip) {
  EXPECT_EQ(stripInk(cv::Mat()).height, 0);
  EXPECT_TRUE(stripInk(cv::Mat(10, 10, CV_32FC1, cv::Scalar(0))).columns.empty());
  const StripInk blank = stripInk(cv::Mat(10, 40, CV_8UC1, cv::Scalar(128)));
  EXPECT_EQ(blank.height, 0);
}

}  // namespace
}  // namespace brindlow
