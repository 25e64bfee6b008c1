// The values the reading order and the page text work on: what the
// recogniser reports for one region of text, and what one image comes down
// to.
#ifndef BRINDLOW_RECOGNITION_LAYOUT_PAGE_H_
#define BRINDLOW_RECOGNITION_LAYOUT_PAGE_H_

#include <optional>
#include <string>
#include <vector>

#include "recognition/layout/box.h"

namespace brindlow {

// One kept line of a page: its text, its confidence and where it is.
struct PageLine {
  std::string text;  // UTF-8
  float conf = 0;
  PixelBox box;      // in whole pixels of the image as stored
};

// One image's text in reading order and the mean confidence of its lines.
struct PageResult {
  std::string text;  // UTF-8, possibly empty
  float conf = 0;    // 0 when no line was kept
  // The kept lines in reading order: `text` is their texts joined with the
  // mode's separator, `conf` the mean of their confidences.
  std::vector<PageLine> lines;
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
  // The region in whole pixels of the image as stored (top-left origin,
  // right and bottom exclusive), whatever image the recogniser was handed.
  PixelBox pixels;
};

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_LAYOUT_PAGE_H_
