/*
 * Turns the recognised words of one text line into pieces of text, each with its box, mean
 * confidence and word readings. Both entry points run the same loop and differ only in the gap
 * that starts a new piece. Each word first gets its text from its glyphs, then joins the current
 * piece with or without a space, and the finished piece text is tidied last. No state is kept
 * between calls, and words and glyphs must come left to right because gaps are measured from the
 * one before.
 */
#include "recognition/line_split.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <cmath>

namespace {

// The code point whose UTF-8 sequence starts at byte `i` of `s`; a byte
// that starts no valid sequence is taken as it is.
char32_t codePointAt(const std::string& s, size_t i, size_t* length = nullptr) {
  utf8proc_int32_t cp = 0;
  utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()) + i,
                                        static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
  // An invalid byte counts as one byte long, so a caller stepping by the length still moves on.
  if (length) *length = n > 0 ? static_cast<size_t>(n) : 1;
  return n > 0 ? static_cast<char32_t>(cp) : static_cast<unsigned char>(s[i]);
}

char32_t firstCodePoint(const std::string& s) { return s.empty() ? 0 : codePointAt(s, 0); }

char32_t lastCodePoint(const std::string& s) {
  if (s.empty()) return 0;
  // Steps back over continuation bytes (10xxxxxx) to the byte that starts the last sequence.
  size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80) --i;
  return codePointAt(s, i);
}

bool isIdeograph(char32_t c) {
  return (c >= 0x3400 && c <= 0x4dbf) || (c >= 0x4e00 && c <= 0x9fff) ||
         (c >= 0xf900 && c <= 0xfaff);
}

// CJK punctuation and full-width forms: never a space beside them.
bool isCjkPunctuation(char32_t c) {
  return (c >= 0x3000 && c <= 0x303f) || (c >= 0xff00 && c <= 0xffef);
}

// Ideographs, CJK punctuation and full-width forms: written without spaces.
bool isCjk(char32_t c) { return isIdeograph(c) || isCjkPunctuation(c); }

bool isLatinOrDigit(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Both bounds matter: strchr would find the terminating zero for c == 0, the code point given for
// empty text, and it narrows its argument to char, so U+4E28 would match "(" (0x28).
bool isOneOf(char32_t c, const char* signs) {
  return c > 0 && c < 0x80 && std::strchr(signs, static_cast<int>(c)) != nullptr;
}

// ASCII signs that may start what follows a space ("用 (可选)", "# 在") or
// end what comes before one ("进行. 大多数"). Quotes are left out: the same
// sign opens and closes.
bool opensText(char32_t c) { return isOneOf(c, "([{<#^$@~"); }
bool closesText(char32_t c) { return isOneOf(c, ")]}>.,;:!?%#"); }

void appendUtf8(std::string& out, char32_t c) {
  utf8proc_uint8_t bytes[4];
  utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
  out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
}

std::vector<char32_t> codePoints(const std::string& text) {
  std::vector<char32_t> out;
  for (size_t i = 0, length = 0; i < text.size(); i += length) {
    out.push_back(codePointAt(text, i, &length));
  }
  return out;
}

// The full-width form of a sign, or 0 for one that tidyCjkText leaves alone; callers use the 0 as
// "no".
char32_t fullWidth(char32_t c) {
  switch (c) {
    case ':': return 0xff1a;
    case ';': return 0xff1b;
    case ',': return 0xff0c;
    default: return 0;
  }
}

bool isOperator(const std::string& glyph) {
  static const char* const kOperators[] = {"-", "+", "=", "/", "<", ">", "~", "|",
                                           "&", "*", "\u2013", "\u2014", "\u00d7"};
  return std::any_of(std::begin(kOperators), std::end(kOperators),
                     [&](const char* op) { return glyph == op; });
}

// The first box is copied whole, so the default values of a new piece's box never enter the
// minimum and maximum.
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

// A space belongs between the two glyphs: an ideograph and a Latin letter or
// digit, or an ideograph and a sign that opens text after it or closes text
// before it, with a wide blank between them in the image.
bool scriptGap(const Glyph& before, const Glyph& after, int lineHeight) {
  const char32_t a = lastCodePoint(before.text), b = firstCodePoint(after.text);
  const bool change = (isIdeograph(a) && (isLatinOrDigit(b) || opensText(b))) ||
                      ((isLatinOrDigit(a) || closesText(a)) && isIdeograph(b));
  // At line height 30 the limit is 6 pixels: a blank of 8 gives a space, one of 4 does not. An
  // unmeasured blank (-1) never passes.
  return change && after.blankBefore > kScriptGap * lineHeight;
}

}  // namespace

