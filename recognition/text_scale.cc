#include "recognition/text_scale.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "recognition/ink_marks.h"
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

// A part of the page's pixels (as PageImage holds them) in 8-bit grey.
cv::Mat greyOf(const cv::Mat& pixels) {
  if (pixels.channels() == 1) return pixels;
  cv::Mat grey;
  cv::transform(pixels, grey, cv::Matx14f(0, 0.114f, 0.587f, 0.299f));
  return grey;
}

// The part `wanted` of the upright page at `scale` (in that scale's pixels)
// as 8-bit BGR, or grey; what lies past the page's edges holds the page's
// edge colour.
enum class ViewColour { bgr, grey };
cv::Mat viewAt(const UprightPage& page, double scale, const cv::Rect& wanted, ViewColour colour = ViewColour::bgr) {
  const bool grey = colour == ViewColour::grey;
  const cv::Scalar edgeGrey(0.114 * page.edge[0] + 0.587 * page.edge[1] + 0.299 * page.edge[2]);
  cv::Mat view(wanted.size(), grey ? CV_8UC1 : CV_8UC3, grey ? edgeGrey : page.edge);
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
  const cv::Mat part = turned(grey ? greyOf(page.pixels(stored)) : bgrOf(page.pixels(stored)), page.turn);
  cv::Mat target = view(inside - wanted.tl());
  cv::resize(part, target, inside.size(), 0, 0, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
  return view;
}

int roundedUp(int pixels) { return (pixels + 31) / 32 * 32; }

// The scale after `scale` on the ladder: twice it, or the page's own
// pixels where those lie well between.
double nextScale(double scale) {
  const double next = 2 * scale;
  if (scale < 1 && next > 1 && 1 / scale >= 1.4) return 1;
  return next;
}


// The rungs of the ladder after the whole-page view at `coarseScale`, as
// far as the page's size allows.
std::vector<double> rungsAfter(const UprightPage& page, double coarseScale, const ScaleLadder& ladder) {
  std::vector<double> rungs;
  for (double scale = nextScale(coarseScale); scale <= ladder.finest * 1.0001; scale = nextScale(scale)) {
    const double area = static_cast<double>(sizeAt(page, scale).area());
    // No scale where even the test for ink would cost too much; small
    // print is looked at larger than stored only on a small image: on a
    // large one its letters are large enough as they are.
    if (area > ladder.mostPixels || (scale > 1 && area > ladder.mostEnlarged)) break;
    rungs.push_back(scale);
  }
  return rungs;
}

// One rung's tiles: kDetectorSide square, or less on a side where the page
// at this scale and the margins take less (the finder takes any multiple
// of 32), each a core and a margin of context all round.
struct Grid {
  double scale = 1;
  int margin = 0;
  cv::Size whole, tile, core;
  int columns = 0, rows = 0;
  size_t size() const { return static_cast<size_t>(columns) * rows; }
  cv::Rect input(int row, int column) const {
    return cv::Rect(cv::Point(column * core.width - margin, row * core.height - margin), tile);
  }
  cv::Rect coreAt(int row, int column) const {
    return cv::Rect(cv::Point(column * core.width, row * core.height), core) & cv::Rect(cv::Point(0, 0), whole);
  }
};

Grid gridAt(const UprightPage& page, double scale, int margin) {
  Grid grid;
  grid.scale = scale;
  grid.margin = margin;
  grid.whole = sizeAt(page, scale);
  grid.tile = cv::Size(std::min(kDetectorSide, roundedUp(grid.whole.width + 2 * margin)),
                       std::min(kDetectorSide, roundedUp(grid.whole.height + 2 * margin)));
  grid.core = cv::Size(grid.tile.width - 2 * margin, grid.tile.height - 2 * margin);
  grid.columns = (grid.whole.width + grid.core.width - 1) / grid.core.width;
  grid.rows = (grid.whole.height + grid.core.height - 1) / grid.core.height;
  return grid;
}

// The lines whose ink counts as explained at `scale`: those sure at their
// own scale; larger than stored, every line found (the recognisers read a
// line from the page's own pixels, so a small line's box, once found, is as
// good as a larger look would make it: only text not found at all is looked
// for). Pointers into `found`, good until it grows.
std::vector<const TextQuad*> explainingAt(const std::vector<ScaledQuad>& found, double scale,
                                          const ScaleLadder& ladder) {
  std::vector<const TextQuad*> sure;
  for (const ScaledQuad& line : found) {
    if (scale > 1 || sureAtItsScale(line, ladder)) sure.push_back(&line.quad);
  }
  return sure;
}

// The unexplained marks of each tile of a rung, as the lines found so far
// leave them.
struct Survey {
  Grid grid;
  std::vector<std::vector<InkMark>> marks;  // one a tile, row by row
  size_t linesSeen = 0;  // how many lines of `found` were there
};

// The marks of a rung at `scale`. A look that reduces the page can run
// lines together where their letters are too small for it to see the gaps
// between them: at a rung that reduces the page too, a sure box far taller
// than the letters it holds there explains none of their ink. Larger than
// stored, lines are read from the page's own pixels, whatever the look that
// found them.
MarkRule markRuleOf(const ScaleLadder& ladder, double scale) {
  MarkRule rule = ladder.marks;
  if (scale <= 1) rule.mostRowHeights = ladder.mostRowHeights;
  return rule;
}

// The ink test of every tile of `grid`; of a survey already taken at its
// scale (`earlier`), only the tiles that the lines found since make sure
// of any ink are tested again.
Survey surveyed(const UprightPage& page, const Grid& grid, const std::vector<ScaledQuad>& found,
                const ScaleLadder& ladder, const Survey* earlier) {
  Survey survey;
  survey.grid = grid;
  survey.linesSeen = found.size();
  const std::vector<const TextQuad*> sure = explainingAt(found, grid.scale, ladder);
  std::vector<char> redo(grid.size(), 1);
  if (earlier) {
    survey.marks = earlier->marks;
    std::fill(redo.begin(), redo.end(), 0);
    for (size_t k = earlier->linesSeen; k < found.size(); ++k) {
      if (grid.scale <= 1 && !sureAtItsScale(found[k], ladder)) continue;
      const cv::Rect explained = explainedBounds(found[k].quad, grid.scale);
      for (int row = 0; row < grid.rows; ++row) {
        for (int column = 0; column < grid.columns; ++column) {
          if (!(explained & grid.input(row, column)).empty()) redo[row * grid.columns + column] = 1;
        }
      }
    }
  } else {
    survey.marks.resize(grid.size());
  }
  const MarkRule rule = markRuleOf(ladder, grid.scale);
  for (int row = 0; row < grid.rows; ++row) {
    const auto first = redo.begin() + row * grid.columns;
    if (std::find(first, first + grid.columns, 1) == first + grid.columns) continue;
    // The ink of the row's tiles at once: they overlap by their margins.
    const cv::Rect band(grid.input(row, 0).tl(),
                        cv::Size(grid.columns * grid.core.width + 2 * grid.margin, grid.tile.height));
    const cv::Mat ink = inkOf(viewAt(page, grid.scale, band, ViewColour::grey), rule);
    for (int column = 0; column < grid.columns; ++column) {
      if (!redo[row * grid.columns + column]) continue;
      const cv::Rect input = grid.input(row, column);
      survey.marks[row * grid.columns + column] =
          unexplainedMarks(ink(input - band.tl()), input, grid.scale, sure, rule);
    }
  }
  return survey;
}

// The tiles of a rung that hold unfound text (see lettersToFind).
std::vector<char> inkedTiles(const Survey& survey, const MarkBand& band, const FinerLook* finer,
                             const ScaleLadder& ladder) {
  std::vector<char> inked(survey.grid.size(), 0);
  for (size_t i = 0; i < inked.size(); ++i) {
    inked[i] = lettersToFind(survey.marks[i], band, finer) >= ladder.leastLetters;
  }
  return inked;
}

// How many tiles a look at `inked` takes at most: those and the tiles
// beside them on their rows, into which a line of theirs may run.
size_t mostLooked(const std::vector<char>& inked, const Grid& grid) {
  size_t count = 0;
  for (int row = 0; row < grid.rows; ++row) {
    for (int column = 0; column < grid.columns; ++column) {
      bool near = false;
      for (int c = std::max(0, column - 1); c <= std::min(grid.columns - 1, column + 1); ++c) {
        near = near || inked[row * grid.columns + c];
      }
      count += near;
    }
  }
  return count;
}

// The marks a rung looks for: shorter than a sure line's letters at the
// rung before, and of letters' height here.
MarkBand bandAt(double scale, double previous, const ScaleLadder& ladder) {
  MarkBand band;
  // A line's box stands some 1.3 times its letters' marks.
  band.sureHere = ladder.leastSure / 1.3;
  band.tallest = band.sureHere * scale / previous;
  return band;
}

}  // namespace

