// Where the lines of text are: the detector's probability map of text, cut
// into one four-cornered box a line, and each box cut out of the image as a
// straight strip for the recognisers.
#ifndef BRINDLOW_RECOGNITION_NEURAL_DETECT_H_
#define BRINDLOW_RECOGNITION_NEURAL_DETECT_H_

#include <opencv2/core.hpp>

#include <array>
#include <vector>

#include "recognition/neural/models.h"

namespace brindlow {

// One line of text found: its corners in pixels, clockwise from the top-left
// of the text as it runs (the box may be turned), and the detector's mean
// probability of text inside it.
struct TextQuad {
  std::array<cv::Point2f, 4> corners;
  float score = 0;
};

// A region of the map is a line when the mean probability in the box that
// bounds it least reaches this. A long region under it is a line too when
// its own outline is surely text: its box tilts past its ends (a raised
// mark before the line, say), or it is lines run together by a look too
// coarse for their letters; its score says which it may be.
constexpr float kLineScore = 0.6f;

// The image as the detector takes it, with the offset of the image inside it.
// A crop of a word or a line (an image up to kFramedHeight on its shorter
// side, either way up) gets a border of half that side in the colour of its
// edges all round: the detector finds no line that touches the image's
// edges, and a line filling the whole height gives a sliver of a box.
constexpr int kFramedHeight = 200;
struct DetectionImage {
  cv::Mat image;  // 8-bit BGR
  int left = 0;
  int top = 0;
};
// A strip longer than kWidestRatio times its width, or kThinnest wide or less,
// is framed along its long sides as well, up to twice that.
constexpr int kWidestRatio = 8;
constexpr int kThinnest = 30;
DetectionImage frameForDetection(const cv::Mat& bgr);

// The median colour of an 8-bit BGR image's outermost rows and columns.
cv::Scalar edgeColour(const cv::Mat& bgr);

// The longest side the detector's input is brought down to: the text of a
// page stays several pixels tall there, and the detector's time and buffers
// grow with its area (some 250 MB at 960 x 720, 110 MB at 736 x 552). On the
// tuning images it found as many lines as at 960, and the lines of large
// text more often whole.
constexpr int kDetectorSide = 736;

// The lines of an 8-bit BGR image, in its pixels, in no particular order.
std::vector<TextQuad> findTextQuads(NeuralModels& models, const cv::Mat& bgr);

// The detector's map of the probability of text (CV_32F, 0 to 1) over an
// 8-bit BGR image whose sides are multiples of 32, as the image is.
cv::Mat textProbability(NeuralModels& models, const cv::Mat& bgr);

// The regions of a map that are looked at, at most: beyond them, noise.
constexpr size_t kMostRegions = 1000;

// The lines of a probability map (the detector's output: CV_32F from 0 to 1,
// or CV_8U holding it times 255) as boxes in the map's pixels, scaled by
// `scaleX` and `scaleY` into an image's; of its first `mostRegions` regions.
std::vector<TextQuad> quadsOfMap(const cv::Mat& probability, double scaleX, double scaleY,
                                 size_t mostRegions = kMostRegions);

// The quad cut out of `image` and straightened: a strip as wide as the
// quad's longer top or bottom edge and as tall as its longer side edge.
// Past the image's edges it holds the colour `outside`, or, without one,
// the edges' own. Empty when the quad is under 2 pixels either way.
cv::Mat cropQuad(const cv::Mat& image, const TextQuad& quad, const cv::Scalar* outside = nullptr);

// The quad's axis-aligned bounds, clipped to a width x height image.
cv::Rect quadBounds(const TextQuad& quad, int width, int height);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_DETECT_H_
