#include "recognition/line_choice.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

#include "recognition/layout/script.h"
#include "recognition/layout/spaces.h"
#include "recognition/neural/read_line.h"
#include "recognition/reading_choice.h"
#include "recognition/strip_ink.h"

namespace brindlow {
namespace {

// The lines of a page read before it is taken for Chinese: at least
// kChineseLines of them held Chinese, and at least half. One is enough: a
// page taken for Chinese still reads a line of English with the English
// model (reading_choice.cc), and a line of Chinese read before it is taken
// for Chinese costs the English reading too.
constexpr int kChineseLines = 1;

// Reads the framed strip `grey` made of a strip of `strip` pixels; the
// glyphs' edges come back in the strip's pixels.
LineText readWith(tesseract::TessBaseAPI& api, const cv::Mat& grey, const cv::Size& strip, StageTimes& times) {
  StageClock clock(times.tesseract);
  LineText line = readLineImage(api, grey.data, grey.cols, grey.rows, static_cast<int>(grey.step));
  const TesseractFrame frame = tesseractFrame(strip);
  const double scale = static_cast<double>(strip.width) / frame.scaled.width;
  for (std::vector<int>* edges : {&line.letterLefts, &line.letterRights}) {
    for (int& x : *edges) {
      x = std::clamp(static_cast<int>(std::lround((x - frame.border) * scale)), 0, strip.width);
    }
  }
  return line;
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

PageGuess pageGuess(const PageScript& script) {
  if (script.chinese < kChineseLines || 2 * script.chinese < script.lines) return PageGuess::latin;
  return PageGuess::chinese;
}

TesseractFrame tesseractFrame(const cv::Size& strip) {
  TesseractFrame frame;
  const int rows = std::max(1, strip.height);
  // Tesseract's time grows with the strip's pixels, and a line of a large
  // photo can stand 150 pixels high.
  const int height = std::clamp(rows, kTesseractHeight, kTesseractTallest);
  const int width = height == rows ? strip.width
                                   : std::max(1, static_cast<int>(std::lround(static_cast<double>(strip.width) * height / rows)));
  frame.scaled = cv::Size(width, height);
  frame.border = std::max(4, height / 4);
  return frame;
}

cv::Mat tesseractStrip(const cv::Mat& bgr) {
  cv::Mat grey;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  const TesseractFrame frame = tesseractFrame(bgr.size());
  if (frame.scaled != grey.size()) {
    cv::resize(grey, grey, frame.scaled, 0, 0, frame.scaled.height > grey.rows ? cv::INTER_CUBIC : cv::INTER_AREA);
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
  const int border = frame.border;
  cv::Mat framed;
  cv::copyMakeBorder(grey, framed, border, border, border, border, cv::BORDER_CONSTANT, cv::Scalar(background));
  return framed;
}

std::optional<Candidate> readLine(Engine& engine, NeuralModels& models, ReadMode mode,
                                  const cv::Mat& strip, PageScript& script, StageTimes& times) {
  const cv::Mat grey = tesseractStrip(strip);
  if (mode.digits) {
    const LineText latin = readWith(*engine.latin, grey, strip.size(), times);
    if (latin.text.empty()) return std::nullopt;
    return Candidate{latin.text, latin.confidence};
  }
  LineReadings readings;
  readings.readLatin = [&] { return readWith(*engine.latin, grey, strip.size(), times); };
  if (engine.chinese) readings.readChinese = [&] { return readWith(*engine.chinese, grey, strip.size(), times); };
  readings.readNeural = [&] {
    StageClock clock(times.neural);
    return readNeuralLine(models, strip);
  };
  readings.readNeuralSpan = [&](int left, int right) {
    StageClock clock(times.neural);
    return readNeuralLine(models, strip(cv::Range::all(), cv::Range(left, right)));
  };
  readings.width = strip.cols;
  readings.gapSpaced = [&](const NeuralReading& neural) {
    const StripInk ink = stripInk(strip);
    return spacedByGaps(neural.text, neural.centres, ink.columns, ink.height);
  };
  const std::optional<Candidate> kept = chooseReading(readings, pageGuess(script));
  if (kept) {
    ++script.lines;
    if (hasCjk(kept->string)) ++script.chinese;
  }
  return kept;
}

}  // namespace brindlow
