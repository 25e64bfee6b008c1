#include "recognition/neural/detect.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace brindlow {
namespace {

// The detector's thresholds: a map pixel is text from kTextProbability up; a
// region is a line when its mean probability reaches kLineScore (detect.h);
// its box is then grown by kUnclip times its area over its perimeter, since
// the map marks the shrunk core of each line.
constexpr float kTextProbability = 0.3f;
constexpr double kUnclip = 1.5;
// A region this many times as long as high is a line whose box may fall
// short of kLineScore while the region itself is surely text.
constexpr float kLongLine = 8;

// The normalisation the detector was trained with, per BGR channel.
const cv::Scalar kMean(0.485, 0.456, 0.406);
// Both apply to values already brought to 0 to 1, so the division by 255 has to come first.
const cv::Scalar kDeviation(0.229, 0.224, 0.225);

// The four corners of a rotated rectangle, clockwise from the top-left, and
// the length of its shorter side.
TextQuad quadOf(const cv::RotatedRect& rect, float& shortSide) {
  cv::Point2f points[4];
  rect.points(points);
  // After sorting by x the two left corners stand at 0 and 1 and the two right ones at 2 and 3;
  // comparing y within each pair settles the rest.
  std::sort(points, points + 4, [](const cv::Point2f& a, const cv::Point2f& b) { return a.x < b.x; });
  TextQuad quad;
  // Of the two leftmost corners the upper is the top-left, of the two
  // rightmost the upper is the top-right.
  const bool firstUpper = points[0].y <= points[1].y;
  const bool thirdUpper = points[2].y <= points[3].y;
  quad.corners[0] = firstUpper ? points[0] : points[1];
  quad.corners[3] = firstUpper ? points[1] : points[0];
  quad.corners[1] = thirdUpper ? points[2] : points[3];
  quad.corners[2] = thirdUpper ? points[3] : points[2];
  shortSide = std::min(rect.size.width, rect.size.height);
  return quad;
}

// The mean probability inside the quad.
float meanInside(const cv::Mat& probability, const TextQuad& quad) {
  // The bounds are clipped to the map, so a quad wholly outside it comes out empty and scores 0,
  // below the line threshold.
  const cv::Rect bounds = quadBounds(quad, probability.cols, probability.rows);
  if (bounds.empty()) return 0;
  cv::Mat mask = cv::Mat::zeros(bounds.size(), CV_8U);
  std::vector<cv::Point> polygon;
  for (const cv::Point2f& corner : quad.corners) {
    // The mask covers only the bounds, so the corners are moved to its origin.
    polygon.emplace_back(static_cast<int>(corner.x) - bounds.x, static_cast<int>(corner.y) - bounds.y);
  }
  cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(1));
  return static_cast<float>(cv::mean(probability(bounds), mask)[0]);
}

// The mean probability within a region's own outline.
float meanWithin(const cv::Mat& probability, const std::vector<cv::Point>& contour) {
  const cv::Rect bounds = cv::boundingRect(contour) & cv::Rect(0, 0, probability.cols, probability.rows);
  if (bounds.empty()) return 0;
  cv::Mat mask = cv::Mat::zeros(bounds.size(), CV_8U);
  cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{contour}, cv::Scalar(1), cv::LINE_8, 0, -bounds.tl());
  return static_cast<float>(cv::mean(probability(bounds), mask)[0]);
}

}  // namespace

// Takes the median of each channel by itself, so a few odd pixels at the edge don't sway it,
// though the result may be a colour no pixel has. Corner pixels are counted more than once. The
// image must have at least one pixel.
cv::Scalar edgeColour(const cv::Mat& bgr) {
  std::vector<uchar> channels[3];
  auto take = [&](int y, int x) {
    const cv::Vec3b& p = bgr.at<cv::Vec3b>(y, x);
    for (int c = 0; c < 3; ++c) channels[c].push_back(p[c]);
  };
  for (int x = 0; x < bgr.cols; ++x) {
    take(0, x);
    take(bgr.rows - 1, x);
  }
  for (int y = 0; y < bgr.rows; ++y) {
    take(y, 0);
    take(y, bgr.cols - 1);
  }
  cv::Scalar colour;
  for (int c = 0; c < 3; ++c) {
    auto middle = channels[c].begin() + channels[c].size() / 2;
    std::nth_element(channels[c].begin(), middle, channels[c].end());
    colour[c] = *middle;
  }
  return colour;
}

