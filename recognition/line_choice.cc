#include "recognition/line_choice.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

#include "recognition/layout/script.h"
#include "recognition/layout/spaces.h"
#include "recognition/neural/read_line.h"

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
// The lines of a page read before it is taken for Chinese: at least
// kChineseLines of them held Chinese, and at least half.
constexpr int kChineseLines = 2;

bool chinesePage(const PageScript& script) {
  return script.chinese >= kChineseLines && 2 * script.chinese >= script.lines;
}

bool hasLatinOrDigit(const std::string& text) {
  for (char32_t c : codePoints(text)) {
    if (isLatinOrDigit(c)) return true;
  }
  return false;
}

// A sure reading of a line can hold a word Tesseract doubts: it runs short
// words together ("ora" for "or a") or misreads one ("tor" for "for").
bool hasDoubtfulWord(const LineText& line) {
  return std::any_of(line.letterConfidences.begin(), line.letterConfidences.end(),
                     [](float c) { return c < kDoubtfulWord; });
}

LineText readWith(tesseract::TessBaseAPI& api, const cv::Mat& grey, StageTimes& times) {
  StageClock clock(times.tesseract);
  return readLineImage(api, grey.data, grey.cols, grey.rows, static_cast<int>(grey.step));
}

// The learned reading with the word spaces of Tesseract's: those of the
// English reading `latin` for a line without Chinese characters (one whose
// only CJK is a full-width comma or stop is English, and the Chinese model
// spaces its Latin words and marks badly), those of the Chinese model's
// (read now when not yet read) for a line that mixes Chinese and Latin. A
// line holding Chinese takes the marks that end the Chinese reading when it
// lacks them: the learned recogniser drops a full stop or a closing bracket
// at the very end of a strip.
Candidate spacedNeural(Engine& engine, const NeuralReading& neural, const LineText& latin,
                       std::optional<LineText>& chinese, const cv::Mat& grey, StageTimes& times) {
  Candidate candidate{neural.text, neural.confidence};
  if (!hasIdeograph(neural.text)) {
    candidate.string = transferSpaces(neural.text, latin.text);
    return candidate;
  }
  if (!engine.chinese) return candidate;
  if (!chinese) chinese = readWith(*engine.chinese, grey, times);
  if (hasLatinOrDigit(neural.text)) candidate.string = transferSpaces(candidate.string, chinese->text);
  candidate.string = withClosingMarks(candidate.string, chinese->text);
  return candidate;
}

NeuralReading neuralReading(NeuralModels& models, const cv::Mat& strip, StageTimes& times) {
  StageClock clock(times.neural);
  return readNeuralLine(models, strip);
}

// Whether the ink of a grey strip is lighter than its background: more of
// its pixels stand well above the background's grey than well below it.
bool lightOnDark(const cv::Mat& grey, int background) {
  constexpr int kInk = 40;  // grey levels from the background
  long lighter = 0, darker = 0;
  for (int y = 0; y < grey.rows; ++y) {
    const uchar* row = grey.ptr<uchar>(y);
    for (int x = 0; x < grey.cols; ++x) {
      lighter += row[x] > background + kInk;
      darker += row[x] < background - kInk;
    }
  }
  return lighter > darker;
}

}  // namespace

cv::Mat tesseractStrip(const cv::Mat& bgr) {
  cv::Mat grey;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  if (grey.rows < kTesseractHeight) {
    const int width = std::max(1, static_cast<int>(std::lround(static_cast<double>(grey.cols) * kTesseractHeight / grey.rows)));
    cv::resize(grey, grey, cv::Size(width, kTesseractHeight), 0, 0, cv::INTER_CUBIC);
  }
  std::vector<uchar> edges;
  for (int x = 0; x < grey.cols; ++x) {
    edges.push_back(grey.at<uchar>(0, x));
    edges.push_back(grey.at<uchar>(grey.rows - 1, x));
  }
  for (int y = 0; y < grey.rows; ++y) {
    edges.push_back(grey.at<uchar>(y, 0));
    edges.push_back(grey.at<uchar>(y, grey.cols - 1));
  }
  std::nth_element(edges.begin(), edges.begin() + edges.size() / 2, edges.end());
  int background = edges[edges.size() / 2];
  if (lightOnDark(grey, background)) {
    // Tesseract's model reads dark text on light: it would otherwise read
    // such a line twice, the second time inverted, whenever it is unsure.
    cv::bitwise_not(grey, grey);
    background = 255 - background;
  }
  const int border = std::max(4, grey.rows / 4);
  cv::Mat framed;
  cv::copyMakeBorder(grey, framed, border, border, border, border, cv::BORDER_CONSTANT, cv::Scalar(background));
  return framed;
}

std::optional<Candidate> readLine(Engine& engine, NeuralModels& models, ReadMode mode,
                                  const cv::Mat& strip, PageScript& script, StageTimes& times) {
  const cv::Mat grey = tesseractStrip(strip);
  if (mode.digits) {
    const LineText latin = readWith(*engine.latin, grey, times);
    if (latin.text.empty()) return std::nullopt;
    return Candidate{latin.text, latin.confidence};
  }
  std::optional<Candidate> kept;
  std::optional<NeuralReading> neural;
  std::optional<LineText> chinese;
  LineText latin;
  if (chinesePage(script)) {
    // The Chinese model reads a line of Chinese in a fraction of the learned
    // recogniser's time, and is right when it is this sure. A learned
    // reading without Chinese characters goes on to the English model.
    chinese = readWith(*engine.chinese, grey, times);
    if (hasCjk(chinese->text) && chinese->confidence >= kSureChinese) {
      kept = Candidate{chinese->text, chinese->confidence};
    } else {
      neural = neuralReading(models, strip, times);
      if (hasIdeograph(neural->text) && neural->confidence >= kLeastNeural) {
        kept = spacedNeural(engine, *neural, latin, chinese, grey, times);
      }
    }
  }
  if (!kept) {
    latin = readWith(*engine.latin, grey, times);
    if (!latin.text.empty() && latin.confidence >= kSureTesseract) {
      kept = Candidate{latin.text, latin.confidence};
      if (hasDoubtfulWord(latin)) {
        neural = neuralReading(models, strip, times);
        if (neural->confidence >= kLeastNeural && !hasIdeograph(neural->text)) {
          kept->string = mendDoubtfulWords(latin.text, latin.letterConfidences, neural->text,
                                           neural->probabilities, kDoubtfulWord);
        }
      }
    }
  }
  if (!kept) {
    if (!neural) neural = neuralReading(models, strip, times);
    if (!neural->text.empty() && neural->confidence >= kLeastNeural &&
        (hasCjk(neural->text) || neural->confidence > latin.confidence)) {
      kept = spacedNeural(engine, *neural, latin, chinese, grey, times);
    } else if (!latin.text.empty() && latin.confidence >= kLeastTesseract) {
      kept = Candidate{latin.text, latin.confidence};
    }
  }
  if (kept) {
    ++script.lines;
    if (hasCjk(kept->string)) ++script.chinese;
  }
  return kept;
}

}  // namespace brindlow
