// The ink of one straightened line, as the spaces between its words are
// judged from it: which columns hold ink, and how high the letters stand.
#ifndef BRINDLOW_RECOGNITION_STRIP_INK_H_
#define BRINDLOW_RECOGNITION_STRIP_INK_H_

#include <opencv2/core.hpp>

#include <vector>

namespace brindlow {

struct StripInk {
  std::vector<bool> columns;  // one a column of the strip: true where it holds ink
  // From the highest row of ink to the lowest, counting only rows where at
  // least one column in kInkRowShare holds ink (a speck or the edge of the
  // next line's letters does not stretch it): about the font's size where
  // the line holds Chinese characters, its capitals' height where it holds
  // only Latin letters. 0 for a strip without ink.
  int height = 0;
};

constexpr int kInkRowShare = 50;

// The ink of an 8-bit BGR or grey strip: the pixels on the other side of
// Otsu's threshold from the one most of the strip's edge rows are on, so
// that light text on dark is found as dark text on light. Low contrast
// text in a photo is found where a fixed distance from the background grey
// would miss its ink, and read its letters' blanks as spaces.
StripInk stripInk(const cv::Mat& strip);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_STRIP_INK_H_
