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

// True when `lines` are a column of running text by `rule`.
bool runningText(const std::vector<TextObservation>& lines, const ColumnRule& rule) {
  if (static_cast<int>(lines.size()) < rule.leastLines) return false;
  size_t longLines = 0;
  for (const TextObservation& line : lines) {
    longLines += right(line.boundingBox) - left(line.boundingBox) >= rule.longLine;
  }
  return 2 * longLines >= lines.size();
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
  std::vector<std::pair<double, double>> spans;
  for (const TextObservation& line : lines) spans.emplace_back(left(line.boundingBox), right(line.boundingBox));
  std::sort(spans.begin(), spans.end());
  std::vector<double> gutters;
  double reach = spans.empty() ? 0 : spans[0].second;
  for (size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].first > reach) gutters.push_back((reach + spans[i].first) / 2);
    reach = std::max(reach, spans[i].second);
  }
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
