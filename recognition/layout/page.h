// The values the reading order and the page text work on: what the
// recogniser reports for one region of text, and what one image comes down
// to.
#ifndef BRINDLOW_RECOGNITION_LAYOUT_PAGE_H_
#define BRINDLOW_RECOGNITION_LAYOUT_PAGE_H_

#include <optional>
#include <string>

#include "recognition/layout/box.h"

namespace brindlow {

// One image's text in reading order and the mean confidence of its lines.
struct PageResult {
  std::string text;  // UTF-8, possibly empty
  float conf = 0;    // 0 when no line was kept
};

// The recogniser's best reading of a region.
struct Candidate {
  std::string string;  // UTF-8
  float confidence = 0;  // 0 to 1
};

// One region of recognised text, the unit the reading order sorts.
struct TextObservation {
  Rect boundingBox;
  std::optional<Candidate> topCandidate;  // absent when nothing was read
};

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_LAYOUT_PAGE_H_
