#include "recognition/text_scale.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "recognition/page_image.h"

namespace brindlow {
namespace {

double edgeLength(const cv::Point2f& a, const cv::Point2f& b) { return cv::norm(a - b); }

// The quad's height across its text, in the pixels it is given in.
double quadHeight(const TextQuad& quad) {
  return std::max(edgeLength(quad.corners[0], quad.corners[3]),
                  edgeLength(quad.corners[1], quad.corners[2]));
}

// True when the line runs across the page (its box is wider than high).
// One running up or down at a coarse look may be a column of small print
// seen as one stroke, and is never sure.
bool runsAcross(const TextQuad& quad) {
  const double width = std::max(edgeLength(quad.corners[0], quad.corners[1]),
                                edgeLength(quad.corners[3], quad.corners[2]));
  return width >= quadHeight(quad);
}

// True when a line found at a coarser look is sure enough that no finer
// look is needed where it lies: high enough at its scale, running across,
// and with a box the map fills (one found by its outline alone may be
// lines run together).
bool sureAtItsScale(const ScaledQuad& line, const ScaleLadder& ladder) {
  return heightAtScale(line) >= ladder.leastSure && runsAcross(line.quad) && line.quad.score >= kLineScore;
}

// How far a height at its scale lies from the finder's best, on a log scale.
double distanceFromBest(const ScaledQuad& line, const ScaleLadder& ladder) {
  return std::fabs(std::log(std::max(heightAtScale(line), 1.0) / ladder.preferredHeight));
}

std::vector<cv::Point2f> cornersOf(const TextQuad& quad) {
  return std::vector<cv::Point2f>(quad.corners.begin(), quad.corners.end());
}

// The share of `a`'s area that `b` covers.
double coveredShare(const TextQuad& a, const TextQuad& b) {
  const cv::Rect2f boundsA = cv::boundingRect(cornersOf(a));
  const cv::Rect2f boundsB = cv::boundingRect(cornersOf(b));
  if ((boundsA & boundsB).area() <= 0) return 0;
  const std::vector<cv::Point2f> polygonA = cornersOf(a), polygonB = cornersOf(b);
  const double areaA = std::fabs(cv::contourArea(polygonA));
  if (areaA <= 0) return 0;
  std::vector<cv::Point2f> overlap;
  return cv::intersectConvexConvex(polygonA, polygonB, overlap, true) / areaA;
}

// True when two lines cover much the same text: their overlap is at least
// half of the smaller one.
bool sameText(const TextQuad& a, const TextQuad& b) {
  const double areaA = std::fabs(cv::contourArea(cornersOf(a)));
  const double areaB = std::fabs(cv::contourArea(cornersOf(b)));
  return areaA <= areaB ? coveredShare(a, b) >= 0.5 : coveredShare(b, a) >= 0.5;
}

// True when the line `kept` reads all the words of `other`: it runs across
// the whole of it, and the middle of each lies within the other's height.
// A coarse look's box is loose about its letters, so a finer look's line
// may fill less than half of it and still read every word it holds.
bool readsAcross(const cv::Rect2f& kept, const cv::Rect2f& other) {
  const cv::Rect2f overlap = kept & other;
  const float keptMiddle = kept.y + kept.height / 2, otherMiddle = other.y + other.height / 2;
  return overlap.width >= 0.8f * other.width && keptMiddle >= other.y &&
         keptMiddle <= other.y + other.height && otherMiddle >= kept.y &&
         otherMiddle <= kept.y + kept.height;
}

// The page turned upright, read a part at a time at any scale.
struct UprightPage {
  const cv::Mat& pixels;  // as stored
  PageTurn turn;
  int width;   // upright
  int height;
  cv::Scalar edge;  // the colour past its edges
};

cv::Size sizeAt(const UprightPage& page, double scale) {
  return cv::Size(static_cast<int>(std::ceil(page.width * scale)),
                  static_cast<int>(std::ceil(page.height * scale)));
}

// The part `wanted` of the upright page at `scale` (in that scale's pixels)
// as 8-bit BGR; what lies past the page's edges holds the page's edge colour.
cv::Mat viewAt(const UprightPage& page, double scale, const cv::Rect& wanted) {
  cv::Mat view(wanted.size(), CV_8UC3, page.edge);
  const cv::Size whole = sizeAt(page, scale);
  const cv::Rect inside = wanted & cv::Rect(cv::Point(0, 0), whole);
  if (inside.empty()) return view;
  const float x0 = static_cast<float>(std::floor(inside.x / scale));
  const float y0 = static_cast<float>(std::floor(inside.y / scale));
  const float x1 = static_cast<float>(std::min<double>(page.width, std::ceil(inside.br().x / scale)));
  const float y1 = static_cast<float>(std::min<double>(page.height, std::ceil(inside.br().y / scale)));
  const cv::Point2f a = unturned({x0, y0}, page.turn, page.pixels.cols, page.pixels.rows);
  const cv::Point2f b = unturned({x1, y1}, page.turn, page.pixels.cols, page.pixels.rows);
  const cv::Rect stored = cv::Rect(cv::Point(static_cast<int>(std::min(a.x, b.x)), static_cast<int>(std::min(a.y, b.y))),
                                   cv::Point(static_cast<int>(std::max(a.x, b.x)), static_cast<int>(std::max(a.y, b.y)))) &
                          cv::Rect(0, 0, page.pixels.cols, page.pixels.rows);
  if (stored.width < 1 || stored.height < 1) return view;
  const cv::Mat part = turned(bgrOf(page.pixels(stored)), page.turn);
  cv::Mat target = view(inside - wanted.tl());
  cv::resize(part, target, inside.size(), 0, 0, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
  return view;
}

// True when a tile (at `scale`, covering `where` of that scale's pixels)
// holds text the looks so far could not have found, or found too small to
// be sure of: marks of ink outside the `sure` lines as tall as letters at
// this scale, and too short at the last one (`previous`) for a sure line.
// Rules, frames and pictures are not letters, and a few marks are an icon.
bool holdsUnfoundText(const cv::Mat& tile, const cv::Rect& where, double scale, double previous,
                      const std::vector<const TextQuad*>& sure, const ScaleLadder& ladder) {
  cv::Mat grey, steps;
  cv::cvtColor(tile, grey, cv::COLOR_BGR2GRAY);
  cv::morphologyEx(grey, steps, cv::MORPH_GRADIENT, cv::Mat());
  cv::Mat ink = steps >= ladder.inkContrast;
  // The tile's marks before any sure line's are taken out, found on first
  // need. A look that reduces the page can run lines together where their
  // letters are too small for it to see the gaps between them: a sure box
  // far taller than the letters it holds at this finer scale is such lines,
  // and its ink is left for this look to find. Larger than stored, lines
  // are read from the page's own pixels, whatever the look that found them.
  const bool reduced = scale <= 1;
  bool marksFound = false;
  std::vector<cv::Rect> marksBefore;
  for (const TextQuad* line : sure) {
    std::vector<cv::Point> polygon;
    for (const cv::Point2f& corner : line->corners) {
      const cv::Point2f p(static_cast<float>(corner.x * scale), static_cast<float>(corner.y * scale));
      polygon.emplace_back(static_cast<int>(std::lround(p.x - where.x)), static_cast<int>(std::lround(p.y - where.y)));
    }
    const cv::Rect bounds = cv::boundingRect(polygon);
    if ((bounds & cv::Rect(0, 0, where.width, where.height)).empty()) continue;
    if (reduced && !marksFound) {
      cv::Mat labels, stats, centres;
      const int count = cv::connectedComponentsWithStats(ink, labels, stats, centres, 8, CV_32S);
      for (int i = 1; i < count; ++i) {
        marksBefore.emplace_back(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                                 stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
      }
      marksFound = true;
    }
    if (reduced && !holdsOneRow(marksBefore, bounds, ladder)) continue;
    cv::fillConvexPoly(ink, polygon, cv::Scalar(0));
    // And around the box, by half its height: the ends of its letters and
    // the marks that hang past it are its own.
    const int around = std::max(3, static_cast<int>(std::lround(quadHeight(*line) * scale)));
    cv::polylines(ink, std::vector<std::vector<cv::Point>>{polygon}, true, cv::Scalar(0), around);
  }
  if (cv::countNonZero(ink) == 0) return false;
  cv::Mat labels, stats, centres;
  const int marks = cv::connectedComponentsWithStats(ink, labels, stats, centres, 8, CV_32S);
  // A line's box stands some 1.3 times its letters' marks.
  const double tallest = ladder.leastSure / 1.3 * scale / previous;
  // Letters this small run together into words: a mark stands for as many
  // letters as it is wider than high.
  double letters = 0;
  for (int i = 1; i < marks; ++i) {
    const int height = stats.at<int>(i, cv::CC_STAT_HEIGHT), width = stats.at<int>(i, cv::CC_STAT_WIDTH);
    if (height >= ladder.leastLetter && height < tallest && width <= ladder.widestMark * height) {
      letters += std::max(1.0, static_cast<double>(width) / height);
    }
  }
  return letters >= ladder.leastLetters;
}

int roundedUp(int pixels) { return (pixels + 31) / 32 * 32; }

// The scale after `scale` on the ladder: twice it, or the page's own
// pixels where those lie well between.
double nextScale(double scale) {
  const double next = 2 * scale;
  if (scale < 1 && next > 1 && 1 / scale >= 1.4) return 1;
  return next;
}

}  // namespace

double heightAtScale(const ScaledQuad& line) { return quadHeight(line.quad) * line.scale; }

bool holdsOneRow(const std::vector<cv::Rect>& marks, const cv::Rect& bounds, const ScaleLadder& ladder) {
  std::vector<int> heights;
  for (const cv::Rect& mark : marks) {
    const cv::Point centre(mark.x + mark.width / 2, mark.y + mark.height / 2);
    if (bounds.contains(centre) && mark.height >= ladder.leastLetter / 2) heights.push_back(mark.height);
  }
  if (heights.size() < 4) return true;
  // The upper quarter of the marks: capitals, ascenders, descenders and
  // whole words, where letters run together at a small scale.
  const size_t upper = heights.size() * 3 / 4;
  std::nth_element(heights.begin(), heights.begin() + upper, heights.end());
  return bounds.height <= ladder.mostRowHeights * heights[upper];
}

std::vector<size_t> keptAcrossScales(const std::vector<ScaledQuad>& lines, double coarsest,
                                         const ScaleLadder& ladder) {
  const size_t n = lines.size();
  std::vector<cv::Rect2f> bounds;
  for (const ScaledQuad& line : lines) bounds.push_back(cv::boundingRect(cornersOf(line.quad)));
  auto touch = [&](size_t a, size_t b) { return (bounds[a] & bounds[b]).area() > 0; };
  // A line that holds two lines of a finer look, one above the other, ran
  // them together: the coarser look saw the gap between them too thin.
  std::vector<bool> merged(n, false);
  for (size_t i = 0; i < n; ++i) {
    std::vector<size_t> held;
    for (size_t j = 0; j < n && !merged[i]; ++j) {
      // Lines, not pieces of a large letter: several times as long as high.
      if (lines[j].scale <= lines[i].scale || !touch(i, j) || bounds[j].width < 3 * bounds[j].height) continue;
      // Held: mostly within its height, and across half its width (or
      // half the finer line's, where that one is the shorter): a coarse
      // box over the start of two lines is narrower than either.
      const cv::Rect2f overlap = bounds[i] & bounds[j];
      if (overlap.height < 0.5f * bounds[j].height ||
          overlap.width < 0.5f * std::min(bounds[i].width, bounds[j].width)) {
        continue;
      }
      for (size_t k : held) {
        const float top = std::max(bounds[j].y, bounds[k].y);
        const float bottom = std::min(bounds[j].y + bounds[j].height, bounds[k].y + bounds[k].height);
        if (bottom - top < 0.5f * std::min(bounds[j].height, bounds[k].height)) merged[i] = true;
      }
      held.push_back(j);
    }
  }
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return distanceFromBest(lines[a], ladder) < distanceFromBest(lines[b], ladder);
  });
  std::vector<bool> kept(n, false);
  std::vector<size_t> taken;
  for (size_t i : order) {
    const ScaledQuad& line = lines[i];
    const bool finer = line.scale > coarsest * 1.0001;
    if (merged[i] || (finer && heightAtScale(line) > ladder.tallest)) continue;
    bool dropped = false;
    for (size_t j = 0; j < n && !dropped; ++j) {
      // A finer look sees the text of a line already sure at a coarser
      // scale too large: what it finds there are pieces of its letters.
      const ScaledQuad& other = lines[j];
      dropped = other.scale < line.scale && !merged[j] && touch(i, j) &&
                sureAtItsScale(other, ladder) &&
                coveredShare(line.quad, other.quad) >= ladder.pieceShare;
    }
    // Lines of one look do not stand for each other: the finder made them
    // apart. Of another look's, kept already, one that covers the same
    // text, or reads across it, or several that cover most of it between
    // them (a coarse box astride two lines), stand for this one.
    double covered = 0;
    for (size_t j : taken) {
      if (dropped) break;
      if (lines[j].scale == line.scale || !touch(i, j)) continue;
      covered += coveredShare(line.quad, lines[j].quad);
      dropped = sameText(lines[j].quad, line.quad) || readsAcross(bounds[j], bounds[i]) || covered >= 0.5;
    }
    if (dropped) continue;
    kept[i] = true;
    taken.push_back(i);
  }
  std::vector<size_t> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (kept[i]) out.push_back(i);
  }
  return out;
}

