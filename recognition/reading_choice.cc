#include "recognition/reading_choice.h"

#include <algorithm>
#include <string>

#include "recognition/layout/script.h"
#include "recognition/layout/spaces.h"

namespace brindlow {
namespace {

// Tesseract's English reading is kept from this confidence up: it is then
// nearly always right, but for a word it doubts (below kDoubtfulWord),
// which the learned recogniser may mend.
constexpr float kSureTesseract = 0.9f;
// A word of a sure reading below this confidence has the learned
// recogniser read its line too. On the tuning pages 0.9 read 1.7 times as
// many lines twice for a little more; 0.8 gained less.
constexpr float kDoubtfulWord = 0.85f;
// The learned reading is kept only from this confidence up; below it, it
// reads textures and icons as characters.
constexpr float kLeastNeural = 0.5f;
// Tesseract's reading is kept, when the learned one is not, from this up.
constexpr float kLeastTesseract = 0.4f;
// On a page of Chinese, the Chinese model's reading of a line holding
// Chinese is kept from this confidence up.
constexpr float kSureChinese = 0.92f;
// On a page of Chinese the Chinese model is unsure of, the learned reading
// of a line it may keep alone (learnedChineseAlone) is kept from this
// confidence up without the Chinese model's reading. On the Chinese tuning
// pages its sure readings stood at 0.96 and more; 0.8 kept the same lines.
constexpr float kSureNeuralChinese = 0.9f;

bool hasLatinOrDigit(const std::string& text) {
  for (char32_t c : codePoints(text)) {
    if (isLatinOrDigit(c)) return true;
  }
  return false;
}

// A line of Chinese the learned reading may keep without the Chinese model's:
// no Latin letter or digit, whose word spaces only the Chinese model places,
// and no mark that comes both full-width and in ASCII (a comma, a colon, a
// bracket): the learned recogniser reads it full-width where the page may
// have the ASCII one and a space, as the Chinese model reads it.
bool learnedChineseAlone(const std::string& text) {
  static constexpr char32_t kTwinned[] = U"，：；（）！？,:;()!?";
  for (char32_t c : codePoints(text)) {
    if (isLatinOrDigit(c)) return false;
    for (const char32_t* t = kTwinned; *t; ++t) {
      if (c == *t) return false;
    }
  }
  return hasIdeograph(text);
}

// A sure reading of a line can hold a word Tesseract doubts: it runs short
// words together ("ora" for "or a") or misreads one ("tor" for "for").
bool hasDoubtfulWord(const LineText& line) {
  return std::any_of(line.letterConfidences.begin(), line.letterConfidences.end(),
                     [](float c) { return c < kDoubtfulWord; });
}

Candidate fromTesseract(const LineText& line) { return Candidate{line.text, line.confidence}; }

// `words`, a sure English reading's, mended from a learned reading of them.
std::string mendedFrom(const std::string& words, const std::vector<float>& sureOf, const NeuralReading& neural) {
  if (neural.confidence < kLeastNeural || hasIdeograph(neural.text)) return words;
  return mendDoubtfulWords(words, sureOf, neural.text, neural.probabilities, kDoubtfulWord);
}

// A sure English reading with its doubtful words mended from the learned
// recogniser's. That reads only the parts of the line that hold them, with
// their context (doubtfulSpans), where those are a small part of it: a
// long line with one doubtful word costs the time of five words, not of
// the line.
std::string mendedLatin(LineReadings& readings, const LineText& latin) {
  bool whole = !readings.readNeuralSpan;
  std::vector<WordSpan> spans;
  if (!whole) {
    spans = doubtfulSpans(latin.text, latin.letterConfidences, latin.letterLefts, latin.letterRights,
                          readings.width, kDoubtfulWord, whole);
  }
  if (whole) return mendedFrom(latin.text, latin.letterConfidences, neuralReading(readings));
  std::vector<std::string> words;
  for (const WordSpan& span : spans) {
    words.push_back(mendedFrom(wordsOfSpan(latin.text, span), confidencesOfSpan(latin.text, latin.letterConfidences, span),
                               readings.readNeuralSpan(span.left, span.right)));
  }
  return withSpanWords(latin.text, spans, words);
}

// The learned reading with the word spaces of Tesseract's: those of the
// English reading for a line without Chinese characters (one whose only
// CJK is a full-width comma or stop is English, and the Chinese model
// spaces its Latin words and marks badly), those of the Chinese model's for
// a line that mixes Chinese and Latin. A line holding Chinese takes the
// marks that end the Chinese reading when it lacks them: the learned
// recogniser drops a full stop or a closing bracket at the very end of a
// strip.
Candidate spacedNeural(LineReadings& readings) {
  const NeuralReading& neural = neuralReading(readings);
  Candidate candidate{neural.text, neural.confidence};
  if (!hasIdeograph(neural.text)) {
    candidate.string = transferSpaces(neural.text, latinReading(readings).text);
    return candidate;
  }
  if (!readings.readChinese) return candidate;
  const LineText& chinese = chineseReading(readings);
  if (hasLatinOrDigit(neural.text)) candidate.string = transferSpaces(candidate.string, chinese.text);
  candidate.string = withClosingMarks(candidate.string, chinese.text);
  return candidate;
}

}  // namespace

const LineText& latinReading(LineReadings& readings) {
  if (!readings.latin) readings.latin = readings.readLatin();
  return *readings.latin;
}

const LineText& chineseReading(LineReadings& readings) {
  if (!readings.chinese) readings.chinese = readings.readChinese();
  return *readings.chinese;
}

const NeuralReading& neuralReading(LineReadings& readings) {
  if (!readings.neural) readings.neural = readings.readNeural();
  return *readings.neural;
}

bool sureOfChinese(const LineText& chinese) {
  return hasCjk(chinese.text) && chinese.confidence >= kSureChinese;
}

std::optional<Candidate> chooseReading(LineReadings& readings, PageGuess page) {
  if (page != PageGuess::latin && readings.readChinese) {
    if (page == PageGuess::chineseUnsure) {
      // On a page of Chinese the Chinese model is unsure of, the learned
      // recogniser, which reads most of its lines anyway, reads first: a
      // line of Chinese it is sure of and may keep alone is its own, and the
      // Chinese model, which costs as much, is spared.
      const NeuralReading& neural = neuralReading(readings);
      if (learnedChineseAlone(neural.text) && neural.confidence >= kSureNeuralChinese) {
        return Candidate{neural.text, neural.confidence};
      }
    }
    // The Chinese model is right when it is this sure of a line holding
    // Chinese, and otherwise lends the learned reading its word spaces and
    // closing marks. A line it reads without any CJK is one of English (a
    // command, a name, a heading): the English model reads it next, the
    // learned recogniser only where that is unsure (on the Chinese tuning
    // screenshots and long images, one learned reading in twenty saved, no
    // reading changed).
    const LineText& chinese = chineseReading(readings);
    if (hasCjk(chinese.text)) {
      if (sureOfChinese(chinese)) return fromTesseract(chinese);
      const NeuralReading& neural = neuralReading(readings);
      if (hasIdeograph(neural.text) && neural.confidence >= kLeastNeural) return spacedNeural(readings);
    }
  }
  const LineText& latin = latinReading(readings);
  if (!latin.text.empty() && latin.confidence >= kSureTesseract) {
    Candidate kept = fromTesseract(latin);
    if (hasDoubtfulWord(latin)) kept.string = mendedLatin(readings, latin);
    return kept;
  }
  const NeuralReading& neural = neuralReading(readings);
  if (!neural.text.empty() && neural.confidence >= kLeastNeural &&
      (hasCjk(neural.text) || neural.confidence > latin.confidence)) {
    return spacedNeural(readings);
  }
  if (!latin.text.empty() && latin.confidence >= kLeastTesseract) return fromTesseract(latin);
  return std::nullopt;
}

}  // namespace brindlow
