// Mending what the engine does to signs and quotes in a line of text.
#ifndef BRINDLOW_RECOGNITION_LAYOUT_MEND_H_
#define BRINDLOW_RECOGNITION_LAYOUT_MEND_H_

#include <string>

namespace brindlow {

// Mends what the Chinese model does to signs: a full-width colon, semicolon
// or comma after a Chinese character, read as the ASCII sign with a space
// before it ("计划 : https"), becomes the full-width sign again
// ("计划：https"); no space is left beside CJK punctuation between two CJK
// characters ("程序 ，同时" becomes "程序，同时"); and a plus sign before
// digits, read as the character for ten ("十884"), is a plus sign again.
std::string tidyCjkText(const std::string& text);

// Makes each pair of double quotes one style: the English model reads a
// straight opening quote as a curly one more often than the other way
// round, so a pair of one curly and one straight quote (“No Tofu") becomes
// straight. Pairs are taken left to right; a quote with no partner is left
// as it is.
std::string matchQuotes(const std::string& text);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_LAYOUT_MEND_H_
