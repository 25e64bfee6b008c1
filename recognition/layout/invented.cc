#include "recognition/layout/invented.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

#include "recognition/layout/mend.h"
#include "recognition/layout/script.h"

namespace brindlow {
namespace {

bool inside(int x, int y, const PixelBox& box) {
  return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
}

bool outsideAll(const PixelBox& box, const std::vector<PixelBox>& blocks, double scale) {
  const int x = static_cast<int>((box.left + box.right) / 2 / scale);
  const int y = static_cast<int>((box.top + box.bottom) / 2 / scale);
  return std::none_of(blocks.begin(), blocks.end(),
                      [x, y](const PixelBox& block) { return inside(x, y, block); });
}

int64_t area(const PixelBox& box) {
  return static_cast<int64_t>(std::max(0, box.right - box.left)) *
         std::max(0, box.bottom - box.top);
}

int64_t overlap(const PixelBox& a, const PixelBox& b) {
  return area({std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)});
}

int heightOf(const PixelBox& box) { return box.bottom - box.top; }

// The piece without its first or last word when that word is signs only and
// below kEdgeSignBelow; the words' texts stand in the piece's text as they
// are, so the word is cut from the text with the blanks beside it.
void trimEdgeSigns(LinePiece& piece) {
  auto doubtfulSigns = [](const WordReading& word) {
    return word.confidence < kEdgeSignBelow && onlySigns(word.text);
  };
  const size_t words = piece.words.size();
  while (piece.words.size() > 1 && doubtfulSigns(piece.words.front()) &&
         piece.text.compare(0, piece.words.front().text.size(), piece.words.front().text) == 0) {
    piece.text.erase(0, piece.words.front().text.size());
    piece.text.erase(0, piece.text.find_first_not_of(' '));
    piece.words.erase(piece.words.begin());
  }
  while (piece.words.size() > 1 && doubtfulSigns(piece.words.back())) {
    const std::string& last = piece.words.back().text;
    if (piece.text.size() < last.size() ||
        piece.text.compare(piece.text.size() - last.size(), last.size(), last) != 0) {
      break;
    }
    piece.text.erase(piece.text.size() - last.size());
    piece.text.erase(piece.text.find_last_not_of(' ') + 1);
    piece.words.pop_back();
  }
  if (piece.words.size() == words) return;
  // What starts the line now may be a mark no line starts with ("| ”空间"
  // without its "|").
  piece.text = tidyCjkText(piece.text);
  float sum = 0;
  for (const WordReading& word : piece.words) sum += word.confidence;
  piece.confidence = sum / static_cast<float>(piece.words.size());
}

// A word of ideographs only.
bool ideographsOnly(const std::string& text) {
  const std::vector<char32_t> points = codePoints(text);
  return !points.empty() && std::all_of(points.begin(), points.end(), isIdeograph);
}

// The piece cut down to its runs of two or more ideographs read from
// kSureIdeographs up (runs apart joined by a space), with those words'
// mean confidence; false, and the piece as it was, when it has none.
bool keepSureIdeographs(LinePiece& piece) {
  std::vector<WordReading> kept;
  std::string text;
  float sum = 0;
  size_t start = 0;
  while (start < piece.words.size()) {
    size_t end = start;
    size_t ideographs = 0;
    while (end < piece.words.size() && piece.words[end].confidence >= kSureIdeographs &&
           ideographsOnly(piece.words[end].text)) {
      ideographs += codePoints(piece.words[end].text).size();
      ++end;
    }
    if (ideographs >= 2) {
      if (!text.empty()) text += ' ';
      for (size_t i = start; i < end; ++i) {
        text += piece.words[i].text;
        sum += piece.words[i].confidence;
        kept.push_back(piece.words[i]);
      }
    }
    start = end == start ? start + 1 : end;
  }
  if (kept.empty()) return false;
  piece.text = std::move(text);
  piece.words = std::move(kept);
  piece.confidence = sum / static_cast<float>(piece.words.size());
  return true;
}

}  // namespace

bool onlySigns(const std::string& text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t size = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
  int32_t i = 0;
  while (i < size) {
    UChar32 cp = 0;
    U8_NEXT(bytes, i, size, cp);
    if (cp < 0) return false;  // not UTF-8: not ours to judge
    // Letters and numbers of any kind.
    if (U_GET_GC_MASK(cp) & (U_GC_L_MASK | U_GC_N_MASK)) return false;
  }
  return true;
}

void dropInventedPieces(std::vector<LinePiece>& pieces, const std::vector<PixelBox>& textBlocks,
                        double scale) {
  std::vector<LinePiece> kept;
  for (LinePiece& piece : pieces) {
    if (onlySigns(piece.text) && piece.text != "-") continue;
    if (!textBlocks.empty() && piece.confidence < kOutsideTextFloor &&
        outsideAll(piece.box, textBlocks, scale) && !keepSureIdeographs(piece)) {
      continue;
    }
    kept.push_back(std::move(piece));
  }
  pieces = std::move(kept);
}

void dropOverlappedPieces(std::vector<LinePiece>& pieces) {
  std::vector<bool> drop(pieces.size(), false);
  for (size_t i = 0; i < pieces.size(); ++i) {
    const int64_t own = area(pieces[i].box);
    if (own == 0) continue;
    for (size_t j = 0; j < pieces.size(); ++j) {
      if (i == j || drop[j] || pieces[j].confidence <= pieces[i].confidence) continue;
      if (overlap(pieces[i].box, pieces[j].box) >= kOverlapShare * own) {
        drop[i] = true;
        break;
      }
    }
  }
  std::vector<LinePiece> kept;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (!drop[i]) kept.push_back(std::move(pieces[i]));
  }
  pieces = std::move(kept);
}

void keepTheLine(std::vector<LinePiece>& pieces, int imageHeight) {
  int tallest = 0;
  for (const LinePiece& piece : pieces) tallest = std::max(tallest, heightOf(piece.box));
  if (imageHeight <= 0 || tallest < kLineImageShare * imageHeight) return;
  std::vector<LinePiece> kept;
  for (LinePiece& piece : pieces) {
    if (heightOf(piece.box) < kSmallBesideLine * tallest) continue;
    if (hasCjk(piece.text)) trimEdgeSigns(piece);
    kept.push_back(std::move(piece));
  }
  pieces = std::move(kept);
}

}  // namespace brindlow
