#include "recognition/orientation.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "recognition/line_choice.h"
#include "recognition/neural/direction.h"

namespace brindlow {
namespace {

// A line runs across the page when its box is at least kLineAspect times as
// long as it is high; one as much taller than wide runs up or down.
constexpr double kLineAspect = 1.5;
// The lines the classifier is asked about: the longest few.
constexpr size_t kAskedLines = 7;
// The classifier is sure a page is upside down from this mean belief of its
// asked lines, and sure it is not up to 1 - this; between the two,
// Tesseract's readings decide.
constexpr float kSureUpsideDown = 0.7f;
// The longest lines Tesseract reads both ways then: signs that look alike
// turned (a passport zone's "<" and ">") make one line a poor judge.
constexpr size_t kComparedLines = 3;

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

float tesseractConfidence(Engine& engine, const cv::Mat& strip) {
  const cv::Mat grey = tesseractStrip(strip);
  return readLineImage(*engine.latin, grey.data, grey.cols, grey.rows, static_cast<int>(grey.step))
      .confidence;
}

// True when the view's lines read upside down.
bool upsideDown(NeuralModels& models, Engine& engine, const PageLook& look, PageTurn turn,
                const std::vector<TextQuad>& quads) {
  const std::vector<const TextQuad*> lines = longestAcross(quads);
  if (lines.empty()) return false;
  double sum = 0;
  std::vector<cv::Mat> strips;
  for (const TextQuad* quad : lines) strips.push_back(look.strip(turn, *quad));
  for (const cv::Mat& strip : strips) sum += upsideDownProbability(models, strip);
  const double belief = sum / lines.size();
  if (belief >= kSureUpsideDown) return true;
  if (belief <= 1 - kSureUpsideDown) return false;
  double asIs = 0, flipped = 0;
  for (size_t i = 0; i < lines.size() && i < kComparedLines; ++i) {
    const cv::Mat& strip = strips[i];
    if (strip.empty()) continue;
    asIs += tesseractConfidence(engine, strip);
    flipped += tesseractConfidence(engine, turned(strip, PageTurn::half));
  }
  return flipped > asIs;
}

}  // namespace

UprightLines findUprightLines(NeuralModels& models, Engine& engine, const PageLook& look) {
  UprightLines found;
  found.quads = look.lines(PageTurn::none);
  if (!clearlyAcross(found.quads)) {
    std::vector<TextQuad> sideQuads = look.lines(PageTurn::quarter);
    if (acrossLength(sideQuads) > acrossLength(found.quads)) {
      found.turn = PageTurn::quarter;
      found.quads = std::move(sideQuads);
    }
  }
  if (upsideDown(models, engine, look, found.turn, found.quads)) {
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
