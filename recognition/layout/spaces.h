// One reading of a line laid onto another reading of it: the learned
// recogniser reads the characters better, Tesseract places the spaces
// between words better, and a word one of them doubts the other may read.
#ifndef BRINDLOW_RECOGNITION_LAYOUT_SPACES_H_
#define BRINDLOW_RECOGNITION_LAYOUT_SPACES_H_

#include <string>
#include <vector>

namespace brindlow {

// Below this share of matching characters (twice the matches over the two
// lengths) the two readings are too far apart to say where the spaces go.
constexpr double kSameLine = 0.7;

// `characters` with the spaces of `spaces` where the two readings agree on
// the characters either side of a space; a space of `characters` stays
// unless `spaces` reads the same two characters side by side without one.
// `characters` unchanged when the readings differ too much.
std::string transferSpaces(const std::string& characters, const std::string& spaces);

// `sure` with each of its words read less surely than `doubt` replaced by
// `other`'s reading of it, where that is surer. `sureOf` and `otherOf` hold
// a confidence (0 to 1) for each character of `sure` and `other` but their
// spaces: for the engine's reading the confidence of the word the character
// was read in, for the learned recogniser's the character's own. A word of
// `other` reads the word of `sure` it shares most characters with. A
// doubtful word takes the words that read it, with their spaces ("ora" for
// "or a"), when
// - none of those shares a character with another word of `sure`,
// - they hold no fewer characters (the learned recogniser drops marks and
//   letters without doubting what it kept: "/)," read ")"), and
// - the least sure of their characters is at least as sure as the word.
// `sure` unchanged when the two readings differ too much (kSameLine), or
// a list of confidences does not fit its reading.
std::string mendDoubtfulWords(const std::string& sure, const std::vector<float>& sureOf,
                              const std::string& other, const std::vector<float>& otherOf,
                              float doubt);

// A run of a line's words, first to last (counted from 0 in a reading
// whose words stand one space apart), and the part of the line image that
// holds them: from `left` up to `right` (exclusive).
struct WordSpan {
  size_t first = 0;
  size_t last = 0;
  int left = 0;
  int right = 0;
};

// A span that needs more than this share of the line's width, taken with
// the others, is read as the whole line: a strip is read in time about in
// proportion to its width.
constexpr double kMostSpanShare = 0.6;
// The sure words either side of a run of doubtful ones that its span
// holds.
constexpr size_t kContextWords = 2;

// The parts of a line image `width` pixels wide that hold the words of
// `text` read less surely than `doubt`, so that another reading need only
// read those. `letterOf`, `lefts` and `rights` hold the confidence and the
// left and right edges (pixels of the image) of each of its characters
// but its spaces. Each run of doubtful words takes kContextWords words
// either side of it for context (a recogniser reads a word better among
// others, and the words either side anchor the match), and reaches halfway
// across the blanks beyond those; runs whose spans meet become one span.
// Empty when no word is doubtful; `whole` set when the spans would take
// over kMostSpanShare of the width, or the edges do not fit the reading:
// the whole line is then to be read.
std::vector<WordSpan> doubtfulSpans(const std::string& text, const std::vector<float>& letterOf,
                                    const std::vector<int>& lefts, const std::vector<int>& rights,
                                    int width, float doubt, bool& whole);

// The words `span.first` to `span.last` of `text` and their characters'
// confidences, as mendDoubtfulWords takes them.
std::string wordsOfSpan(const std::string& text, const WordSpan& span);
std::vector<float> confidencesOfSpan(const std::string& text, const std::vector<float>& letterOf,
                                     const WordSpan& span);

// `text` with the words of each span (in order, none overlapping) replaced
// by the matching entry of `words`.
std::string withSpanWords(const std::string& text, const std::vector<WordSpan>& spans,
                          const std::vector<std::string>& words);

// One glyph of a line as the engine read it, in the line image's pixels.
struct LineGlyph {
  std::string text;  // UTF-8
  int left = 0;
  int right = 0;  // exclusive
  int top = 0;
  int bottom = 0;  // exclusive
  bool spaceBefore = false;  // the engine put a word space before it
};

// A blank between two glyphs of one word at least this many times the
// line's tallest letter or digit is a word space the engine missed: it runs
// a spaced dash into its neighbours ("12-5" for "12 - 5"). Letters of a word
// stand a fifth of that apart, or less.
constexpr double kMissedSpace = 0.5;

// The glyphs' text: the words with one space between them, and a space too
// where two glyphs of a word (neither of them CJK) stand kMissedSpace apart.
std::string textOfGlyphs(const std::vector<LineGlyph>& glyphs);

// The blanks of a line read as word spaces, in shares of its letters'
// height: between a Chinese character and a Latin one, and between two
// Latin ones. A word space is a quarter to a third of the font's size,
// and the blank of a letter's sides a tenth or less; the Latin threshold
// stands higher, as a line of only Latin letters gives their capitals'
// height, and monospaced letters stand wider apart.
constexpr double kBoundarySpace = 0.25;
constexpr double kLatinSpace = 0.3;

// A comma, colon, semicolon, bracket, "!" or "?" comes full-width in a line
// of Chinese, and in ASCII where the line's writer typed it so: the
// learned recogniser reads it full-width either way, at times ASCII. Its
// width tells: a full-width mark takes a whole cell of the line's Chinese
// pitch, an ASCII one about a third of one, and half a cell more with a
// space beside it. A mark is full-width from this many pitches wide.
constexpr double kFullWidthMark = 0.7;
// The pairs of ideographs side by side a line needs to show its pitch.
constexpr size_t kLeastPitches = 3;

// `text` (a learned reading) with the spaces its line's blanks show, and
// the forms of its marks their widths show. `centres` holds where each of
// its characters but the spaces stands, in the columns of `inked` (true
// where a column of the line holds ink), and `height` is its letters'
// height in those columns.
// - A mark with a full-width twin between two characters, one of them an
//   ideograph, takes the form its width shows (kFullWidthMark), where the
//   line shows its pitch.
// - Between an ideograph and a Latin letter, digit or ASCII mark, the
//   widest blank between the two characters' centres decides alone: the
//   recogniser's own space there is a guess, and it misses most of them.
// - Between two Latin characters, a blank that wide adds a space the
//   recogniser missed and keeps those it read: a narrow letter ("i", "l",
//   a full stop) leaves a wide blank within a word, and it knows the word.
// Left as they are:
// - spaces between two digits: a figure "1" stands as wide as an "8" in
//   most fonts, and leaves a blank as wide as a space beside it;
// - spaces beside a comma, colon, semicolon, "!" or "?" whose width was
//   not measured: the recogniser reads the full-width form as ASCII at
//   times, whose blank half is no space;
// - spaces beside anything else (CJK punctuation, other scripts).
// `text` unchanged when the centres do not fit it or there is no height.
std::string spacedByGaps(const std::string& text, const std::vector<float>& centres,
                         const std::vector<bool>& inked, int height);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_LAYOUT_SPACES_H_