// Full-width punctuation counts too, so a Latin line with one full-width comma is true here.
bool hasCjk(const std::string& text) {
  const std::vector<char32_t> points = codePoints(text);
  return std::any_of(points.begin(), points.end(), isCjk);
}

std::string tidyCjkText(const std::string& text) {
  if (!hasCjk(text)) return text;
  const std::vector<char32_t> in = codePoints(text);
  std::vector<char32_t> out;
  for (size_t i = 0; i < in.size(); ++i) {
    const char32_t c = in[i];
    // Han, space, ASCII sign: the full-width sign, and no space after it.
    if (c == ' ' && !out.empty() && isCjk(out.back()) && !isCjkPunctuation(out.back()) &&
        i + 1 < in.size() && fullWidth(in[i + 1])) {
      // "项 : 值" becomes "项：值": the space is replaced by the full-width sign, then the ASCII sign
      // and the space after it are skipped.
      out.push_back(fullWidth(in[i + 1]));
      i += 1;
      if (i + 1 < in.size() && in[i + 1] == ' ') i += 1;
      continue;
    }
    // The Chinese model reads a plus sign before digits as ten: "十884",
    // "十 884".
    if (c == 0x5341 && (out.empty() || !isCjk(out.back()))) {
      // Looks past one optional space for the digit. Setting i to digit - 1 lets the loop go on at
      // the digit, so "十 884" gives "+884". After a CJK character, as in "二十8", the ten stays.
      const size_t digit = i + 1 < in.size() && in[i + 1] == ' ' ? i + 2 : i + 1;
      if (digit < in.size() && in[digit] >= '0' && in[digit] <= '9') {
        out.push_back('+');
        i = digit - 1;
        continue;
      }
    }
    // Drops a space between two CJK characters when at least one is punctuation; between two
    // ideographs it is kept.
    if (c == ' ' && !out.empty() && i + 1 < in.size() && isCjk(out.back()) && isCjk(in[i + 1]) &&
        (isCjkPunctuation(out.back()) || isCjkPunctuation(in[i + 1]))) {
      continue;
    }
    out.push_back(c);
  }
  std::string result;
  for (char32_t c : out) appendUtf8(result, c);
  return result;
}

// Makes both quotes of a pair straight when one is straight and the other curly: “a" becomes "a".
// Pairs are taken in order from the left, so an odd quote at the end stays as it is, and so does a
// pair that is curly on both sides. Without a straight quote there is nothing to mend.
std::string matchQuotes(const std::string& text) {
  if (text.find('"') == std::string::npos) return text;
  std::vector<char32_t> points = codePoints(text);
  const auto isQuote = [](char32_t c) { return c == '"' || c == 0x201c || c == 0x201d; };
  for (size_t i = 0; i < points.size(); ++i) {
    if (!isQuote(points[i])) continue;
    size_t j = i + 1;
    while (j < points.size() && !isQuote(points[j])) ++j;
    if (j == points.size()) break;
    if (points[i] == 0x201c && points[j] == '"') points[i] = '"';
    if (points[i] == '"' && points[j] == 0x201d) points[j] = '"';
    // Continues after the closing quote, so that it is not taken as the opener of the next pair.
    i = j;
  }
  std::string result;
  for (char32_t c : points) appendUtf8(result, c);
  return result;
}

