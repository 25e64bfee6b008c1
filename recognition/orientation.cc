#include "recognition/orientation.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "recognition/neural/direction.h"
#include "recognition/neural/read_line.h"

namespace brindlow {
namespace {

// A line runs across the page when its box is at least kLineAspect times as
// long as it is high; one as much taller than wide runs up or down.
constexpr double kLineAspect = 1.5;
// The lines the classifier is asked about: the longest few. Over the tuning
// pages 3 of them, in 2 pieces each, told upright pages from upside-down
// ones as well as 7 in 4 pieces.
constexpr size_t kAskedLines = 5;
// Below this mean belief of its asked lines that they are upside down, the
// classifier is taken at its word that a page is upright, and the page is
// not read turned. Above it a page is turned only when it reads better
// turned. On the tuning pages (upright and turned, English, Chinese,
// screenshots, numbers, photos, the realset's) no page upside down was
// believed below 0.3, and 8% of the upright ones were above 0.2.
constexpr float kDoubtfulUpright = 0.2f;
// The longest lines read both ways then: signs that look alike turned (a
// passport zone's "<" and ">") make one line a poor judge.
constexpr size_t kComparedLines = 3;
// Of each, the middle is read, at most kReadLength times the line's height
// long: the readings' confidences told the turns apart as well as the
// whole lines', in a third of the time.
constexpr double kReadLength = 320.0 / kRecognizerHeight;
// The page is turned when the learned recogniser's mean confidence over the
// compared lines is more than this higher turned than as it is. On the
// tuning pages the two differed by 0.07 or more, but on a score that reads
// alike both ways ("12 - 2", and "2 - 21" turned), where they differed by
// 0.006.
constexpr float kBetterTurned = 0.03f;
// The lines are read one after another until the mean gain of reading them
// turned is more than this either way: on the tuning pages no upright page's
// longest line read more than 0.05 surer turned, and a page was judged on
// 1.1 lines on average, with no more misjudged than after all three.
constexpr float kClearGain = 0.25f;
// Where the two readings are as sure within kBetterTurned, a page is turned
// when the classifier is this sure it is upside down: the score upside down
// was believed so at 1.0, upright at 0.0, and no upright tuning page above
// 0.5.
constexpr float kSureUpsideDown = 0.9f;

double edge(const cv::Point2f& a, const cv::Point2f& b) { return cv::norm(a - b); }
double widthOf(const TextQuad& quad) {
  return std::max(edge(quad.corners[0], quad.corners[1]), edge(quad.corners[2], quad.corners[3]));
}
double heightOf(const TextQuad& quad) {
  return std::max(edge(quad.corners[0], quad.corners[3]), edge(quad.corners[1], quad.corners[2]));
}

// How much of a view's text lies in lines running across: the summed length
// of those lines, less that of the lines running up or down.
double acrossLength(const std::vector<TextQuad>& quads) {
  double length = 0;
  for (const TextQuad& quad : quads) {
    const double width = widthOf(quad), height = heightOf(quad);
    if (width >= kLineAspect * height) length += width;
    if (height >= kLineAspect * width) length -= height;
  }
  return length;
}

// True when the lines running across hold most of the view's text: the
// view needs no other look.
bool clearlyAcross(const std::vector<TextQuad>& quads) {
  double across = 0, rest = 0;
  for (const TextQuad& quad : quads) {
    const double width = widthOf(quad), height = heightOf(quad);
    (width >= kLineAspect * height ? across : rest) += std::max(width, height);
  }
  return across > 0 && across >= 2 * rest;
}

// The longest lines running across, longest first.
std::vector<const TextQuad*> longestAcross(const std::vector<TextQuad>& quads) {
  std::vector<const TextQuad*> lines;
  for (const TextQuad& quad : quads) {
    if (widthOf(quad) >= kLineAspect * heightOf(quad)) lines.push_back(&quad);
  }
  std::sort(lines.begin(), lines.end(),
            [](const TextQuad* a, const TextQuad* b) { return widthOf(*a) > widthOf(*b); });
  if (lines.size() > kAskedLines) lines.resize(kAskedLines);
  return lines;
}

// The middle of a line's strip, at most kReadLength times its height long.
cv::Mat middleOf(const cv::Mat& strip) {
  const int length = std::min(strip.cols, static_cast<int>(std::lround(kReadLength * strip.rows)));
  return strip.colRange((strip.cols - length) / 2, (strip.cols - length) / 2 + length);
}

// True when the view's lines read upside down. The classifier is asked
// first; a page it doubts is upright is read both ways, and it is upside
// down only when it reads better turned. The learned recogniser reads
// Chinese and Latin alike, and its confidence told the turns apart better
// than Tesseract's: of 688 tuning pages, every one read both ways, it
// misjudged 2 (a score that reads alike turned, upright and turned), each
// page's own Tesseract model (English, or Chinese where the lines held
// Chinese) 6, and the English model alone 100, taking Chinese notes for
// upside down.
bool upsideDown(NeuralModels& models, const PageLook& look, PageTurn turn,
                const std::vector<TextQuad>& quads) {
  const std::vector<const TextQuad*> lines = longestAcross(quads);
  if (lines.empty()) return false;
  std::vector<cv::Mat> strips;
  for (const TextQuad* quad : lines) strips.push_back(look.strip(turn, *quad));
  double belief = 0;
  for (const cv::Mat& strip : strips) belief += upsideDownProbability(models, strip);
  belief /= lines.size();
  if (belief < kDoubtfulUpright) return false;
  double gains = 0;
  int read = 0;
  for (size_t i = 0; i < lines.size() && i < kComparedLines; ++i) {
    const cv::Mat& strip = strips[i];
    if (strip.empty()) continue;
    const cv::Mat middle = middleOf(strip);
    gains += readNeuralLine(models, turned(middle, PageTurn::half)).confidence -
             readNeuralLine(models, middle).confidence;
    ++read;
    if (std::fabs(gains / read) > kClearGain) break;
  }
  if (read == 0) return false;
  const double gain = gains / read;
  return gain > kBetterTurned || (gain >= -kBetterTurned && belief >= kSureUpsideDown);
}

}  // namespace

UprightLines findUprightLines(NeuralModels& models, const PageLook& look) {
  UprightLines found;
  found.quads = look.lines(PageTurn::none);
  if (!clearlyAcross(found.quads)) {
    std::vector<TextQuad> sideQuads = look.lines(PageTurn::quarter);
    if (acrossLength(sideQuads) > acrossLength(found.quads)) {
      found.turn = PageTurn::quarter;
      found.quads = std::move(sideQuads);
    }
  }
  if (upsideDown(models, look, found.turn, found.quads)) {
    // Found again on the upright view, not turned over: the detector boxes
    // upside-down lines a little differently (a letter's descender, a
    // line's end), and each difference could change a reading. So the
    // page reads as it does when it lies upright.
    found.turn = combined(found.turn, PageTurn::half);
    found.quads = look.lines(found.turn);
  }
  return found;
}

cv::Mat turned(const cv::Mat& image, PageTurn turn) {
  if (turn == PageTurn::none || image.empty()) return image;
  cv::Mat out;
  cv::rotate(image, out,
             turn == PageTurn::quarter ? cv::ROTATE_90_CLOCKWISE
             : turn == PageTurn::half  ? cv::ROTATE_180
                                       : cv::ROTATE_90_COUNTERCLOCKWISE);
  return out;
}

PageTurn combined(PageTurn a, PageTurn b) {
  return static_cast<PageTurn>((static_cast<int>(a) + static_cast<int>(b)) % 4);
}

cv::Point2f turnedPoint(const cv::Point2f& point, PageTurn turn, int width, int height) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  switch (turn) {
    case PageTurn::none:
      return point;
    case PageTurn::quarter:
      return {h - point.y, point.x};
    case PageTurn::half:
      return {w - point.x, h - point.y};
    case PageTurn::threeQuarters:
      return {point.y, w - point.x};
  }
  return point;
}

cv::Point2f unturned(const cv::Point2f& point, PageTurn turn, int width, int height) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  switch (turn) {
    case PageTurn::none:
      return point;
    case PageTurn::quarter:  // (x, y) of the original went to (h - y, x)
      return {point.y, h - point.x};
    case PageTurn::half:
      return {w - point.x, h - point.y};
    case PageTurn::threeQuarters:  // (x, y) went to (y, w - x)
      return {w - point.y, point.x};
  }
  return point;
}

}  // namespace brindlow
