// UTF-8 code points and the character classes the line mending needs, with
// the script and block data of ICU.
#ifndef BRINDLOW_RECOGNITION_LAYOUT_SCRIPT_H_
#define BRINDLOW_RECOGNITION_LAYOUT_SCRIPT_H_

#include <cstddef>
#include <string>
#include <vector>

namespace brindlow {

// The code point whose UTF-8 sequence starts at byte `i` of `s` (i < size);
// a byte that starts no valid sequence is taken as it is, one byte long.
// `length`, when given, receives the sequence's length in bytes.
char32_t codePointAt(const std::string& s, size_t i, size_t* length = nullptr);

// The first and the last code point of `s`; 0 for an empty string.
char32_t firstCodePoint(const std::string& s);
char32_t lastCodePoint(const std::string& s);

// Every code point of `text`, as codePointAt reads them.
std::vector<char32_t> codePoints(const std::string& text);

// Appends the UTF-8 form of `c`.
void appendUtf8(std::string& out, char32_t c);

// A Han ideograph (Unicode's Ideographic property, Han script): the unified
// blocks and all their extensions, and the compatibility ideographs.
bool isIdeograph(char32_t c);

// CJK punctuation and full-width forms (the CJK Symbols and Punctuation and
// the Halfwidth and Fullwidth Forms blocks): never a space beside them.
bool isCjkPunctuation(char32_t c);

// Ideographs, CJK punctuation and full-width forms: written without spaces.
bool isCjk(char32_t c);

// An ASCII letter or digit.
bool isLatinOrDigit(char32_t c);

// True when the text holds an ideograph, CJK punctuation or a full-width form.
bool hasCjk(const std::string& text);

// True when the text holds an ideograph.
bool hasIdeograph(const std::string& text);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_LAYOUT_SCRIPT_H_
