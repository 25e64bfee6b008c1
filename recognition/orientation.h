// Which way up a page is. A page photographed or scanned on its side has
// lines that run down or up the image, and one scanned upside down has lines
// that read from right to left; both are read as the upright page.
#ifndef BRINDLOW_RECOGNITION_ORIENTATION_H_
#define BRINDLOW_RECOGNITION_ORIENTATION_H_

#include <opencv2/core.hpp>

#include <functional>
#include <vector>

#include "recognition/neural/detect.h"
#include "recognition/neural/models.h"

namespace brindlow {

// The clockwise turn that makes the page upright.
enum class PageTurn { none, quarter, half, threeQuarters };

// The lines of a page and the turn that makes it upright.
struct UprightLines {
  PageTurn turn = PageTurn::none;
  std::vector<TextQuad> quads;  // on the page turned by `turn`, in reading direction
};

// How the orientation is judged: the lines of the page turned by a turn
// (in the turned page's pixels, in reading direction), and one of those
// lines cut out of the turned page as an 8-bit BGR strip.
struct PageLook {
  std::function<std::vector<TextQuad>(PageTurn)> lines;
  std::function<cv::Mat(PageTurn, const TextQuad&)> strip;
};

// The lines of a page read upright. The page's lines running across are
// looked for; where few are found (lines running up or down, or a column
// of single characters), the page turned a quarter is looked at too, and
// the view with more of the page in lines across is kept. Its lines are then
// upside down only when the longest of them read better turned by half,
// and they are read so only when the direction classifier doubts they are
// upright (the learned recogniser reads them).
UprightLines findUprightLines(NeuralModels& models, const PageLook& look);

// `image` turned clockwise by `turn`.
cv::Mat turned(const cv::Mat& image, PageTurn turn);

// The turn of `a` then `b`.
PageTurn combined(PageTurn a, PageTurn b);

// A point of a `width` x `height` image where it lies once the image is
// turned clockwise by `turn`.
cv::Point2f turnedPoint(const cv::Point2f& point, PageTurn turn, int width, int height);

// A point of the turned image (`width` x `height` before the turn) back in
// the image as it was.
cv::Point2f unturned(const cv::Point2f& point, PageTurn turn, int width, int height);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_ORIENTATION_H_
