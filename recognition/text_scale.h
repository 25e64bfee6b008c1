// Lines found at the scale of their text. The line finder sees its input
// whole only when the input is small (kDetectorSide on its longer side), and
// finds text from about 8 to 64 of its pixels high best: small print on a 4K
// screenshot or a 300 dpi scan falls under that once the page is brought
// down to it, a poster's heading over it at full size. So the page is looked
// at on a ladder of scales, each twice the one before, from the whole-page
// view up: a finer look, cut into tiles, is taken only where the coarser
// ones left ink that no line of theirs explains, and each line is kept from
// the scale at which its height lies nearest the finder's best. A rung
// looks only for the letters the next one would not find as well (those
// too small for a sure line here, or run together here, are left to it
// where it looks), and a tile's neighbour only where a line found runs
// into it.
#ifndef BRINDLOW_RECOGNITION_TEXT_SCALE_H_
#define BRINDLOW_RECOGNITION_TEXT_SCALE_H_

#include <opencv2/core.hpp>

#include <vector>

#include "recognition/ink_marks.h"
#include "recognition/neural/detect.h"
#include "recognition/neural/models.h"
#include "recognition/orientation.h"

namespace brindlow {

// A line found, with the scale it was found at.
struct ScaledQuad {
  TextQuad quad;  // on the upright page, in its pixels
  double scale = 1;  // the finder's pixels per page pixel where it was found
};

// The line's height in the pixels of the scale it was found at.
double heightAtScale(const ScaledQuad& line);

// The settings of the search; the defaults are those the tool reads with.
struct ScaleLadder {
  // Tiles of a finer look: kDetectorSide square, of which a margin of this
  // many pixels all round only gives the finder context, so that a line
  // across a tile's edge is found once and whole.
  int tileMargin = 48;
  // A line's height at its scale that the finder finds best, and the least
  // at which its box, running across, is sure enough that no finer look is
  // needed there.
  double preferredHeight = 24;
  double leastSure = 20;
  // A sure line's box stands no more than this many times the height of
  // its tall letters seen at a finer scale (a line's box stands some 1.3
  // times them, two lines' about 2.5): a taller one is lines run together
  // (holdsOneRow).
  double mostRowHeights = 3;
  // Lines taller than this at a finer scale than the first belong to a
  // coarser look (where they are whole).
  double tallest = 64;
  // A line of a finer look that lies this much within a line already sure
  // at a coarser scale is a piece of that line's letters.
  double pieceShare = 0.2;
  // A tile is looked at when it holds marks of ink (`marks`: what counts as
  // one) outside the lines already sure that could be this many letters
  // too small for the last look, each as many letters as it is wider than
  // high.
  MarkRule marks;
  int leastLetters = 12;
  // The finest scale (twice the page's pixels: small crops of small print),
  // taken where the page at that scale holds no more pixels than this.
  double finest = 2;
  double mostEnlarged = 8e6;
  // The finder's pixels all the finer looks of one page may take: this many
  // a pixel of the page, within the two bounds. A look costs some 0.1 s a
  // million pixels.
  double budgetPerPixel = 3;
  double leastBudget = 2e6;
  double mostBudget = 16e6;
  // No scale is looked at where the whole page holds more pixels than this:
  // even its test for ink would cost too much.
  double mostPixels = 64e6;
};

// The marks of ink a rung of the ladder looks for (in its pixels): shorter
// than `tallest` (those the rung before saw tall enough for a sure line),
// and `sureHere`, the height from which a mark's line is sure at this rung.
struct MarkBand {
  double sureHere = 0;
  double tallest = 0;
};

// The tiles the next finer rung looks at: its tiles' cores (`columns` x
// `rows`, row by row, each `core` of its pixels), which of them it looks at,
// the unexplained marks it sees in each (when given), and its pixels per
// pixel of this rung.
struct FinerLook {
  double ratio = 2;
  cv::Size core;
  int columns = 0;
  int rows = 0;
  std::vector<char> looked;
  const std::vector<std::vector<InkMark>>* marks = nullptr;
};

// A mark here that the finer look sees as marks less than this share of
// its height there is lines or letters run together here: one line of
// letters stands about as tall there as here, two lines run together
// about half.
constexpr double kWholeMark = 0.75;

// The letters of a tile's unexplained marks that the look at its rung is
// to find: the marks of its band, but where the finer rung's looks see
// them (when `finer` is given) only those tall enough here for a sure line
// that the finer look does not see as smaller marks only (kWholeMark).
double lettersToFind(const std::vector<InkMark>& marks, const MarkBand& band, const FinerLook* finer);

// True when the finder's map of a tile (CV_32F, or CV_8U times 255) holds
// at least `least` pixels of sure text (kLineScore) in the margin of
// `margin` pixels on its right side (else its left), beside its core's
// rows: a line found there runs on into the tile beside.
bool textRunsPast(const cv::Mat& probability, int margin, bool right, int least);

// What the finer looks add to the whole-page view's lines, and which of
// those they leave.
struct ScaledLines {
  std::vector<bool> coarseKept;   // one a line of `coarse`
  std::vector<TextQuad> finer;    // on the upright page, in its pixels
};

// The lines of the page `pixels` (as PageImage holds it, its edges of colour
// `edge`) turned upright by `turn`, at the scales their text needs:
// `coarse` is what the whole-page view found, in upright page pixels, at
// `coarseScale` of the finder's pixels a page pixel.
ScaledLines linesAtTextScale(NeuralModels& models, const cv::Mat& pixels, PageTurn turn,
                             const cv::Scalar& edge, double coarseScale,
                             const std::vector<TextQuad>& coarse,
                             const ScaleLadder& ladder = ScaleLadder());

// Of lines found at several scales, those to keep: where two cover the same
// text, the one whose height at its scale lies nearer `preferredHeight`
// (on a log scale); no line of a finer scale than `coarsest` taller than
// `tallest` there, nor one lying within a sure line of a coarser scale (a
// piece of its letters); and no line that holds two of a finer scale, one
// above the other (it ran them together). Their places in `lines`, in order.
std::vector<size_t> keptAcrossScales(const std::vector<ScaledQuad>& lines, double coarsest,
                                         const ScaleLadder& ladder);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_TEXT_SCALE_H_
