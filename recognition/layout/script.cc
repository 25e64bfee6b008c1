/*
 * Turns UTF-8 bytes into code points and classifies them with ICU's property, script and block
 * data. The decoding helpers all go through codePointAt, so they treat malformed bytes alike, and
 * the text-wide tests decode the whole string before applying a one-character test to it.
 */
#include "recognition/layout/script.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace brindlow {

char32_t codePointAt(const std::string& s, size_t i, size_t* length) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  // U8_NEXT works with 32-bit signed offsets, so the size is capped before it is narrowed.
  const int32_t size = static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX));
  int32_t at = static_cast<int32_t>(i);
  UChar32 cp = 0;
  U8_NEXT(bytes, at, size, cp);
  // U8_NEXT gives a negative value for an ill-formed sequence and may have moved past several
  // bytes by then. Reporting length 1 makes the caller resume at the very next byte, so a valid
  // character after a bad byte is still found.
  if (length) *length = cp >= 0 ? static_cast<size_t>(at) - i : 1;
  return cp >= 0 ? static_cast<char32_t>(cp) : bytes[i];
}

char32_t firstCodePoint(const std::string& s) { return s.empty() ? 0 : codePointAt(s, 0); }

char32_t lastCodePoint(const std::string& s) {
  if (s.empty()) return 0;
  // Continuation bytes have the bit pattern 10xxxxxx; stepping back over them reaches the lead
  // byte, three steps from the end for a four-byte character.
  size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80) --i;
  return codePointAt(s, i);
}

std::vector<char32_t> codePoints(const std::string& text) {
  std::vector<char32_t> out;
  for (size_t i = 0, length = 0; i < text.size(); i += length) {
    out.push_back(codePointAt(text, i, &length));
  }
  return out;
}

void appendUtf8(std::string& out, char32_t c) {
  // The unsafe append macro does no range check, so values past the code space are dropped here
  // and add nothing to the output.
  if (c > 0x10ffff) return;
  uint8_t bytes[U8_MAX_LENGTH];
  int32_t n = 0;
  U8_APPEND_UNSAFE(bytes, n, static_cast<UChar32>(c));
  out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
}

bool isIdeograph(char32_t c) {
  // A byte that was not valid UTF-8 is passed on as a value below 0x100, and
  // anything past the code space is no character at all.
  if (c > 0x10ffff) return false;
  // The range check above must come first: 0xffffffff would turn into a negative UChar32 in this
  // cast.
  const UChar32 u = static_cast<UChar32>(c);
  UErrorCode error = U_ZERO_ERROR;
  // Ideographic alone also takes in Tangut, Nushu and Khitan.
  return u_hasBinaryProperty(u, UCHAR_IDEOGRAPHIC) && uscript_getScript(u, &error) == USCRIPT_HAN &&
         U_SUCCESS(error);
}

bool isCjkPunctuation(char32_t c) {
  if (c > 0x10ffff) return false;
  const UBlockCode block = ublock_getCode(static_cast<UChar32>(c));
  return block == UBLOCK_CJK_SYMBOLS_AND_PUNCTUATION ||
         block == UBLOCK_HALFWIDTH_AND_FULLWIDTH_FORMS;
}

bool isCjk(char32_t c) { return isIdeograph(c) || isCjkPunctuation(c); }

bool isLatinOrDigit(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool hasCjk(const std::string& text) {
  const std::vector<char32_t> points = codePoints(text);
  return std::any_of(points.begin(), points.end(), isCjk);
}

bool hasIdeograph(const std::string& text) {
  const std::vector<char32_t> points = codePoints(text);
  return std::any_of(points.begin(), points.end(), isIdeograph);
}

}  // namespace brindlow
