// Rule lines of tables and forms taken out of a prepared image before it is
// read: the engine reads a vertical rule beside a figure as "|" or "1"
// ("$138.553|") and a horizontal one as a row of dashes or nothing at all.
#ifndef BRINDLOW_RECOGNITION_IMAGE_RULES_H_
#define BRINDLOW_RECOGNITION_IMAGE_RULES_H_

#include "recognition/image/decode.h"

namespace brindlow {

// A dark run counts as a horizontal rule from kHorizontalRule median mark
// heights long, a vertical one from kVerticalRule: longer than any stroke of
// the text around it, even of a heading twice its size. A vertical run that
// joins a horizontal rule (the side of a cell's frame) counts from
// kJoinedVerticalRule: left alone, it would be read as "|" once the frame's
// top and bottom are gone.
constexpr double kHorizontalRule = 8;
constexpr double kVerticalRule = 5;
constexpr double kJoinedVerticalRule = 2.5;

// Paints the rule lines of an 8-bit image with dark text white, in place:
// straight runs of dark pixels as long as above, and at most a third of
// `markHeight` thick (a bold stem or a bar of a big letter is thicker).
// `onPaper` (see isPaper) says the image was a light page as decoded: there
// light grey rules are rules too. Nothing is done when markHeight is 0.
void removeRules(Pix* grey, int markHeight, bool onPaper);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_IMAGE_RULES_H_