double heightAtScale(const ScaledQuad& line) { return quadHeight(line.quad) * line.scale; }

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

namespace {

// The finer look's tile whose core holds a point of its scale.
size_t finerTileAt(const FinerLook& finer, const cv::Point2f& there) {
  const int column = std::clamp(static_cast<int>(there.x / finer.core.width), 0, finer.columns - 1);
  const int row = std::clamp(static_cast<int>(there.y / finer.core.height), 0, finer.rows - 1);
  return static_cast<size_t>(row) * finer.columns + column;
}

// True when the finer look sees the mark's ink and finds its letters as
// well as a look here would: a mark too small here for a sure line, or one
// that the finer look sees only as smaller marks (kWholeMark; a mark it
// does not see at all is left here).
bool seenFiner(const InkMark& mark, const MarkBand& band, const FinerLook& finer) {
  const float ratio = static_cast<float>(finer.ratio);
  if (!finer.looked[finerTileAt(finer, mark.centre * ratio)]) return false;
  if (mark.height < band.sureHere) return true;
  if (!finer.marks) return false;
  const cv::Rect2f there((mark.centre.x - mark.width / 2.0f) * ratio, (mark.centre.y - mark.height / 2.0f) * ratio,
                         mark.width * ratio, mark.height * ratio);
  const size_t first = finerTileAt(finer, there.tl()), last = finerTileAt(finer, there.br());
  const int columns = finer.columns;
  bool smaller = false;
  for (size_t row = first / columns; row <= last / columns; ++row) {
    for (size_t column = first % columns; column <= last % columns; ++column) {
      for (const InkMark& seen : (*finer.marks)[row * columns + column]) {
        if (!there.contains(seen.centre)) continue;
        if (seen.height >= kWholeMark * mark.height * ratio) return false;
        smaller = true;
      }
    }
  }
  return smaller;
}

}  // namespace