std::string wordText(const Word& word, int lineHeight) {
  std::string text;
  const Glyph* previous = nullptr;
  for (const Glyph& glyph : word.glyphs) {
    if (glyph.text.empty()) continue;
    // The operator gap is taken from the glyph boxes, scriptGap from the measured blank. At line
    // height 30 an operator needs more than 10.5 pixels. CJK neighbours are left to scriptGap.
    if (previous && (isOperator(previous->text) || isOperator(glyph.text)) &&
        !isCjk(lastCodePoint(previous->text)) && !isCjk(firstCodePoint(glyph.text)) &&
        glyph.box.left - previous->box.right > kOperatorGap * lineHeight) {
      text += ' ';
    } else if (previous && scriptGap(*previous, glyph, lineHeight)) {
      text += ' ';
    }
    text += glyph.text;
    previous = &glyph;
  }
  return text;
}

namespace {

// The first and last glyph with text, or null.
const Glyph* firstGlyph(const Word& word) {
  for (const Glyph& glyph : word.glyphs) {
    if (!glyph.text.empty()) return &glyph;
  }
  return nullptr;
}

const Glyph* lastGlyph(const Word& word) {
  for (auto it = word.glyphs.rbegin(); it != word.glyphs.rend(); ++it) {
    if (!it->text.empty()) return &*it;
  }
  return nullptr;
}

// A blank seen by the recogniser is enough; otherwise the glyphs that meet at the word boundary
// decide, as inside a word.
bool spaceBetween(const Word& before, const Word& after, int lineHeight) {
  if (after.spaceBefore) return true;
  const Glyph* a = lastGlyph(before);
  const Glyph* b = firstGlyph(after);
  return a && b && scriptGap(*a, *b, lineHeight);
}

// Builds the pieces in one pass. The running sum and count belong to the last piece, and its mean
// is written when the next piece starts or the words end. A piece is only opened for a word with
// text, so the count is never zero at the division.
std::vector<LinePiece> splitAtGaps(const std::vector<Word>& words, int lineHeight,
                                   double pieceGap) {
  std::vector<LinePiece> pieces;
  float confidenceSum = 0;
  int count = 0;
  const Word* previous = nullptr;
  for (const Word& word : words) {
    const std::string text = wordText(word, lineHeight);
    // Skipped before previous is updated, so the next gap is measured from the last word that has
    // text.
    if (text.empty()) continue;
    const bool split = !previous || word.box.left - previous->box.right > pieceGap * lineHeight;
    if (split) {
      if (!pieces.empty()) pieces.back().confidence = confidenceSum / count;
      pieces.emplace_back();
      confidenceSum = 0;
      count = 0;
    }
    LinePiece& piece = pieces.back();
    // A piece that already has text implies that previous is set.
    if (!piece.text.empty() && spaceBetween(*previous, word, lineHeight)) piece.text += ' ';
    piece.text += text;
    // The word keeps its text as wordText gave it; the tidying below changes only the piece's
    // text.
    piece.words.push_back({text, word.confidence});
    growBox(piece.box, word.box, count == 0);
    confidenceSum += word.confidence;
    ++count;
    previous = &word;
  }
  if (!pieces.empty()) pieces.back().confidence = confidenceSum / count;
  // Tidied only once the words are joined, because the spaces and quote pairs concerned can lie
  // across word boundaries.
  for (LinePiece& piece : pieces) piece.text = matchQuotes(tidyCjkText(piece.text));
  return pieces;
}

}  // namespace

std::vector<LinePiece> splitLine(const std::vector<Word>& words, int lineHeight) {
  return splitAtGaps(words, lineHeight, kPieceGap);
}

LinePiece joinedLine(const std::vector<Word>& words, int lineHeight) {
  // With a positive line height no gap exceeds an infinite limit, so there is at most one piece.
  std::vector<LinePiece> pieces = splitAtGaps(words, lineHeight, HUGE_VAL);
  return pieces.empty() ? LinePiece{} : std::move(pieces.front());
}