ScaledLines linesAtTextScale(NeuralModels& models, const cv::Mat& pixels, PageTurn turn,
                             const cv::Scalar& edge, double coarseScale,
                             const std::vector<TextQuad>& coarse, const ScaleLadder& ladder) {
  const bool sideways = turn == PageTurn::quarter || turn == PageTurn::threeQuarters;
  const UprightPage page{pixels, turn, sideways ? pixels.rows : pixels.cols,
                         sideways ? pixels.cols : pixels.rows, edge};
  std::vector<ScaledQuad> found;
  for (const TextQuad& quad : coarse) found.push_back({quad, coarseScale});
  double budget = std::clamp(ladder.budgetPerPixel * page.width * page.height, ladder.leastBudget,
                             ladder.mostBudget);
  for (double previous = coarseScale, scale = nextScale(coarseScale); scale <= ladder.finest * 1.0001;
       previous = scale, scale = nextScale(scale)) {
    const cv::Size whole = sizeAt(page, scale);
    if (static_cast<double>(whole.area()) > ladder.mostPixels || budget < 32 * 32) break;
    // Small print is looked at larger than stored only on a small image:
    // on a large one its letters are large enough as they are.
    if (scale > 1 && static_cast<double>(whole.area()) > ladder.mostEnlarged) break;
    // Larger than stored, only text not found at all is looked for: the
    // recognisers read a line from the page's own pixels, so a small line's
    // box, once found, is as good as a larger look would make it.
    std::vector<const TextQuad*> sure;
    for (const ScaledQuad& line : found) {
      if (scale > 1 || sureAtItsScale(line, ladder)) {
        sure.push_back(&line.quad);
      }
    }
    // Tiles of kDetectorSide, or less on a side where the page at this
    // scale and the margins take less; the finder takes any multiple of 32.
    const int margin = ladder.tileMargin;
    const cv::Size tile(std::min(kDetectorSide, roundedUp(whole.width + 2 * margin)),
                        std::min(kDetectorSide, roundedUp(whole.height + 2 * margin)));
    const cv::Size core(tile.width - 2 * margin, tile.height - 2 * margin);
    const int columns = (whole.width + core.width - 1) / core.width;
    const int rows = (whole.height + core.height - 1) / core.height;
    auto inputOf = [&](int row, int column) {
      return cv::Rect(cv::Point(column * core.width - margin, row * core.height - margin), tile);
    };
    // Which tiles hold ink no sure line explains; a tile beside one of
    // them on its row is looked at too, so that a line running on into it
    // is found whole.
    std::vector<char> wanted(static_cast<size_t>(columns) * rows, 0);
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        const cv::Rect input = inputOf(row, column);
        if (holdsUnfoundText(viewAt(page, scale, input), input, scale, previous, sure, ladder)) {
          for (int c = std::max(0, column - 1); c <= std::min(columns - 1, column + 1); ++c) wanted[row * columns + c] = 1;
        }
      }
    }
    // A look the budget cannot pay for whole is not taken: one cut short
    // would cut its lines.
    const double cost = static_cast<double>(std::count(wanted.begin(), wanted.end(), 1)) * tile.area();
    if (cost > budget) break;
    budget -= cost;
    cv::Mat map;
    size_t looked = 0;
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        if (!wanted[row * columns + column]) continue;
        ++looked;
        if (map.empty()) map = cv::Mat::zeros(whole, CV_8U);
        const cv::Rect input = inputOf(row, column);
        const cv::Mat probability = textProbability(models, viewAt(page, scale, input));
        const cv::Rect tileCore =
            cv::Rect(cv::Point(column * core.width, row * core.height), core) & cv::Rect(cv::Point(0, 0), whole);
        probability(tileCore - input.tl()).convertTo(map(tileCore), CV_8U, 255);
      }
    }
    if (map.empty()) continue;
    // As many regions as the looks' tiles would each give.
    const size_t regions = kMostRegions * std::max<size_t>(1, looked * tile.area() / (kDetectorSide * kDetectorSide));
    for (const TextQuad& quad : quadsOfMap(map, 1 / scale, 1 / scale, regions)) found.push_back({quad, scale});
  }
  ScaledLines lines;
  lines.coarseKept.assign(coarse.size(), false);
  if (found.size() == coarse.size()) {
    lines.coarseKept.assign(coarse.size(), true);
    return lines;
  }
  // The coarse lines come first in `found`.
  for (size_t i : keptAcrossScales(found, coarseScale, ladder)) {
    if (i < coarse.size()) {
      lines.coarseKept[i] = true;
    } else {
      lines.finer.push_back(found[i].quad);
    }
  }
  return lines;
}

}  // namespace brindlow
