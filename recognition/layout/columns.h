// Columns of text side by side: a page printed in two or three columns is
// read one column after the other, not across the gutter between them.
#ifndef BRINDLOW_RECOGNITION_LAYOUT_COLUMNS_H_
#define BRINDLOW_RECOGNITION_LAYOUT_COLUMNS_H_

#include <cstddef>
#include <optional>
#include <vector>

#include "recognition/layout/page.h"

namespace brindlow {

// The settings of the split; the defaults are those the tool reads with.
struct ColumnRule {
  // Each column holds at least this many lines, and at least half of them
  // this long (a share of the image's width): a column of running text, not
  // a row of labels and their values, a receipt's prices or a menu. The
  // lines are the boxes found, or the rows they make up where the line
  // finder parted a justified line at its spaces (see sameRow).
  int leastLines = 4;
  double longLine = 0.2;
  // Boxes whose vertical middles lie within this share of the taller one's
  // height are pieces of one row.
  double sameRow = 0.5;
  // At most this share of the page's lines may run across a gutter that
  // they have blank page at (see partedAt).
  double crossedShare = 0.25;
  // The columns stand beside each other over at least this share of the
  // shorter one's height.
  double sideBySide = 0.5;
};

// The observations in the blocks they are read in, in order: where every
// line lies on one side or the other of a gutter that none of them crosses,
// and both sides are columns of running text beside each other, the left
// side is read first (each side split again the same way); otherwise one
// block of them all, in the order given. Each block keeps the order given.
std::vector<std::vector<TextObservation>> columnBlocks(std::vector<TextObservation> lines,
                                                       const ColumnRule& rule = ColumnRule());

// A run of blank page from the top of the lines to their bottom, from
// `left` to `right` (shares of the image's width, as the boxes are).
struct Gutter {
  double left = 0;
  double right = 0;
};

// Where a line's ink lies beside a gutter: wholly on one side, or on both
// (a line the line finder joined across it).
enum class GutterSide { left, right, across };

// The lines read in columns at a gutter the line finder's boxes hide: each
// line `across` it (sides[k] for lines[k]) parted into its two halves, the
// left one ending at the gutter's left edge and the right one starting at
// its right edge, both with the line's reading, and every other box cut
// back to the gutter's edge on its side where it reaches into it. Nothing
// when columnBlocks keeps the lines as given more than one block already,
// when more than `rule.crossedShare` of them are across, or when it would
// keep the parted lines one block.
std::optional<std::vector<TextObservation>> partedAt(const std::vector<TextObservation>& lines,
                                                     const std::vector<GutterSide>& sides, const Gutter& gutter,
                                                     const ColumnRule& rule = ColumnRule());

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_LAYOUT_COLUMNS_H_
