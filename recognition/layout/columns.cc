#include "recognition/layout/columns.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace brindlow {
namespace {

double left(const Rect& r) { return r.width < 0 ? r.x + r.width : r.x; }
double right(const Rect& r) { return r.width < 0 ? r.x : r.x + r.width; }
double bottom(const Rect& r) { return r.height < 0 ? r.y + r.height : r.y; }
double top(const Rect& r) { return r.height < 0 ? r.y : r.y + r.height; }

// The spans of x that `lines` cover, each a run of boxes that overlap, from
// left to right: the gaps between them are the gutters no line crosses.
std::vector<std::pair<double, double>> coveredSpans(const std::vector<TextObservation>& lines) {
  std::vector<std::pair<double, double>> spans;
  for (const TextObservation& line : lines) spans.emplace_back(left(line.boundingBox), right(line.boundingBox));
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<double, double>> covered;
  for (const auto& span : spans) {
    if (covered.empty() || span.first > covered.back().second) {
      covered.push_back(span);
    } else {
      covered.back().second = std::max(covered.back().second, span.second);
    }
  }
  return covered;
}

// The rows of `lines` as they run across the page: the pieces of one row
// (boxes whose middles lie within `sameRow` of the taller one's height)
// within one covered span, each row by its left and right edge. The line
// finder parts a justified line of monospace text at its stretched spaces,
// and the pieces wander from row to row, so no gutter parts them: together
// they are as long as the line. A table's cells stay apart, as the gutters
// between its columns part them.
std::vector<std::pair<double, double>> rowsAcross(const std::vector<TextObservation>& lines, double sameRow) {
  const std::vector<std::pair<double, double>> covered = coveredSpans(lines);
  struct Piece {
    double middle, height, left, right;
    size_t span;
  };
  std::vector<Piece> pieces;
  for (const TextObservation& line : lines) {
    const Rect& r = line.boundingBox;
    Piece piece{(bottom(r) + top(r)) / 2, top(r) - bottom(r), left(r), right(r), 0};
    while (piece.span + 1 < covered.size() && covered[piece.span].second < piece.left) ++piece.span;
    pieces.push_back(piece);
  }
  std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
    return a.span != b.span ? a.span < b.span : a.middle > b.middle;
  });
  std::vector<std::pair<double, double>> rows;
  size_t first = 0;  // the piece the current row started with
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& start = pieces[first];
    const bool sameRowAsStart = i > 0 && pieces[i].span == start.span &&
                                start.middle - pieces[i].middle <= sameRow * std::max(start.height, pieces[i].height);
    if (!sameRowAsStart) {
      first = i;
      rows.emplace_back(pieces[i].left, pieces[i].right);
    } else {
      rows.back().first = std::min(rows.back().first, pieces[i].left);
      rows.back().second = std::max(rows.back().second, pieces[i].right);
    }
  }
  return rows;
}

// True when `lines` are a column of running text by `rule`: by their boxes,
// or by their rows across (see rowsAcross).
bool runningText(const std::vector<TextObservation>& lines, const ColumnRule& rule) {
  auto mostlyLong = [&](const std::vector<std::pair<double, double>>& spans) {
    if (static_cast<int>(spans.size()) < rule.leastLines) return false;
    size_t longSpans = 0;
    for (const auto& span : spans) longSpans += span.second - span.first >= rule.longLine;
    return 2 * longSpans >= spans.size();
  };
  std::vector<std::pair<double, double>> boxes;
  for (const TextObservation& line : lines) boxes.emplace_back(left(line.boundingBox), right(line.boundingBox));
  return mostlyLong(boxes) || mostlyLong(rowsAcross(lines, rule.sameRow));
}

// The height that two groups of lines share, over the shorter one's.
double sharedHeight(const std::vector<TextObservation>& a, const std::vector<TextObservation>& b) {
  auto extent = [](const std::vector<TextObservation>& lines) {
    double low = bottom(lines[0].boundingBox), high = top(lines[0].boundingBox);
    for (const TextObservation& line : lines) {
      low = std::min(low, bottom(line.boundingBox));
      high = std::max(high, top(line.boundingBox));
    }
    return std::make_pair(low, high);
  };
  const auto [lowA, highA] = extent(a);
  const auto [lowB, highB] = extent(b);
  const double shorter = std::min(highA - lowA, highB - lowB);
  if (shorter <= 0) return 0;
  return std::max(0.0, std::min(highA, highB) - std::max(lowA, lowB)) / shorter;
}

bool finite(const Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

void split(std::vector<TextObservation> lines, const ColumnRule& rule,
           std::vector<std::vector<TextObservation>>& blocks) {
  // The gutters: the gaps that no line crosses, from left to right.
  const std::vector<std::pair<double, double>> covered = coveredSpans(lines);
  std::vector<double> gutters;
  for (size_t i = 1; i < covered.size(); ++i) gutters.push_back((covered[i - 1].second + covered[i].first) / 2);
  for (double gutter : gutters) {
    std::vector<TextObservation> leftSide, rightSide;
    for (const TextObservation& line : lines) {
      (right(line.boundingBox) <= gutter ? leftSide : rightSide).push_back(line);
    }
    if (runningText(leftSide, rule) && runningText(rightSide, rule) &&
        sharedHeight(leftSide, rightSide) >= rule.sideBySide) {
      split(std::move(leftSide), rule, blocks);
      split(std::move(rightSide), rule, blocks);
      return;
    }
  }
  blocks.push_back(std::move(lines));
}

}  // namespace

std::optional<std::vector<TextObservation>> partedAt(const std::vector<TextObservation>& lines,
                                                     const std::vector<GutterSide>& sides, const Gutter& gutter,
                                                     const ColumnRule& rule) {
  if (lines.empty() || sides.size() != lines.size() || !(gutter.left < gutter.right)) return std::nullopt;
  const auto across = static_cast<size_t>(std::count(sides.begin(), sides.end(), GutterSide::across));
  if (static_cast<double>(across) > rule.crossedShare * static_cast<double>(lines.size())) return std::nullopt;
  if (columnBlocks(lines, rule).size() > 1) return std::nullopt;
  std::vector<TextObservation> parted;
  for (size_t k = 0; k < lines.size(); ++k) {
    const Rect& box = lines[k].boundingBox;
    if (!finite(box)) return std::nullopt;
    const double low = bottom(box), high = top(box);
    // The part of the box on one side of the gutter, from `from` to `to`.
    auto part = [&](double from, double to) {
      TextObservation half = lines[k];
      half.boundingBox = {from, low, std::max(0.0, to - from), high - low};
      return half;
    };
    switch (sides[k]) {
      case GutterSide::left:
        parted.push_back(part(left(box), std::min(right(box), gutter.left)));
        break;
      case GutterSide::right:
        parted.push_back(part(std::max(left(box), gutter.right), right(box)));
        break;
      case GutterSide::across:
        parted.push_back(part(left(box), gutter.left));
        parted.push_back(part(gutter.right, right(box)));
        break;
    }
  }
  if (columnBlocks(parted, rule).size() < 2) return std::nullopt;
  return parted;
}

std::vector<std::vector<TextObservation>> columnBlocks(std::vector<TextObservation> lines,
                                                       const ColumnRule& rule) {
  std::vector<std::vector<TextObservation>> blocks;
  if (lines.empty()) return blocks;
  // A box that is no number has no side of a gutter.
  for (const TextObservation& line : lines) {
    if (!finite(line.boundingBox)) {
      blocks.push_back(std::move(lines));
      return blocks;
    }
  }
  split(std::move(lines), rule, blocks);
  return blocks;
}

}  // namespace brindlow
