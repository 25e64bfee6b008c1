// Image preparation for the recogniser over Leptonica: one grey image with
// dark text on a light background everywhere, small text scaled up.
#ifndef BRINDLOW_RECOGNITION_PREPARE_H_
#define BRINDLOW_RECOGNITION_PREPARE_H_

#include "recognition/decode.h"
#include "recognition/image_limits.h"
#include "recognition/page.h"

// Grey levels between a mark and its background; below it is noise or
// anti-aliasing.
constexpr int kInkContrast = 48;

// The grey (8 bits per pixel) form of a decoded image (1, 8 or 32 bits).
// Null on failure.
PixPtr toGrey(Pix* pix);

// Turns light-on-dark text dark-on-light, in place: the image is cut into
// horizontal bands of one background level (a title bar, a coloured header,
// a dark-mode page), and each band whose text is lighter than its
// background is inverted; a band lit on one side only (a shadow's edge)
// is left as it is. Takes an 8-bit image.
void darkenTextOnLight(Pix* grey);

// Light grey text on a light page (placeholders, disabled items, captions)
// made dark, in place: the image is cut into strips of rows with marks, and
// in a strip whose darkest ink is lighter than the level background evening
// takes for ink, the grey levels from that ink to white are stretched to
// black to white. Strips with dark ink are left as they are. Takes an 8-bit
// image with dark text.
void deepenLightInk(Pix* grey);

// Median height in pixels of the dark marks (glyphs and their parts) of an
// 8-bit image with dark text; 0 when there are none.
int medianMarkHeight(Pix* grey);

// Largest image, in pixels, that upscaling makes: recognition time grows
// with the pixel count, and a large screenshot is worth less than that.
constexpr long long kMaxScaledPixels = 24LL * 1000 * 1000;

// The factor that brings marks of median height `markHeight` to
// `targetHeight`, from 1 (never shrinks) up to `maxScale`, and kept within
// kEngineMaxSide and kMaxScaledPixels for a width x height image.
double upscaleFactor(int markHeight, int targetHeight, double maxScale, int width, int height);

// The recogniser's input for a decoded image: grey, text dark on light, the
// background evened out, scaled by upscaleFactor. Null on failure.
PixPtr prepareImage(Pix* decoded);

// The darkest grey level in the box, clipped to the image; 255 when that
// leaves nothing.
int darkestLevel(Pix* grey, PixelBox box);

// The longest run of adjacent columns of the box, clipped to the image, with
// no ink (a pixel darker than inkBelow) in any of its rows; 0 when the box
// has no rows.
int widestBlankRun(Pix* grey, PixelBox box, int inkBelow);

#endif  // BRINDLOW_RECOGNITION_PREPARE_H_