DetectionImage frameForDetection(const cv::Mat& bgr) {
  DetectionImage framed{bgr, 0, 0};
  const int shortSide = std::min(bgr.rows, bgr.cols);
  if (shortSide <= kFramedHeight) {
    // A crop 40 high and 1000 wide gets a border of 20 and becomes 80 x 1040.
    const int border = std::max(8, shortSide / 2);
    cv::copyMakeBorder(bgr, framed.image, border, border, border, border, cv::BORDER_CONSTANT,
                       edgeColour(bgr));
    framed.left = framed.top = border;
  }
  // A strip still very long for its width gets a border along its long
  // sides too, above and below a wide one, left and right of a tall one.
  const cv::Mat& image = framed.image;
  const bool wide = image.cols >= image.rows;
  const int length = wide ? image.cols : image.rows, across = wide ? image.rows : image.cols;
  if (across <= kThinnest || length > kWidestRatio * across) {
    // Continuing that example, 1040 is more than 8 x 80, so the wanted height is 1040 / 8 x 2 =
    // 260. A further 90 goes above and below, and top ends at 20 + 90 = 110 while left stays 20.
    const int wanted = std::max(length / kWidestRatio, kThinnest) * 2;
    const int border = std::max(0, (wanted - across) / 2);
    if (border > 0) {
      // A separate Mat is needed because image refers to framed.image, which is replaced only once
      // the border has been made.
      cv::Mat padded;
      cv::copyMakeBorder(image, padded, wide ? border : 0, wide ? border : 0, wide ? 0 : border,
                         wide ? 0 : border, cv::BORDER_CONSTANT, edgeColour(image));
      framed.image = padded;
      (wide ? framed.top : framed.left) += border;
    }
  }
  return framed;
}

cv::Mat textProbability(NeuralModels& models, const cv::Mat& bgr) {
  cv::Mat input;
  bgr.convertTo(input, CV_32FC3, 1.0 / 255);
  input -= kMean;
  cv::divide(input, kDeviation, input);
  cv::Mat blob = cv::dnn::blobFromImage(input);
  cv::dnn::Net& net = detectorFor(models, bgr.cols, bgr.rows);
  net.setInput(blob);
  cv::Mat output = net.forward();
  // Batch 1, channel 1: the map is the output's plane.
  return cv::Mat(bgr.rows, bgr.cols, CV_32F, output.ptr<float>()).clone();
}

std::vector<TextQuad> findTextQuads(NeuralModels& models, const cv::Mat& bgr) {
  const int height = bgr.rows, width = bgr.cols;
  double ratio = 1;
  if (std::max(height, width) > kDetectorSide) ratio = static_cast<double>(kDetectorSide) / std::max(height, width);
  const int inputHeight = std::max(32, static_cast<int>(std::lround(height * ratio / 32)) * 32);
  const int inputWidth = std::max(32, static_cast<int>(std::lround(width * ratio / 32)) * 32);
  cv::Mat input;
  cv::resize(bgr, input, cv::Size(inputWidth, inputHeight));
  const cv::Mat probability = textProbability(models, input);
  return quadsOfMap(probability, static_cast<double>(width) / inputWidth,
                    static_cast<double>(height) / inputHeight);
}

