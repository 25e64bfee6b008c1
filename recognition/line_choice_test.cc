// The strip Tesseract is handed: dark text on a light ground whatever the
// line's own colours, between its reading heights, framed in its ground;
// and what the lines read so far make of the page.
#include "recognition/line_choice.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace brindlow {
namespace {

TEST(PageGuess, ChineseFromItsFirstLineWhileAtLeastHalfItsLinesAre) {
  struct Case {
    const char* page;
    PageScript script;  // lines, chinese
    PageGuess guess;
  };
  const Case cases[] = {
      {"nothing read yet", {0, 0}, PageGuess::latin},
      {"a first line of English", {1, 0}, PageGuess::latin},
      {"a first line of Chinese", {1, 1}, PageGuess::chinese},
      {"Chinese in fewer than half its lines", {5, 2}, PageGuess::latin},
      {"Chinese in half", {4, 2}, PageGuess::chinese},
  };
  for (const Case& c : cases) EXPECT_EQ(pageGuess(c.script), c.guess) << c.page;
}

TEST(TesseractStrip, TextComesDarkOnItsGroundWhateverItsColours) {
  struct Case {
    int ground, ink;
    bool inverted;
  };
  const Case cases[] = {
      {255, 0, false},   // black on white
      {30, 230, true},   // a dark interface's light text
      {140, 255, true},  // white on a mid-grey button
      {140, 20, false},  // black on the same grey
      {200, 120, false}, // grey on light grey
  };
  for (const Case& c : cases) {
    cv::Mat strip(24, 120, CV_8UC3, cv::Scalar::all(c.ground));
    cv::putText(strip, "Level 3", cv::Point(4, 18), cv::FONT_HERSHEY_SIMPLEX, 0.6, cv::Scalar::all(c.ink), 2);
    const cv::Mat grey = tesseractStrip(strip);
    ASSERT_EQ(grey.type(), CV_8UC1);
    EXPECT_GE(grey.rows, kTesseractHeight);
    const int ground = c.inverted ? 255 - c.ground : c.ground;
    const int ink = c.inverted ? 255 - c.ink : c.ink;
    EXPECT_EQ(grey.at<uchar>(0, 0), ground) << "ground " << c.ground << ", ink " << c.ink;
    // The text is the darkest of the strip (its upscaling may overshoot a
    // little).
    EXPECT_LT(ink, ground);
    double darkest = 0;
    cv::minMaxLoc(grey, &darkest);
    EXPECT_NEAR(darkest, ink, 30) << "ground " << c.ground << ", ink " << c.ink;
  }
}

TEST(TesseractStrip, ShortStripsComeUpAndTallOnesDownToTheReadingHeights) {
  struct Case {
    int height, width;
    int text;  // the text's height in the framed strip
  };
  const Case cases[] = {
      {20, 100, kTesseractHeight},    // raised
      {40, 200, 40},                  // as it is
      {48, 240, 48},                  // as it is
      {150, 750, kTesseractTallest},  // a line of a 48-megapixel photo, lowered
  };
  for (const Case& c : cases) {
    const cv::Mat strip(c.height, c.width, CV_8UC3, cv::Scalar::all(255));
    const cv::Mat grey = tesseractStrip(strip);
    const int border = std::max(4, c.text / 4);
    EXPECT_EQ(grey.rows, c.text + 2 * border) << c.height;
    EXPECT_EQ(grey.cols, c.text * c.width / c.height + 2 * border) << c.height;
  }
}

}  // namespace
}  // namespace brindlow
