// Columns of text side by side: a page printed in two or three columns is
// read one column after the other, not across the gutter between them.
#ifndef BRINDLOW_RECOGNITION_LAYOUT_COLUMNS_H_
#define BRINDLOW_RECOGNITION_LAYOUT_COLUMNS_H_

#include <vector>

#include "recognition/layout/page.h"

namespace brindlow {

// The settings of the split; the defaults are those the tool reads with.
struct ColumnRule {
  // Each column holds at least this many lines, and at least half of them
  // this long (a share of the image's width): a column of running text, not
  // a row of labels and their values, a receipt's prices or a menu.
  int leastLines = 4;
  double longLine = 0.2;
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

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_LAYOUT_COLUMNS_H_
