// Reading order with arbitrary boxes (NaN, infinities, negative sizes
// included), the split into columns, and the merge sort under an arbitrary
// comparator: the sort and the split stay in bounds, finish and keep a
// permutation; with a real ordering the sort agrees with std::stable_sort;
// lines parted at a gutter keep their order.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "recognition/layout/columns.h"
#include "recognition/layout/page_text.h"
#include "recognition/layout/reading_order.h"

using namespace brindlow;

namespace {

double takeCoordinate(FuzzInput& in) {
  const uint8_t kind = takeByte(in);
  if (kind < 16) return takeRaw<double>(in);  // any bit pattern
  return takeRaw<uint16_t>(in) / 60000.0 - 0.05;
}

std::vector<int> ids(const std::vector<TextObservation>& observations) {
  std::vector<int> result;
  for (const TextObservation& o : observations) {
    result.push_back(o.topCandidate ? std::stoi(o.topCandidate->string) : -1);
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in{data, size};
  const uint8_t mode = takeByte(in);
  const bool asLines = mode & 1;

  // Boxes in reading order.
  const size_t n = takeByte(in) % 65;
  std::vector<TextObservation> observations(n);
  bool confidencesInRange = true;
  for (size_t i = 0; i < n; ++i) {
    Rect& r = observations[i].boundingBox;
    r.x = takeCoordinate(in);
    r.y = takeCoordinate(in);
    r.width = takeCoordinate(in);
    r.height = takeCoordinate(in);
    float confidence = takeRaw<uint16_t>(in) / 65535.0f;
    if (mode & 2) confidence = takeRaw<float>(in);
    confidencesInRange = confidencesInRange && confidence >= 0 && confidence <= 1;
    observations[i].topCandidate = Candidate{std::to_string(i), confidence};
  }
  std::vector<TextObservation> sorted = observations;
  sortReadingOrder(sorted, rowBand(asLines));
  std::vector<int> before = ids(observations), after = ids(sorted);
  std::sort(after.begin(), after.end());
  FUZZ_CHECK(before == after);

  // In --lines, columns side by side go one after the other: the blocks
  // hold every line once, each block in reading order.
  if (asLines) {
    std::vector<TextObservation> blocked;
    for (std::vector<TextObservation>& block : columnBlocks(observations)) {
      sortReadingOrder(block, rowBand(asLines));
      blocked.insert(blocked.end(), block.begin(), block.end());
    }
    std::vector<int> inBlocks = ids(blocked);
    std::sort(inBlocks.begin(), inBlocks.end());
    FUZZ_CHECK(inBlocks == after);
    sorted = blocked;
  }

  // The page holds the kept strings in that order.
  PageResult page = assemblePage(observations, asLines);
  std::string text;
  for (const TextObservation& o : sorted) {
    if (asLines && o.topCandidate->confidence < kLineConfidenceFloor) continue;
    if (!text.empty()) text += asLines ? "\n" : " ";
    text += o.topCandidate->string;
  }
  FUZZ_CHECK(page.text == text);
  if (confidencesInRange) FUZZ_CHECK(page.conf >= 0 && page.conf <= 1);
  if (text.empty()) FUZZ_CHECK(page.conf == 0);

  // The merge sort under a comparator that answers from the input.
  std::vector<int> items(takeByte(in) % 200);
  for (size_t i = 0; i < items.size(); ++i) items[i] = static_cast<int>(i);
  FuzzInput answers = in;
  mergeSortStable(items, [&](int, int) { return (takeByte(answers) & 1) != 0; });
  std::vector<int> check = items;
  std::sort(check.begin(), check.end());
  for (size_t i = 0; i < check.size(); ++i) FUZZ_CHECK(check[i] == static_cast<int>(i));

  // With a strict weak ordering (few keys, many ties) it is a stable sort.
  std::vector<std::pair<uint8_t, int>> keyed;
  for (size_t i = 0; i < items.size(); ++i) keyed.push_back({takeByte(in) % 4, static_cast<int>(i)});
  auto byKey = [](const std::pair<uint8_t, int>& a, const std::pair<uint8_t, int>& b) {
    return a.first < b.first;
  };
  std::vector<std::pair<uint8_t, int>> expected = keyed;
  std::stable_sort(expected.begin(), expected.end(), byKey);
  mergeSortStable(keyed, byKey);
  FUZZ_CHECK(keyed == expected);

  // Parted at a gutter the boxes hide, the lines keep their order, each
  // once, or twice (its two halves) when it runs across; and they are then
  // read in columns.
  std::vector<GutterSide> sides;
  for (size_t i = 0; i < n; ++i) sides.push_back(static_cast<GutterSide>(takeByte(in) % 3));
  Gutter gutter;
  gutter.left = takeCoordinate(in);
  gutter.right = takeCoordinate(in);
  if (const std::optional<std::vector<TextObservation>> parted = partedAt(observations, sides, gutter)) {
    std::vector<int> want;
    for (size_t i = 0; i < n; ++i) {
      want.insert(want.end(), sides[i] == GutterSide::across ? 2 : 1, static_cast<int>(i));
    }
    FUZZ_CHECK(ids(*parted) == want);
    FUZZ_CHECK(columnBlocks(*parted).size() > 1);
  }
  return 0;
}
