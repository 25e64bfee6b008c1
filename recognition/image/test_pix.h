// Small grey images drawn by hand, for the unit tests of this folder.
#ifndef BRINDLOW_RECOGNITION_IMAGE_TEST_PIX_H_
#define BRINDLOW_RECOGNITION_IMAGE_TEST_PIX_H_

#include <leptonica/allheaders.h>

#include "recognition/image/decode.h"

namespace brindlow {
namespace test {

// A w x h 8-bit image of one grey level.
inline PixPtr greyImage(int w, int h, int level) {
  PixPtr pix(pixCreate(w, h, 8));
  pixSetAllArbitrary(pix.get(), level);
  return pix;
}

// Paints the w x h rectangle at x, y (inside the image) with `level`.
inline void fill(Pix* pix, int x, int y, int w, int h, int level) {
  for (int yy = y; yy < y + h; ++yy) {
    for (int xx = x; xx < x + w; ++xx) pixSetPixel(pix, xx, yy, level);
  }
}

}  // namespace test
}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_IMAGE_TEST_PIX_H_
