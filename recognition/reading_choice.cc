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

bool sureOfChinese(const LineText& chinese) {
  return hasCjk(chinese.text) && chinese.confidence >= kSureChinese;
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
  bool whole = !readings.readNeuralSpan || readings.neural.has_value();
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

// The learned reading with its word spaces: those of the English reading
// for a line without Chinese characters (one whose only CJK is a
// full-width comma or stop is English, and the English model places its
// spaces best), those its blanks show (gapSpaced) for a line holding
// Chinese: the learned recogniser misses most spaces between a Chinese
// character and a Latin one.
Candidate spacedNeural(LineReadings& readings) {
  const NeuralReading& neural = neuralReading(readings);
  Candidate candidate{neural.text, neural.confidence};
  if (!hasIdeograph(neural.text)) {
    candidate.string = transferSpaces(neural.text, latinReading(readings).text);
  } else if (readings.gapSpaced) {
    candidate.string = readings.gapSpaced(neural);
  }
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

std::optional<Candidate> chooseReading(LineReadings& readings, PageGuess page) {
  if (page == PageGuess::chinese) {
    // On a page of Chinese the learned recogniser reads first: it reads
    // Chinese better than the Chinese model, and a line of Chinese it is
    // sure enough of is its own. A line it reads without an ideograph is
    // one of English (a command, a name, a heading), which the English model
    // reads next; an unsure one is the Chinese model's where that is sure
    // of Chinese in it. Tesseract's Chinese model reads a line in more time
    // than the learned recogniser (42 ms against 38 on the lines of a 1440p
    // screenshot of Chinese), and with the spaces and marks of their
    // blanks the learned readings read the Chinese tuning sets better than
    // the Chinese model's sure ones.
    const NeuralReading& neural = neuralReading(readings);
    if (neural.confidence >= kLeastNeural) {
      if (hasIdeograph(neural.text)) return spacedNeural(readings);
    } else if (readings.readChinese) {
      const LineText& chinese = chineseReading(readings);
      if (sureOfChinese(chinese)) return fromTesseract(chinese);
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
