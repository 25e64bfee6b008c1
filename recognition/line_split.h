// From the recogniser's words on one text line to the pieces of text that
// are read as separate lines: items far apart on one row (a sidebar entry
// and the content beside it, a label and its value) come apart. No platform
// code here.
#ifndef BRINDLOW_RECOGNITION_LINE_SPLIT_H_
#define BRINDLOW_RECOGNITION_LINE_SPLIT_H_

#include <string>
#include <vector>

#include "recognition/page.h"

// One recognised character (or cluster) of a word.
struct Glyph {
  std::string text;  // UTF-8
  PixelBox box;
  // The widest run of inkless pixel columns between the middle of the glyph
  // before it on the line and its own middle, as measured on the image; -1
  // when not measured.
  int blankBefore = -1;
};

// One recognised word, its glyphs left to right.
struct Word {
  std::vector<Glyph> glyphs;
  PixelBox box;
  float confidence = 0;  // 0 to 1
  bool spaceBefore = false;  // the recogniser saw a blank before it
};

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
// A gap this many line heights wide beside an operator sign (- + = / and the
// like) inside a word is a space the recogniser left out: "12 - 5".
constexpr double kOperatorGap = 0.35;
// A blank this many line heights wide between an ideograph and Latin text
// (a letter, a digit, an opening sign after it or a closing one before it)
// is a space, whether or not the recogniser saw one: the Chinese model drops
// them ("查找一个TLS" for "查找一个 TLS"). Without a space the blank is about
// 0.15 line heights ("使终端离开meta"). The engine's own glyph boxes are too
// loose to tell the two apart, so the blank is measured in the image.
constexpr double kScriptGap = 0.2;

// True when the text holds an ideograph, CJK punctuation or a full-width form.
bool hasCjk(const std::string& text);

// The text of a word: its glyphs, with a space at each wide operator gap and
// at each wide blank between an ideograph and Latin text (see kScriptGap).
std::string wordText(const Word& word, int lineHeight);

// Splits a line of words (left to right) at gaps wider than kPieceGap line
// heights. Words are joined with one space where the recogniser saw a blank
// or wordText would put one between the two glyphs, and with none
// elsewhere; each piece's text is tidied by tidyCjkText and matchQuotes.
// Empty words are left out; no words give no pieces.
std::vector<LinePiece> splitLine(const std::vector<Word>& words, int lineHeight);

// All the words of a line as one piece, joined and tidied as by splitLine;
// an empty piece when there are no words.
LinePiece joinedLine(const std::vector<Word>& words, int lineHeight);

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

#endif  // BRINDLOW_RECOGNITION_LINE_SPLIT_H_
