// Measures of the ink in a grey image: how dark its marks are and where the
// blanks between them lie.
#ifndef BRINDLOW_RECOGNITION_IMAGE_INK_H_
#define BRINDLOW_RECOGNITION_IMAGE_INK_H_

#include <leptonica/allheaders.h>

#include "recognition/layout/box.h"

namespace brindlow {

// Grey levels between a mark and its background; below it is noise or
// anti-aliasing.
constexpr int kInkContrast = 48;

// Row `y` of an 8-bit image, for GET_DATA_BYTE and SET_DATA_BYTE.
inline l_uint8* rowOf(Pix* grey, l_int32 y) {
  return reinterpret_cast<l_uint8*>(pixGetData(grey) + static_cast<size_t>(y) * pixGetWpl(grey));
}

// The darkest grey level in the box, clipped to the image; 255 when that
// leaves nothing.
int darkestLevel(Pix* grey, PixelBox box);

// The longest run of adjacent columns of the box, clipped to the image, with
// no ink (a pixel darker than inkBelow) in any of its rows; 0 when the box
// has no rows.
int widestBlankRun(Pix* grey, PixelBox box, int inkBelow);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_IMAGE_INK_H_
