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

// Ideographs read this surely, two or more in a row, are text even in a
// doubtful piece outside the blocks of text: on a poster, "冰点 标准" at 0.96
// beside a button's icon read as "| Oke ©" at 0.2 and below. What the engine
// invents on texture is not that sure, and seldom ideographs.
constexpr float kSureIdeographs = 0.9f;

// Drops the pieces that are invented: pieces of nothing but signs other than a lone "-" (tables print one for an
// empty cell), and, when `textBlocks` is not empty, pieces below
// kOutsideTextFloor whose centre lies outside every one of them, but for
// their runs of kSureIdeographs words of ideographs only. The pieces'
// boxes are on the image scaled by `scale`, the blocks' on the unscaled one.
// Words of signs inside a piece are kept, however doubtful: code and prose
// begin with "/*", "#" or "(" read at confidences below 0.3.
void dropInventedPieces(std::vector<LinePiece>& pieces, const std::vector<PixelBox>& textBlocks,
                        double scale);

// A piece whose box lies this much (as a share of its own area) inside the
// box of a surer piece is a second reading of marks that piece already
// reads: the texture above a subtitle read as "\\ wea ," on top of it.
constexpr double kOverlapShare = 0.8;

// Drops the pieces that lie kOverlapShare inside a surer piece.
void dropOverlappedPieces(std::vector<LinePiece>& pieces);

// An image holds one line when its tallest piece spans this share of its
// height (a subtitle strip, a crop of one word or line). Beside that line,
// a piece less than kSmallBesideLine of its height is the background read
// as text (a subtitle's video frame gives "fy" at its edge).
constexpr double kLineImageShare = 0.6;
constexpr double kSmallBesideLine = 0.5;

// Below this confidence a word of signs only at either end of a piece that
// holds Chinese, in an image holding one line, is an edge of the background
// read as "|" or "-<".
constexpr float kEdgeSignBelow = 0.6f;

// In an image `imageHeight` tall that holds one line (see kLineImageShare),
// drops the pieces small beside the line and the doubtful words of signs at
// the ends of pieces that hold Chinese. Other images are left as they are.
void keepTheLine(std::vector<LinePiece>& pieces, int imageHeight);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_LAYOUT_INVENTED_H_
