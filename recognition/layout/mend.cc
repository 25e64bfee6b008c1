#include "recognition/layout/mend.h"

#include <unicode/uchar.h>

#include <vector>

#include "recognition/layout/script.h"

namespace brindlow {
namespace {

char32_t fullWidth(char32_t c) {
  switch (c) {
    case ':': return 0xff1a;
    case ';': return 0xff1b;
    case ',': return 0xff0c;
    default: return 0;
  }
}

std::string utf8Of(const std::vector<char32_t>& points) {
  std::string result;
  for (char32_t c : points) appendUtf8(result, c);
  return result;
}

// 】」』》〉〕 and the full-width closing parenthesis.
bool closesCjkBracket(char32_t c) {
  return c == 0x3011 || c == 0x300d || c == 0x300f || c == 0x300b || c == 0x3009 ||
         c == 0x3015 || c == 0xff09;
}

// Marks that close what came before them, which Chinese typesetting never
// begins a line with, by their line-break class: closing brackets and
// quotes, full-width and small commas and stops, exclamation and question
// marks and the other nonstarters (〗 ］ ｝ ． ” 。 ！ 〜). ASCII signs are
// the words' business (words.cc), and the letters that may not start a line
// either (ー 々) are no marks.
bool neverStartsALine(char32_t c) {
  if (c < 0x80 || c > 0x10ffff) return false;
  const UChar32 point = static_cast<UChar32>(c);
  if (U_GET_GC_MASK(point) & U_GC_L_MASK) return false;
  switch (u_getIntPropertyValue(point, UCHAR_LINE_BREAK)) {
    case U_LB_CLOSE_PUNCTUATION:
    case U_LB_CLOSE_PARENTHESIS:
    case U_LB_EXCLAMATION:
    case U_LB_INFIX_NUMERIC:
    case U_LB_NONSTARTER:
      return true;
    case U_LB_QUOTATION:  // both ways: only a closing one (” ’ ›)
      return u_charType(point) == U_FINAL_PUNCTUATION;
    default:
      return false;
  }
}

// Where the text starts once the closing marks (and spaces) before its first
// ideograph are left out: those are the edge of a picture or a frame read
// as a mark ("”空间里面"). 0 when it does not start with such marks.
size_t afterLeadingCloses(const std::vector<char32_t>& in) {
  size_t i = 0;
  while (i < in.size() && (neverStartsALine(in[i]) || (i > 0 && in[i] == ' '))) ++i;
  if (i == 0 || i == in.size() || !isCjk(in[i]) || isCjkPunctuation(in[i])) return 0;
  return i;
}

}  // namespace

std::string tidyCjkText(const std::string& text) {
  if (!hasCjk(text)) return text;
  const std::vector<char32_t> in = codePoints(text);
  std::vector<char32_t> out;
  for (size_t i = afterLeadingCloses(in); i < in.size(); ++i) {
    const char32_t c = in[i];
    // Han (or a closing CJK bracket: "【品牌】 : 代"), space, ASCII sign: the
    // full-width sign, and no space after it.
    if (c == ' ' && !out.empty() && isCjk(out.back()) &&
        (!isCjkPunctuation(out.back()) || closesCjkBracket(out.back())) &&
        i + 1 < in.size() && fullWidth(in[i + 1])) {
      out.push_back(fullWidth(in[i + 1]));
      i += 1;
      if (i + 1 < in.size() && in[i + 1] == ' ') i += 1;
      continue;
    }
    // The Chinese model reads a plus sign before digits as ten: "十884",
    // "十 884".
    if (c == 0x5341 && (out.empty() || !isCjk(out.back()))) {
      const size_t digit = i + 1 < in.size() && in[i + 1] == ' ' ? i + 2 : i + 1;
      if (digit < in.size() && in[digit] >= '0' && in[digit] <= '9') {
        out.push_back('+');
        i = digit - 1;
        continue;
      }
    }
    if (c == ' ' && !out.empty() && i + 1 < in.size() && isCjk(out.back()) && isCjk(in[i + 1]) &&
        (isCjkPunctuation(out.back()) || isCjkPunctuation(in[i + 1]))) {
      continue;
    }
    out.push_back(c);
  }
  return utf8Of(out);
}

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
    i = j;
  }
  return utf8Of(points);
}

}  // namespace brindlow
