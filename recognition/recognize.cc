#include "recognition/recognize.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "recognition/gutter.h"
#include "recognition/image/decode.h"
#include "recognition/line_choice.h"
#include "recognition/neural/detect.h"
#include "recognition/orientation.h"
#include "recognition/overlaps.h"
#include "recognition/page_image.h"
#include "recognition/text_scale.h"
#include "recognition/layout/columns.h"
#include "recognition/layout/page_text.h"

namespace brindlow {
namespace {

// Past this many pixels a colour image is read from a grey copy.
constexpr size_t kColourPixels = 16u * 1000 * 1000;

// A strip at least this much taller than wide holds a line running up or
// down on an upright page (a vertical label): it is read turned a quarter
// anticlockwise, as such labels are mostly printed.
constexpr double kUprightStrip = 1.5;

// The image as the detector sees it: brought down to kDetectorSide at most,
// framed when small (see frameForDetection), in BGR; `scaleX` and `scaleY`
// are its width and height over the page's, before the frame.
struct DetectorView {
  DetectionImage framed;
  double scaleX = 1;
  double scaleY = 1;
};

DetectorView detectorView(const cv::Mat& pixels) {
  DetectorView view;
  const int longest = std::max(pixels.rows, pixels.cols);
  cv::Mat bgr;
  if (pixels.rows > kFramedHeight && longest > kDetectorSide) {
    const double scale = static_cast<double>(kDetectorSide) / longest;
    view.scaleX = view.scaleY = scale;
    // A side that the scale would bring under half a pixel (an image some
    // 50 times taller than wide) is kept at one pixel.
    cv::Size size;  // empty: OpenCV takes it from the scale
    if (cvRound(pixels.cols * scale) < 1 || cvRound(pixels.rows * scale) < 1) {
      size = cv::Size(std::max(1, cvRound(pixels.cols * scale)), std::max(1, cvRound(pixels.rows * scale)));
      view.scaleX = static_cast<double>(size.width) / pixels.cols;
      view.scaleY = static_cast<double>(size.height) / pixels.rows;
    }
    cv::Mat smaller;
    cv::resize(pixels, smaller, size, scale, scale, cv::INTER_AREA);
    bgr = bgrOf(smaller);
  } else {
    bgr = bgrOf(pixels);
  }
  view.framed = frameForDetection(bgr);
  return view;
}

// A line found, in the page's own pixels and in the upright page's.
struct FoundLine {
  TextQuad onPage;     // corners on the image as stored, in reading direction
  TextQuad upright;    // corners on the upright page
};

// The detector's order: top to bottom, then left to right, by the first
// corner; the reading order keeps it among lines it cannot tell apart.
bool detectorOrder(const TextQuad& a, const TextQuad& b) {
  if (a.corners[0].y != b.corners[0].y) return a.corners[0].y < b.corners[0].y;
  return a.corners[0].x < b.corners[0].x;
}

// The lines of the page turned by `turn`, in the turned page's pixels:
// those of the whole-page view, and those the finer looks add where its
// text is small.
std::vector<TextQuad> linesTurned(NeuralModels& models, const DetectorView& view, const cv::Mat& pixels,
                                  const cv::Scalar& edge, PageTurn turn) {
  const cv::Mat& framed = view.framed.image;
  std::vector<TextQuad> quads = findTextQuads(models, turned(framed, turn));
  std::stable_sort(quads.begin(), quads.end(), detectorOrder);
  for (TextQuad& quad : quads) {
    for (cv::Point2f& corner : quad.corners) {
      // Back from the turned view to the framed view, out of the frame, up
      // to the page's size, and onto the turned page.
      cv::Point2f p = unturned(corner, turn, framed.cols, framed.rows);
      p.x = static_cast<float>((p.x - view.framed.left) / view.scaleX);
      p.y = static_cast<float>((p.y - view.framed.top) / view.scaleY);
      corner = turnedPoint(p, turn, pixels.cols, pixels.rows);
    }
  }
  const ScaledLines scaled =
      linesAtTextScale(models, pixels, turn, edge, std::min(view.scaleX, view.scaleY), quads);
  if (scaled.finer.empty() &&
      std::count(scaled.coarseKept.begin(), scaled.coarseKept.end(), true) == static_cast<std::ptrdiff_t>(quads.size())) {
    return quads;
  }
  std::vector<TextQuad> lines;
  for (size_t i = 0; i < quads.size(); ++i) {
    if (scaled.coarseKept[i]) lines.push_back(quads[i]);
  }
  lines.insert(lines.end(), scaled.finer.begin(), scaled.finer.end());
  std::stable_sort(lines.begin(), lines.end(), detectorOrder);
  return lines;
}

// A line of the page turned by `turn` (in the turned page's pixels) back on
// the page as stored.
TextQuad onStoredPage(const TextQuad& quad, PageTurn turn, const cv::Mat& pixels) {
  TextQuad stored = quad;
  for (cv::Point2f& corner : stored.corners) corner = unturned(corner, turn, pixels.cols, pixels.rows);
  return stored;
}

// The line cut out of the page, straight, in BGR.
cv::Mat stripOf(const cv::Mat& pixels, const TextQuad& quad, const cv::Scalar& edge);

// The tallest strip the orientation is judged on: the classifier sees 48
// rows, and Tesseract reads a taller one no better, only slower.
constexpr int kJudgedHeight = 48;

// The lines of the page, found on the upright view of it at the scales
// their text needs.
std::vector<FoundLine> findLines(Recognizer& recognizer, const DetectorView& view, const cv::Mat& pixels,
                                 const cv::Scalar& edge, PageTurn& turn, int& uprightWidth,
                                 int& uprightHeight) {
  PageLook look;
  look.lines = [&](PageTurn t) { return linesTurned(recognizer.models, view, pixels, edge, t); };
  look.strip = [&](PageTurn t, const TextQuad& quad) {
    cv::Mat strip = stripOf(pixels, onStoredPage(quad, t, pixels), edge);
    if (strip.rows > kJudgedHeight) {
      const double shrink = static_cast<double>(kJudgedHeight) / strip.rows;
      cv::resize(strip, strip, cv::Size(), shrink, shrink, cv::INTER_AREA);
    }
    return strip;
  };
  UprightLines upright = findUprightLines(recognizer.models, look);
  turn = upright.turn;
  const bool sideways = turn == PageTurn::quarter || turn == PageTurn::threeQuarters;
  uprightWidth = sideways ? pixels.rows : pixels.cols;
  uprightHeight = sideways ? pixels.cols : pixels.rows;
  partOverlappingNeighbours(upright.quads);
  std::vector<FoundLine> lines;
  for (const TextQuad& quad : upright.quads) lines.push_back({onStoredPage(quad, turn, pixels), quad});
  return lines;
}

// The quad grown along its line by kLineEnds of its height at its end: the
// detector's box ends at the last character's core, and the recognisers,
// seeing it cut, drop it, or the full stop after it. On the tuning sets that
// cut the error of Chinese pages by a tenth and of English ones by half.
// Grown at the start too, a line took in the icon before a poster's badge
// (") 冰点标准"); twice as long, more of its neighbours.
constexpr double kLineEnds = 0.15;
// A column of the added length is a rule when it differs from the strip's
// median by kRuleContrast levels in kRuleRows of its rows.
constexpr int kRuleContrast = 60;
constexpr double kRuleRows = 0.95;
TextQuad lengthened(TextQuad quad) {
  auto& c = quad.corners;
  const cv::Point2f along = c[1] - c[0];
  const double length = cv::norm(along);
  if (length <= 0) return quad;
  const cv::Point2f step = along * static_cast<float>(kLineEnds * cv::norm(c[3] - c[0]) / length);
  c[1] += step;
  c[2] += step;
  return quad;
}

// True when a column of `grey` is ink from top to bottom, as a table's rule
// is and no character is: the line's box leaves a margin above and below
// its characters.
bool ruleColumn(const cv::Mat& grey, int x, int background) {
  int ink = 0;
  for (int y = 0; y < grey.rows; ++y) ink += std::abs(grey.at<uchar>(y, x) - background) > kRuleContrast;
  return ink >= kRuleRows * grey.rows;
}

// The lengthened strip of a line without the added length when that holds a
// rule (a table's cell): there the recognisers read the rule as "|".
cv::Mat withoutRuledEnd(const cv::Mat& strip) {
  if (strip.empty()) return strip;
  // The strip is as high as the line, the added length a share of that.
  const int added = static_cast<int>(kLineEnds * strip.rows);
  if (added <= 0 || 2 * added >= strip.cols) return strip;
  cv::Mat grey;
  cv::cvtColor(strip, grey, cv::COLOR_BGR2GRAY);
  std::vector<uchar> values(grey.begin<uchar>(), grey.end<uchar>());
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  const int background = values[values.size() / 2];
  for (int x = strip.cols - added; x < strip.cols; ++x) {
    if (ruleColumn(grey, x, background)) return strip.colRange(0, strip.cols - added).clone();
  }
  return strip;
}

// The median colour of the page's edges, the colour past them when a
// line's box reaches beyond: only the edges are turned into BGR.
cv::Scalar pageEdge(const cv::Mat& pixels) {
  cv::Mat edges;
  cv::hconcat(std::vector<cv::Mat>{bgrOf(pixels.row(0)), bgrOf(pixels.row(pixels.rows - 1)),
                                   bgrOf(pixels.col(0)).t(), bgrOf(pixels.col(pixels.cols - 1)).t()},
              edges);
  return edgeColour(edges);
}

// The line cut out of the page, straight, in BGR.
cv::Mat stripOf(const cv::Mat& pixels, const TextQuad& quad, const cv::Scalar& edge) {
  const cv::Rect bounds = quadBounds(quad, pixels.cols, pixels.rows);
  if (bounds.width < 2 || bounds.height < 2) return cv::Mat();
  // Only the part under the box is converted: a photo's BGR copy would be
  // as large as the photo.
  const int pad = 2;
  const cv::Rect around = (bounds + cv::Size(2 * pad, 2 * pad) - cv::Point(pad, pad)) &
                          cv::Rect(0, 0, pixels.cols, pixels.rows);
  cv::Mat part = bgrOf(pixels(around));
  TextQuad local = quad;
  for (cv::Point2f& c : local.corners) c -= cv::Point2f(static_cast<float>(around.x), static_cast<float>(around.y));
  cv::Mat strip = cropQuad(part, local, &edge);
  if (strip.rows >= kUprightStrip * strip.cols) strip = turned(strip, PageTurn::threeQuarters);
  return strip;
}

PixelBox pixelBoxOf(const TextQuad& quad, int width, int height) {
  const cv::Rect r = quadBounds(quad, width, height);
  return {r.x, r.y, r.x + r.width, r.y + r.height};
}

// The box turned from pixels with a top-left origin into the normalised
// lower-left convention.
Rect normalisedBox(const PixelBox& box, int width, int height) {
  Rect rect;
  rect.x = static_cast<double>(box.left) / width;
  rect.y = static_cast<double>(height - box.bottom) / height;
  rect.width = static_cast<double>(box.right - box.left) / width;
  rect.height = static_cast<double>(box.bottom - box.top) / height;
  return rect;
}

// The line read as an observation, its box on the upright page; nothing
// when its strip is empty or it reads as nothing.
std::optional<TextObservation> observe(Recognizer& recognizer, const cv::Mat& pixels, const cv::Scalar& edge,
                                       const FoundLine& line, int uprightWidth, int uprightHeight,
                                       PageScript& script) {
  const cv::Mat strip = withoutRuledEnd(stripOf(pixels, lengthened(line.onPage), edge));
  if (strip.empty()) return std::nullopt;
  std::optional<Candidate> reading =
      readLine(recognizer.engine, recognizer.models, recognizer.mode, strip, script, recognizer.times);
  if (!reading) return std::nullopt;
  TextObservation observation;
  observation.boundingBox = normalisedBox(pixelBoxOf(line.upright, uprightWidth, uprightHeight),
                                          uprightWidth, uprightHeight);
  observation.topCandidate = std::move(reading);
  observation.pixels = pixelBoxOf(line.onPage, pixels.cols, pixels.rows);
  return observation;
}

// The upright page's columns where the line holds ink (none for a strip
// read turned, whose columns run down the page: its whole box counts).
std::vector<int> inkOnPage(const cv::Mat& pixels, const cv::Scalar& edge, const FoundLine& line, int uprightWidth) {
  std::vector<int> xs;
  const cv::Mat strip = stripOf(pixels, line.onPage, edge);
  if (strip.empty()) return xs;
  const auto& c = line.upright.corners;
  if (cv::norm(c[3] - c[0]) >= kUprightStrip * cv::norm(c[1] - c[0])) {
    const cv::Rect box = quadBounds(line.upright, uprightWidth, std::numeric_limits<int>::max());
    for (int x = box.x; x < box.x + box.width; ++x) xs.push_back(x);
    return xs;
  }
  const std::vector<bool> inked = inkColumns(strip);
  // The strip is the quad warped straight, not stretched evenly along it:
  // each of its columns is found on the page through the same warp.
  const float w = static_cast<float>(strip.cols), h = static_cast<float>(strip.rows);
  const cv::Point2f straight[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  const cv::Mat toPage = cv::getPerspectiveTransform(straight, line.upright.corners.data());
  std::vector<cv::Point2f> middles, onPage;
  for (size_t i = 0; i < inked.size(); ++i) {
    if (inked[i]) middles.emplace_back(static_cast<float>(i) + 0.5f, h / 2);
  }
  if (middles.empty()) return xs;
  cv::perspectiveTransform(middles, onPage, toPage);
  for (const cv::Point2f& p : onPage) {
    const int column = std::clamp(static_cast<int>(std::floor(p.x)), 0, uprightWidth - 1);
    if (xs.empty() || xs.back() != column) xs.push_back(column);
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  return xs;
}

// The observations with the lines the line finder joined across a gutter
// between columns parted there, each half read, when the page's ink shows
// the gutter (a run of blank page through every line, see partedAt) and the
// page is then read in columns; otherwise nothing. `found[k]` is the line
// observations[k] was read from.
std::optional<std::vector<TextObservation>> partedAtGutter(
    Recognizer& recognizer, const cv::Mat& pixels, const cv::Scalar& edge, PageTurn turn,
    const std::vector<FoundLine>& found, const std::vector<TextObservation>& observations,
    int uprightWidth, int uprightHeight, PageScript& script) {
  // Two columns of running text hold this many lines at least; a page in
  // columns already needs no look at its ink.
  const ColumnRule rule;
  if (observations.size() < 2 * static_cast<size_t>(rule.leastLines) || columnBlocks(observations).size() > 1) {
    return std::nullopt;
  }
  std::vector<bool> inked(uprightWidth, false);
  std::vector<std::vector<int>> inkX;
  std::vector<int> heights;
  for (const FoundLine& line : found) {
    inkX.push_back(inkOnPage(pixels, edge, line, uprightWidth));
    for (int x : inkX.back()) inked[x] = true;
    heights.push_back(quadBounds(line.upright, uprightWidth, uprightHeight).height);
  }
  // A gutter is at least half as wide as a line is high: wider than the
  // space between two words.
  std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
  std::vector<std::pair<int, int>> runs = blankRuns(inked, heights[heights.size() / 2] / 2);
  std::stable_sort(runs.begin(), runs.end(), [](const std::pair<int, int>& a, const std::pair<int, int>& b) {
    return a.second - a.first > b.second - b.first;
  });
  for (const auto& [first, last] : runs) {
    const Gutter gutter{static_cast<double>(first) / uprightWidth, static_cast<double>(last) / uprightWidth};
    std::vector<GutterSide> sides;
    for (size_t k = 0; k < found.size(); ++k) {
      const bool onLeft = !inkX[k].empty() && inkX[k].front() < first;
      const bool onRight = !inkX[k].empty() && inkX[k].back() >= last;
      const Rect& box = observations[k].boundingBox;
      const bool middleLeft = box.x + box.width / 2 < (gutter.left + gutter.right) / 2;
      sides.push_back(onLeft && onRight ? GutterSide::across
                      : onLeft || onRight ? (onLeft ? GutterSide::left : GutterSide::right)
                      : (middleLeft ? GutterSide::left : GutterSide::right));
    }
    const std::optional<std::vector<TextObservation>> parted = partedAt(observations, sides, gutter, rule);
    if (!parted) continue;
    // The parted lines in the order partedAt gives them, each half read.
    std::vector<TextObservation> read;
    size_t next = 0;  // into *parted
    for (size_t k = 0; k < found.size(); ++k) {
      if (sides[k] != GutterSide::across) {
        read.push_back((*parted)[next++]);
        continue;
      }
      const TextQuad& quad = found[k].upright;
      const TextQuad halves[2] = {quadPart(quad, 0, shareAlong(quad, first)),
                                  quadPart(quad, shareAlong(quad, last), 1)};
      for (const TextQuad& half : halves) {
        const FoundLine line{onStoredPage(half, turn, pixels), half};
        std::optional<TextObservation> observation =
            observe(recognizer, pixels, edge, line, uprightWidth, uprightHeight, script);
        if (observation) {
          observation->boundingBox = (*parted)[next].boundingBox;
          read.push_back(std::move(*observation));
        }
        ++next;
      }
    }
    if (columnBlocks(read).size() > 1) return read;
  }
  return std::nullopt;
}

PageResult readPage(Recognizer& recognizer, PageImage& page) {
  PageTurn turn = PageTurn::none;
  int uprightWidth = 0, uprightHeight = 0;
  std::vector<FoundLine> lines;
  cv::Scalar edge;
  {
    StageClock clock(recognizer.times.detect);
    const DetectorView view = detectorView(page.pixels);
    // The lines of a large photo are cut from a grey copy of it: its colour
    // takes four bytes a pixel, and the detector has seen the colour already.
    if (page.pixels.channels() == 4 && page.pixels.total() > kColourPixels) {
      cv::Mat grey;
      cv::transform(page.pixels, grey, cv::Matx14f(0, 0.114f, 0.587f, 0.299f));
      page.pixels = grey;
      page.decoded.reset();
    }
    edge = pageEdge(page.pixels);
    lines = findLines(recognizer, view, page.pixels, edge, turn, uprightWidth, uprightHeight);
  }
  const cv::Mat& pixels = page.pixels;
  std::vector<TextObservation> observations;
  std::vector<FoundLine> found;  // the line each observation was read from
  PageScript script;
  for (const FoundLine& line : lines) {
    std::optional<TextObservation> observation =
        observe(recognizer, pixels, edge, line, uprightWidth, uprightHeight, script);
    if (!observation) continue;
    observations.push_back(std::move(*observation));
    found.push_back(line);
  }
  // Only --lines reads columns one after the other: in the default mode a
  // parted line would be read as the two halves of one row.
  if (recognizer.mode.asLines) {
    std::optional<std::vector<TextObservation>> parted = partedAtGutter(
        recognizer, pixels, edge, turn, found, observations, uprightWidth, uprightHeight, script);
    if (parted) observations = std::move(*parted);
  }
  return assemblePage(std::move(observations), recognizer.mode.asLines);
}

}  // namespace

void quietLibraries() {
  quietDecoder();
  quietEngine();
  quietNeural();
}

void recognizeOnCallingThreadOnly() {
  engineOnCallingThreadOnly();
  cv::setNumThreads(1);
}

const std::vector<std::string>& readableSuffixes() { return decodableSuffixes(); }

std::string recognizerLanguages(ReadMode mode) { return engineLanguages(mode); }

EngineVersions recognizerVersions() { return engineVersions(); }

std::string recognizerModels() { return kModelsDescription; }

std::string unusableModelFile(const std::string& modelsDir) {
  const ModelFault fault = changedModelFile(modelsDir);
  return fault.path.empty() ? std::string() : fault.path + ": " + fault.reason;
}

LoadFailure loadRecognizer(Recognizer& recognizer, const std::string& tessdataDir,
                           const std::string& modelsDir, ReadMode mode, std::string* modelFault) {
  recognizer.mode = mode;
  if (!loadEngine(recognizer.engine, tessdataDir, mode)) return LoadFailure::languageData;
  ModelFault fault;
  if (loadNeuralModels(recognizer.models, modelsDir, fault)) return LoadFailure::none;
  if (modelFault) *modelFault = fault.path + ": " + fault.reason;
  return LoadFailure::models;
}

PageResult recognizePage(Recognizer& recognizer, int dirFd, const std::string& path) {
  if (!recognizer.engine.latin) return notRead(Unread::engineCrash, "no engine loaded");
  try {
    PageImage page;
    {
      StageClock clock(recognizer.times.decode);
      DecodeFailure failure;
      PixPtr decoded = decodeImage(dirFd, path, &failure);
      if (!decoded) return notRead(failure.why, failure.detail);
      if (!pageImageOf(std::move(decoded), page)) return notRead(Unread::outOfMemory);
    }
    return readPage(recognizer, page);
  } catch (const std::bad_alloc&) {
    return notRead(Unread::outOfMemory);
  } catch (const cv::Exception& e) {
    if (isOutOfMemory(e)) return notRead(Unread::outOfMemory);
    return notRead(Unread::engineCrash, e.err);
  }
}

}  // namespace brindlow
