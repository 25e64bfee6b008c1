// Lines the line finder joined across the gutter between two columns (their
// words run up to it on both sides): the page's ink shows the gutter, a run
// of blank page through every line, and such a line is parted there into
// the halves each column holds.
#ifndef BRINDLOW_RECOGNITION_GUTTER_H_
#define BRINDLOW_RECOGNITION_GUTTER_H_

#include <opencv2/core.hpp>

#include <utility>
#include <vector>

#include "recognition/neural/detect.h"

namespace brindlow {

// A pixel is ink when it differs from its strip's median grey by more than
// this many levels.
constexpr int kGutterInk = 60;

// Which columns of `strip` (BGR or grey, cut straight along a line) hold
// ink; none when it is empty or of another kind.
std::vector<bool> inkColumns(const cv::Mat& strip);

// The runs of columns without ink between the first inked one and the last,
// [first, last) each, at least `least` wide, from left to right.
std::vector<std::pair<int, int>> blankRuns(const std::vector<bool>& inked, int least);

// The share of the way along the top edge of `quad` (corner 0 to corner 1,
// left to right) at which it reaches `x`, from 0 to 1.
double shareAlong(const TextQuad& quad, double x);

// The part of `quad` from `from` to `to` of the way along it (0 to 1), its
// corners in the same order.
TextQuad quadPart(const TextQuad& quad, double from, double to);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_GUTTER_H_
