/*
 * Builds text pieces from a line's words, starting a new piece where the horizontal gap is wide
 * enough. Both entry points share splitAtGaps and differ only in the gap they pass. Brackets are
 * mended on the words before any gap is measured, while CJK tidying and quote matching wait until
 * a piece's text is complete.
 */
#include "recognition/layout/split.h"

#include <algorithm>
#include <cmath>

#include "recognition/layout/mend.h"

namespace brindlow {
namespace {

void growBox(PixelBox& box, const PixelBox& other, bool first) {
  if (first) {
    box = other;
    return;
  }
  box.left = std::min(box.left, other.left);
  box.top = std::min(box.top, other.top);
  box.right = std::max(box.right, other.right);
  box.bottom = std::max(box.bottom, other.bottom);
}

bool spaceBetween(const Word& before, const Word& after, int lineHeight) {
  if (after.spaceBefore) return true;
  const Glyph* a = lastGlyph(before);
  const Glyph* b = firstGlyph(after);
  return a && b && scriptGap(*a, *b, lineHeight);
}

// The words are taken by value because the mending works on the list in place; the caller's words
// stay as they were.
std::vector<LinePiece> splitAtGaps(std::vector<Word> words, int lineHeight, double pieceGap) {
  mendFullWidthBrackets(words, lineHeight);
  std::vector<LinePiece> pieces;
  float confidenceSum = 0;
  int count = 0;
  const Word* previous = nullptr;
  for (const Word& word : words) {
    const std::string text = wordText(word, lineHeight);
    if (text.empty()) continue;
    // The gap runs from the last word that had text, since empty words are skipped without
    // becoming previous. With a pieceGap of 2 and a line height of 20, a gap of 40 still joins and
    // 41 splits.
    const bool split = !previous || word.box.left - previous->box.right > pieceGap * lineHeight;
    if (split) {
      // The finished piece gets its plain mean per word before the sums restart; the last piece
      // gets its own after the loop. A piece has at least one word, so count is not zero.
      if (!pieces.empty()) pieces.back().confidence = confidenceSum / count;
      pieces.emplace_back();
      confidenceSum = 0;
      count = 0;
    }
    LinePiece& piece = pieces.back();
    if (!piece.text.empty() && spaceBetween(*previous, word, lineHeight)) piece.text += ' ';
    piece.text += text;
    piece.words.push_back({text, word.confidence});
    growBox(piece.box, word.box, count == 0);
    confidenceSum += word.confidence;
    ++count;
    previous = &word;
  }
  if (!pieces.empty()) pieces.back().confidence = confidenceSum / count;
  for (LinePiece& piece : pieces) piece.text = matchQuotes(tidyCjkText(piece.text));
  return pieces;
}

}  // namespace

std::vector<LinePiece> splitLine(const std::vector<Word>& words, int lineHeight) {
  return splitAtGaps(words, lineHeight, kPieceGap);
}

LinePiece joinedLine(const std::vector<Word>& words, int lineHeight) {
  // With an infinite threshold no gap splits a line of positive height, so only the first word
  // with text opens a piece and the front one holds the whole line.
  std::vector<LinePiece> pieces = splitAtGaps(words, lineHeight, HUGE_VAL);
  return pieces.empty() ? LinePiece{} : std::move(pieces.front());
}

}  // namespace brindlow
