// From the recogniser's observations to one page of text: order, filter,
// join and average. No platform code here.
#ifndef BRINDLOW_RECOGNITION_PAGE_TEXT_H_
#define BRINDLOW_RECOGNITION_PAGE_TEXT_H_

#include <vector>

#include "recognition/page.h"

// Lines below this confidence are dropped with asLines (compared as float).
constexpr float kLineConfidenceFloor = 0.4f;

// Sorts the observations into reading order, keeps the best candidate of
// each (with asLines only those at or above the floor), joins the kept
// strings with " " (with asLines "\n") and averages their confidences in
// 32-bit floats. No kept line gives text "" and confidence 0. Reads asLines.
PageResult assemblePage(std::vector<TextObservation> observations);

#endif  // BRINDLOW_RECOGNITION_PAGE_TEXT_H_
