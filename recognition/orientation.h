// Which way up a page is. A page photographed or scanned on its side has
// lines that run down or up the image, and one scanned upside down has lines
// that read from right to left; both are read as the upright page.
#ifndef BRINDLOW_RECOGNITION_ORIENTATION_H_
#define BRINDLOW_RECOGNITION_ORIENTATION_H_

#include <opencv2/core.hpp>

#include <vector>

#include "recognition/neural/detect.h"
#include "recognition/neural/models.h"

namespace brindlow {

// The clockwise turn that makes the page upright.
enum class PageTurn { none, quarter, half, threeQuarters };

// The turn of a page from its lines as found (`quads`, in the pixels of
// `bgr`): a page whose lines mostly run up or down is turned a quarter
// either way, and one whose lines the direction classifier mostly finds
// upside down is turned by half.
PageTurn pageTurn(NeuralModels& models, const cv::Mat& bgr, const std::vector<TextQuad>& quads);

// `image` turned clockwise by `turn`.
cv::Mat turned(const cv::Mat& image, PageTurn turn);

// A point of a `width` x `height` image where it lies once the image is
// turned clockwise by `turn`.
cv::Point2f turnedPoint(const cv::Point2f& point, PageTurn turn, int width, int height);

// A point of the turned image (`width` x `height` before the turn) back in
// the image as it was.
cv::Point2f unturned(const cv::Point2f& point, PageTurn turn, int width, int height);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_ORIENTATION_H_
