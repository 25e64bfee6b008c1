// Reading one line with the two recognisers, Tesseract (its English and
// Chinese models) and the learned recogniser: each reading is taken when
// the choice of reading_choice.h first asks for it, and the line keeps the
// reading that is likelier right.
#ifndef BRINDLOW_RECOGNITION_LINE_CHOICE_H_
#define BRINDLOW_RECOGNITION_LINE_CHOICE_H_

#include <opencv2/core.hpp>

#include <optional>
#include <string>

#include "recognition/engine.h"
#include "recognition/layout/page.h"
#include "recognition/neural/models.h"
#include "recognition/read_mode.h"
#include "recognition/reading_choice.h"
#include "recognition/stage_times.h"

namespace brindlow {

// What the lines read so far say of the page: once its first line came
// back Chinese (and later, while at least half of them do), the learned
// recogniser reads first.
struct PageScript {
  int lines = 0;
  int chinese = 0;
};

// The page as the lines read so far show it, for the next line's choice.
PageGuess pageGuess(const PageScript& script);

// The reading kept for one straightened line (8-bit BGR, text left to
// right), or none when neither recogniser is sure enough of anything.
// With digits only Tesseract's English model reads, without dictionaries.
std::optional<Candidate> readLine(Engine& engine, NeuralModels& models, ReadMode mode,
                                  const cv::Mat& strip, PageScript& script, StageTimes& times);

// The strip as Tesseract reads it best: grey, dark text on light (the
// strip inverted when its text is lighter than the median grey of its
// edges), at least kTesseractHeight pixels high and at most
// kTesseractTallest (scaled either way, its width in proportion), with a
// border of a quarter of its height in that background grey.
constexpr int kTesseractHeight = 40;
constexpr int kTesseractTallest = 48;
cv::Mat tesseractStrip(const cv::Mat& bgr);

// How tesseractStrip frames a strip of `strip` pixels: the size it scales
// it to, and the border it puts around that.
struct TesseractFrame {
  cv::Size scaled;
  int border = 0;
};
TesseractFrame tesseractFrame(const cv::Size& strip);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_LINE_CHOICE_H_
