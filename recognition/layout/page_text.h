// From the recogniser's observations to one page of text: order, filter,
// join and average.
#ifndef BRINDLOW_RECOGNITION_LAYOUT_PAGE_TEXT_H_
#define BRINDLOW_RECOGNITION_LAYOUT_PAGE_TEXT_H_

#include <vector>

#include "recognition/layout/page.h"

namespace brindlow {

// Lines below this confidence are dropped with "--lines" (compared as float).
constexpr float kLineConfidenceFloor = 0.4f;

// Sorts the observations into reading order (the row band of `asLines`),
// keeps the best candidate of each (when `asLines`, only those at or above
// the floor) as the page's lines, with their pixel boxes, joins their
// strings with " " (when `asLines`, "\n") and averages their confidences in
// 32-bit floats. No kept line gives text "", confidence 0 and no lines.
PageResult assemblePage(std::vector<TextObservation> observations, bool asLines);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_LAYOUT_PAGE_TEXT_H_