std::vector<TextQuad> quadsOfMap(const cv::Mat& probability, double scaleX, double scaleY,
                                 size_t mostRegions) {
  // An 8-bit map holds the probabilities times 255.
  const double unit = probability.depth() == CV_8U ? 255.0 : 1.0;
  cv::Mat text = probability > kTextProbability * unit;
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(text, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
  std::vector<TextQuad> quads;
  for (size_t i = 0; i < contours.size() && i < mostRegions; ++i) {
    float shortSide = 0;
    TextQuad core = quadOf(cv::minAreaRect(contours[i]), shortSide);
    if (shortSide < 3) continue;
    const float score = static_cast<float>(meanInside(probability, core) / unit);
    if (score < kLineScore) {
      // A long line whose region bulges at one end (a raised footnote mark
      // before it, say) tilts its box, which then covers page past its
      // ends: its region's own outline tells whether it is text. Such a
      // line keeps its box's score, below kLineScore.
      const cv::RotatedRect region = cv::minAreaRect(contours[i]);
      const float longSide = std::max(region.size.width, region.size.height);
      if (longSide < kLongLine * shortSide || meanWithin(probability, contours[i]) / unit < kLineScore) continue;
    }
    const std::vector<cv::Point2f> corners(core.corners.begin(), core.corners.end());
    const double perimeter = cv::arcLength(corners, true);
    if (perimeter <= 0) continue;
    const double grow = cv::contourArea(corners) * kUnclip / perimeter;
    cv::RotatedRect rect = cv::minAreaRect(corners);
    rect.size.width += static_cast<float>(2 * grow);
    rect.size.height += static_cast<float>(2 * grow);
    TextQuad line = quadOf(rect, shortSide);
    if (shortSide < 5) continue;
    for (cv::Point2f& corner : line.corners) {
      corner.x = static_cast<float>(std::max(0.0, std::round(corner.x * scaleX)));
      corner.y = static_cast<float>(std::max(0.0, std::round(corner.y * scaleY)));
    }
    line.score = score;
    quads.push_back(line);
  }
  return quads;
}

cv::Mat cropQuad(const cv::Mat& image, const TextQuad& quad, const cv::Scalar* outside) {
  const auto& c = quad.corners;
  const int width = static_cast<int>(std::max(cv::norm(c[0] - c[1]), cv::norm(c[2] - c[3])));
  const int height = static_cast<int>(std::max(cv::norm(c[0] - c[3]), cv::norm(c[1] - c[2])));
  if (width < 2 || height < 2) return cv::Mat();
  // These targets follow the order of the quad's corners, clockwise from the top-left; another
  // order would turn or mirror the strip.
  const cv::Point2f to[4] = {{0, 0},
                             {static_cast<float>(width), 0},
                             {static_cast<float>(width), static_cast<float>(height)},
                             {0, static_cast<float>(height)}};
  const cv::Mat transform = cv::getPerspectiveTransform(c.data(), to);
  cv::Mat strip;
  cv::warpPerspective(image, strip, transform, cv::Size(width, height), cv::INTER_CUBIC,
                      outside ? cv::BORDER_CONSTANT : cv::BORDER_REPLICATE,
                      outside ? *outside : cv::Scalar());
  return strip;
}

cv::Rect quadBounds(const TextQuad& quad, int width, int height) {
  float left = quad.corners[0].x, right = left, top = quad.corners[0].y, bottom = top;
  for (const cv::Point2f& corner : quad.corners) {
    left = std::min(left, corner.x);
    right = std::max(right, corner.x);
    top = std::min(top, corner.y);
    bottom = std::max(bottom, corner.y);
  }
  const int x0 = std::clamp(static_cast<int>(std::floor(left)), 0, width);
  const int y0 = std::clamp(static_cast<int>(std::floor(top)), 0, height);
  // The right and bottom ends are exclusive, hence the extra 1: corners from 10.2 to 20.5 give
  // columns 10 to 21. Clamping both ends makes a quad beyond the image come out with no width or
  // height.
  const int x1 = std::clamp(static_cast<int>(std::ceil(right)) + 1, 0, width);
  const int y1 = std::clamp(static_cast<int>(std::ceil(bottom)) + 1, 0, height);
  return cv::Rect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace brindlow