double lettersToFind(const std::vector<InkMark>& marks, const MarkBand& band, const FinerLook* finer) {
  double letters = 0;
  for (const InkMark& mark : marks) {
    if (mark.height >= band.tallest) continue;
    if (finer && seenFiner(mark, band, *finer)) continue;
    letters += mark.letters;
  }
  return letters;
}

bool textRunsPast(const cv::Mat& probability, int margin, bool right, int least) {
  if (margin <= 0 || probability.rows <= 2 * margin || probability.cols <= 2 * margin) return false;
  const cv::Range rows(margin, probability.rows - margin);
  const cv::Range columns = right ? cv::Range(probability.cols - margin, probability.cols) : cv::Range(0, margin);
  const double sure = probability.depth() == CV_8U ? kLineScore * 255.0 : kLineScore;
  return cv::countNonZero(probability(rows, columns) >= sure) >= least;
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
  const std::vector<double> rungs = rungsAfter(page, coarseScale, ladder);
  // The next rung's survey, when this one's plan needed it.
  std::optional<Survey> ahead;
  for (size_t r = 0; r < rungs.size() && budget >= 32 * 32; ++r) {
    const double scale = rungs[r], previous = r > 0 ? rungs[r - 1] : coarseScale;
    const Grid grid = gridAt(page, scale, ladder.tileMargin);
    const Survey survey = surveyed(page, grid, found, ladder, ahead ? &*ahead : nullptr);
    ahead.reset();
    const MarkBand band = bandAt(scale, previous, ladder);
    const double tileArea = static_cast<double>(grid.tile.area());
    std::vector<char> inked = inkedTiles(survey, band, nullptr, ladder);
    double cost = static_cast<double>(mostLooked(inked, grid)) * tileArea;
    // Letters too small here for a sure line are left to the next rung
    // where its looks see them: what this rung found of them the next
    // would find again, at a height nearer the finder's best. So the next
    // rung is planned first, and a tile here is looked at only for its
    // letters that rung will not see; unless the two looks together cost
    // more than the budget, when this rung looks for all.
    if (r + 1 < rungs.size()) {
      const Grid finerGrid = gridAt(page, rungs[r + 1], ladder.tileMargin);
      ahead = surveyed(page, finerGrid, found, ladder, nullptr);
      FinerLook finer;
      finer.ratio = rungs[r + 1] / scale;
      finer.core = finerGrid.core;
      finer.columns = finerGrid.columns;
      finer.rows = finerGrid.rows;
      finer.looked = inkedTiles(*ahead, bandAt(rungs[r + 1], scale, ladder), nullptr, ladder);
      finer.marks = &ahead->marks;
      const double finerCost = static_cast<double>(mostLooked(finer.looked, finerGrid)) * finerGrid.tile.area();
      std::vector<char> left = inkedTiles(survey, band, &finer, ladder);
      const double leftCost = static_cast<double>(mostLooked(left, grid)) * tileArea;
      if (leftCost + finerCost <= budget) {
        inked = std::move(left);
        cost = leftCost;
      }
    }
    // A look the budget cannot pay for whole is not taken: one cut short
    // would cut its lines.
    if (cost > budget) break;
    // The tiles that hold unfound text, and those beside them on their row
    // into which a line found runs on past the tile's core.
    cv::Mat map;
    size_t looked = 0;
    std::vector<char> lookedAt(grid.size(), 0);
    const int least = ladder.marks.leastLetter * ladder.marks.leastLetter;
    for (int row = 0; row < grid.rows; ++row) {
      std::vector<int> pending;
      for (int column = 0; column < grid.columns; ++column) {
        if (inked[row * grid.columns + column]) pending.push_back(column);
      }
      while (!pending.empty()) {
        const int column = pending.back();
        pending.pop_back();
        if (lookedAt[row * grid.columns + column]) continue;
        lookedAt[row * grid.columns + column] = 1;
        ++looked;
        if (map.empty()) map = cv::Mat::zeros(grid.whole, CV_8U);
        const cv::Rect input = grid.input(row, column);
        const cv::Mat probability = textProbability(models, viewAt(page, scale, input));
        const cv::Rect tileCore = grid.coreAt(row, column);
        probability(tileCore - input.tl()).convertTo(map(tileCore), CV_8U, 255);
        if (column > 0 && textRunsPast(probability, grid.margin, false, least)) pending.push_back(column - 1);
        if (column + 1 < grid.columns && textRunsPast(probability, grid.margin, true, least)) {
          pending.push_back(column + 1);
        }
      }
    }
    budget -= static_cast<double>(looked) * tileArea;
    if (map.empty()) continue;
    // As many regions as the looks' tiles would each give.
    const size_t regions =
        kMostRegions * std::max<size_t>(1, looked * grid.tile.area() / (kDetectorSide * kDetectorSide));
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
