#include "recognition/line_choice.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

#include "recognition/layout/script.h"
#include "recognition/neural/read_line.h"
#include "recognition/reading_choice.h"

namespace brindlow {
namespace {

// The lines of a page read before it is taken for Chinese: at least
// kChineseLines of them held Chinese, and at least half. One is enough: a
// page taken for Chinese still reads a line of English with the English
// model (reading_choice.cc), and a line of Chinese read before it is taken
// for Chinese costs all three readings.
constexpr int kChineseLines = 1;

LineText readWith(tesseract::TessBaseAPI& api, const cv::Mat& grey, StageTimes& times) {
  StageClock clock(times.tesseract);
  return readLineImage(api, grey.data, grey.cols, grey.rows, static_cast<int>(grey.step));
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
  return script.chineseUnsure > script.chineseSure ? PageGuess::chineseUnsure : PageGuess::chinese;
}

cv::Mat tesseractStrip(const cv::Mat& bgr) {
  cv::Mat grey;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  if (grey.rows < kTesseractHeight) {
    const int width = std::max(1, static_cast<int>(std::lround(static_cast<double>(grey.cols) * kTesseractHeight / grey.rows)));
    cv::resize(grey, grey, cv::Size(width, kTesseractHeight), 0, 0, cv::INTER_CUBIC);
  } else if (grey.rows > kTesseractTallest) {
    // Tesseract's time grows with the strip's pixels, and a line of a large
    // photo can stand 150 pixels high.
    const int width = std::max(1, static_cast<int>(std::lround(static_cast<double>(grey.cols) * kTesseractTallest / grey.rows)));
    cv::resize(grey, grey, cv::Size(width, kTesseractTallest), 0, 0, cv::INTER_AREA);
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
  LineReadings readings;
  readings.readLatin = [&] { return readWith(*engine.latin, grey, times); };
  if (engine.chinese) readings.readChinese = [&] { return readWith(*engine.chinese, grey, times); };
  readings.readNeural = [&] {
    StageClock clock(times.neural);
    return readNeuralLine(models, strip);
  };
  const std::optional<Candidate> kept = chooseReading(readings, pageGuess(script));
  if (readings.chinese && hasCjk(readings.chinese->text)) {
    ++(sureOfChinese(*readings.chinese) ? script.chineseSure : script.chineseUnsure);
  }
  if (kept) {
    ++script.lines;
    if (hasCjk(kept->string)) ++script.chinese;
  }
  return kept;
}

}  // namespace brindlow
