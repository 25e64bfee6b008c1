// Telling read text from text the engine invents on marks that are not
// text: rules and borders read as "|", specks as "." or "_", the texture of
// a photo beside a subtitle read as "SS" or "°G4". No platform code here.
#ifndef BRINDLOW_RECOGNITION_LAYOUT_INVENTED_H_
#define BRINDLOW_RECOGNITION_LAYOUT_INVENTED_H_

#include <string>
#include <vector>

#include "recognition/layout/box.h"
#include "recognition/layout/split.h"

namespace brindlow {

// A piece outside every block of text that layout analysis found is kept
// only from this confidence up.
constexpr float kOutsideTextFloor = 0.6f;

// True when the text holds no letter, digit or ideograph (spaces, signs and
// punctuation only; an empty text too).
bool onlySigns(const std::string& text);

// Drops the pieces that are invented: pieces of nothing but signs other than a lone "-" (tables print one for an
// empty cell), and, when `textBlocks` is not empty, pieces below
// kOutsideTextFloor whose centre lies outside every one of them. The pieces'
// boxes are on the image scaled by `scale`, the blocks' on the unscaled one.
// Words of signs inside a piece are kept, however doubtful: code and prose
// begin with "/*", "#" or "(" read at confidences below 0.3.
void dropInventedPieces(std::vector<LinePiece>& pieces, const std::vector<PixelBox>& textBlocks,
                        double scale);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_LAYOUT_INVENTED_H_
