// Which reading of one line is kept: Tesseract's English model reads Latin
// lines well and fast and places word spaces well; the learned recogniser
// reads Chinese, signs, odd fonts and photographed text better, and the
// blanks of its line show where the spaces and which forms of the marks
// go in a line of Chinese; Tesseract's Chinese model reads a line of
// Chinese the learned recogniser is unsure of. The choice asks for a reading only when it
// needs it, and each is taken at most once: that is where a line's time
// goes.
#ifndef BRINDLOW_RECOGNITION_READING_CHOICE_H_
#define BRINDLOW_RECOGNITION_READING_CHOICE_H_

#include <functional>
#include <optional>
#include <string>

#include "recognition/engine.h"
#include "recognition/layout/page.h"
#include "recognition/neural/read_line.h"

namespace brindlow {

// The readings of one line, each taken on its first use through the
// accessors below and kept for the next. `readChinese` is empty when no
// Chinese model is loaded; the others are always set but these two:
// - `readNeuralSpan`, the learned recogniser's reading of the part of the
//   line from pixel `left` up to `right` of its `width`, in the pixels the
//   engine's readings give their glyphs' edges in. Without it, or once the
//   whole line is read, a doubtful word is mended from the whole line's.
// - `gapSpaced`, a learned reading with the spaces the line's blanks show
//   (spacedByGaps). Without it the reading keeps its own.
struct LineReadings {
  std::function<LineText()> readLatin;
  std::function<LineText()> readChinese;
  std::function<NeuralReading()> readNeural;
  std::function<NeuralReading(int left, int right)> readNeuralSpan;
  int width = 0;
  std::function<std::string(const NeuralReading&)> gapSpaced;
  std::optional<LineText> latin;
  std::optional<LineText> chinese;
  std::optional<NeuralReading> neural;
};

const LineText& latinReading(LineReadings& readings);
const LineText& chineseReading(LineReadings& readings);  // needs readChinese
const NeuralReading& neuralReading(LineReadings& readings);

// What the lines read so far say of the page.
enum class PageGuess {
  latin,    // not (yet) Chinese
  chinese,  // most of its lines held Chinese: the line is likelier Chinese than not
};

// The reading kept for the line, or none when no reading is sure enough of
// anything.
std::optional<Candidate> chooseReading(LineReadings& readings, PageGuess page);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_READING_CHOICE_H_
