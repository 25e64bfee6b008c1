// Image preparation for the recogniser over Leptonica: one grey image with
// dark text on a light background everywhere, small text scaled up.
#ifndef BRINDLOW_RECOGNITION_PREPARE_H_
#define BRINDLOW_RECOGNITION_PREPARE_H_

#include "recognition/image/decode.h"

namespace brindlow {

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

// True when a decoded image (1, 8 or 32 bits) is a light page: a scan, a
// document, a screenshot of one, whose mean grey level is kPaperLevel or
// more. A photo, a poster or a video frame is darker on the whole.
constexpr int kPaperLevel = 200;
bool isPaper(Pix* decoded);

// Median height in pixels of the dark marks (glyphs and their parts) of an
// 8-bit image with dark text; 0 when there are none.
int medianMarkHeight(Pix* grey);

// Median height of the marks of an 8-bit image that may hold one line (a
// crop of a word, a subtitle strip), not yet prepared: marks up to nine
// tenths of its height count, where medianMarkHeight takes only those up to
// a third (on a page, taller marks are frames and pictures), and text light
// on dark counts as well as dark on light; 0 when there are none.
int lineMarkHeight(Pix* grey);

// The factor that brings marks of median height `markHeight` to
// `targetHeight`, from 1 (never shrinks) up to `maxScale`, and kept within
// kMaxScaledPixels and (by boundedScale) the engine's limits for a width x
// height image.
double upscaleFactor(int markHeight, int targetHeight, double maxScale, int width, int height);

// A decoded image grey, text dark on light, the background evened out, at
// its own size. Null on failure.
PixPtr prepareGrey(Pix* decoded);

// The factor upscaleFactor gives for the marks of a prepared grey image, as
// they are once the rules are out (the marks measured before that, for
// removeRules, may differ where text touches a rule).
double readingScale(Pix* grey);

// The image scaled by `scale` (returned as it is at 1 or below); null on
// failure.
PixPtr scaledForReading(PixPtr grey, double scale);


}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_PREPARE_H_
