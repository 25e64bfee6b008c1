// The values page recognition hands around: what the recogniser reports for
// one region of text, and what one image comes down to.
#ifndef BRINDLOW_RECOGNITION_PAGE_H_
#define BRINDLOW_RECOGNITION_PAGE_H_

#include <optional>
#include <string>

// One image's text in reading order and the mean confidence of its lines.
struct PageResult {
  std::string text;  // UTF-8, possibly empty
  float conf = 0;    // 0 when no line was kept
};

// A rectangle normalised to the image (0 to 1 on both axes), origin at the
// lower-left corner, y growing upwards.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// A box in pixels, origin at the top-left corner, right and bottom exclusive.
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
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

#endif  // BRINDLOW_RECOGNITION_PAGE_H_
