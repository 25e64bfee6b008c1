/*
 * Reduces a strip to grey, then to two levels, lets its edge rows decide which level is
 * background, and gathers inked columns and height in one pass.
 */
#include "recognition/strip_ink.h"

#include <opencv2/imgproc.hpp>

namespace brindlow {

StripInk stripInk(const cv::Mat& strip) {
  StripInk ink;
  // `columns` stays empty here, rather than holding one false a column.
  if (strip.empty() || strip.depth() != CV_8U || (strip.channels() != 1 && strip.channels() != 3)) return ink;
  cv::Mat grey;
  if (strip.channels() == 3) {
    cv::cvtColor(strip, grey, cv::COLOR_BGR2GRAY);
  } else {
    grey = strip;
  }
  cv::Mat light;
  cv::threshold(grey, light, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  // The background is what most of the top and bottom rows are.
  long lightEdge = 0;
  for (int x = 0; x < light.cols; ++x) {
    lightEdge += (light.at<uchar>(0, x) != 0) + (light.at<uchar>(light.rows - 1, x) != 0);
  }
  // The two rows hold 2 * cols pixels together, so an even split counts as light.
  const bool lightBackground = 2 * lightEdge >= 2L * light.cols;
  ink.columns.assign(light.cols, false);
  int top = -1, bottom = -1;
  for (int y = 0; y < light.rows; ++y) {
    const uchar* row = light.ptr<uchar>(y);
    int inked = 0;
    for (int x = 0; x < light.cols; ++x) {
      if ((row[x] != 0) != lightBackground) {
        ink.columns[x] = true;
        ++inked;
      }
    }
    // At 100 columns a row needs two inked pixels to count; a lone speck has still marked its
    // column above.
    if (inked > 0 && inked * kInkRowShare >= light.cols) {
      if (top < 0) top = y;
      bottom = y;
    }
  }
  if (top >= 0) ink.height = bottom - top + 1;
  return ink;
}

}  // namespace brindlow
