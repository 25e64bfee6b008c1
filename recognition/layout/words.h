// The recogniser's words on one text line, and the text each of them reads
// as: the spaces the engine leaves out beside operator signs and between
// Chinese and Latin are put back from the glyphs' positions.
#ifndef BRINDLOW_RECOGNITION_LAYOUT_WORDS_H_
#define BRINDLOW_RECOGNITION_LAYOUT_WORDS_H_

#include <string>
#include <vector>

#include "recognition/layout/box.h"

namespace brindlow {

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

// A text line as the engine found it, its words left to right.
struct TextLine {
  PixelBox box;
  std::vector<Word> words;
};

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

// True when a space belongs between the two glyphs: an ideograph and a
// Latin letter or digit, or an ideograph and a sign that opens text after it
// or closes text before it, with a blank wider than kScriptGap line heights
// between them in the image.
bool scriptGap(const Glyph& before, const Glyph& after, int lineHeight);

// A full-width bracket stands in a square as wide as an ideograph, its
// stroke to one side: beside it there is a blank of 0.6 to 0.8 line heights,
// where an ASCII bracket after a space has 0.3 to 0.4. The engine reads the
// full-width ones of Chinese text as ASCII ("信息 (45元", "起订 )") and the
// serif "（" as "〈". A bracket with a blank from kFullWidthBlank line heights
// on a side where an ideograph or CJK punctuation stands is full-width.
constexpr double kFullWidthBlank = 0.45;

// Turns the brackets of a line (its words left to right) that are full-width
// by their blanks into "（" and "）", each with its partner: "(" and ")", and
// "〈" where a ")" or "）" closes it. Other glyphs are left as they are.
void mendFullWidthBrackets(std::vector<Word>& words, int lineHeight);

// The text of a word: its glyphs, with a space at each wide operator gap and
// at each scriptGap.
std::string wordText(const Word& word, int lineHeight);

// The first and last glyph of the word that has text, or null.
const Glyph* firstGlyph(const Word& word);
const Glyph* lastGlyph(const Word& word);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_LAYOUT_WORDS_H_
