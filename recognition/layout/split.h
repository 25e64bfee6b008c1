// From the words of one text line to the pieces of text that are read as
// separate lines: items far apart on one row (a sidebar entry and the
// content beside it, a label and its value) come apart.
#ifndef BRINDLOW_RECOGNITION_LAYOUT_SPLIT_H_
#define BRINDLOW_RECOGNITION_LAYOUT_SPLIT_H_

#include <string>
#include <vector>

#include "recognition/layout/box.h"
#include "recognition/layout/words.h"

namespace brindlow {

// A word as it stands in a piece's text.
struct WordReading {
  std::string text;  // UTF-8
  float confidence = 0;  // 0 to 1
};

// A run of words read as one line.
struct LinePiece {
  std::string text;  // UTF-8
  PixelBox box;
  float confidence = 0;  // mean over its words
  std::vector<WordReading> words;  // left to right
};

// A gap between two words wider than this many line heights splits a line.
constexpr double kPieceGap = 1.5;

// Splits a line of words (left to right) at gaps wider than kPieceGap line
// heights. Words are joined with one space where the recogniser saw a blank
// or scriptGap puts one between the two glyphs, and with none elsewhere;
// each piece's text is tidied by tidyCjkText and matchQuotes. Empty words
// are left out; no words give no pieces.
std::vector<LinePiece> splitLine(const std::vector<Word>& words, int lineHeight);

// All the words of a line as one piece, joined and tidied as by splitLine;
// an empty piece when there are no words.
LinePiece joinedLine(const std::vector<Word>& words, int lineHeight);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_LAYOUT_SPLIT_H_
