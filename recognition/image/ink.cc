/*
 * Scans the pixels of a box in an 8-bit grey image for its darkest level or its widest gap without
 * ink. Both measures clip the box first, so the loops stay inside the image.
 */
#include "recognition/image/ink.h"

#include <algorithm>

namespace brindlow {
namespace {

// Right and bottom are exclusive. A box outside the image comes back inverted, which the callers'
// loops treat as empty.
PixelBox clipped(Pix* grey, PixelBox span) {
  span.left = std::max(0, span.left);
  span.top = std::max(0, span.top);
  span.right = std::min(span.right, static_cast<int>(pixGetWidth(grey)));
  span.bottom = std::min(span.bottom, static_cast<int>(pixGetHeight(grey)));
  return span;
}

}  // namespace

int darkestLevel(Pix* grey, PixelBox span) {
  span = clipped(grey, span);
  int darkest = 255;
  for (int y = span.top; y < span.bottom; ++y) {
    const l_uint8* row = rowOf(grey, y);
    for (int x = span.left; x < span.right; ++x) darkest = std::min<int>(darkest, GET_DATA_BYTE(row, x));
  }
  return darkest;
}

int widestBlankRun(Pix* grey, PixelBox span, int inkBelow) {
  span = clipped(grey, span);
  // Without rows every column would count as blank.
  if (span.top >= span.bottom) return 0;
  int widest = 0, run = 0;
  for (int x = span.left; x < span.right; ++x) {
    bool blank = true;
    for (int y = span.top; y < span.bottom && blank; ++y) {
      blank = GET_DATA_BYTE(rowOf(grey, y), x) >= inkBelow;
    }
    run = blank ? run + 1 : 0;
    widest = std::max(widest, run);
  }
  return widest;
}

}  // namespace brindlow
