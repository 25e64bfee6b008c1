#include "recognition/layout/reading_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>

namespace brindlow {
namespace {

// A region whose vertical centre is `midY` and whose left edge is `x`.
TextObservation at(double midY, double x, const std::string& text = "") {
  TextObservation o;
  o.boundingBox = {x, midY - 0.02, 0.1, 0.04};
  o.topCandidate = Candidate{text, 1.0f};
  return o;
}

struct PrecedesCase {
  const char* what;
  bool lines;
  double aY, aX, bY, bX;
  bool aFirst, bFirst;
};

TEST(ReadingOrderPrecedes, RowBandAndLeftEdge) {
  const PrecedesCase cases[] = {
      // Heading at 0.90 on the right, a line at 0.70 on the left.
      {"default: dy 0.20 is one row, left first", false, 0.90, 0.5, 0.70, 0.1, false, true},
      {"lines: dy 0.20 is two rows, higher first", true, 0.90, 0.5, 0.70, 0.1, true, false},
      {"default: dy over a quarter, higher first", false, 0.90, 0.5, 0.60, 0.1, true, false},
      {"default: dy exactly 0.25 is one row", false, 0.75, 0.5, 0.50, 0.1, false, true},
      {"lines: dy exactly 0.015 is one row", true, 0.015, 0.5, 0.0, 0.1, false, true},
      {"lines: dy just over 0.015, higher first", true, 0.0151, 0.5, 0.0, 0.1, true, false},
      {"same row, same left edge: neither first", false, 0.5, 0.3, 0.5, 0.3, false, false},
      {"same row, same left edge, lines", true, 0.5, 0.3, 0.5, 0.3, false, false},
  };
  for (const PrecedesCase& c : cases) {
    const double tolerance = rowTolerance(c.lines);
    TextObservation a = at(c.aY, c.aX), b = at(c.bY, c.bX);
    // Boxes whose y and height give the centres exactly.
    a.boundingBox.y = c.aY;
    a.boundingBox.height = 0;
    b.boundingBox.y = c.bY;
    b.boundingBox.height = 0;
    EXPECT_EQ(readingOrderPrecedes(a, b, tolerance), c.aFirst) << c.what;
    EXPECT_EQ(readingOrderPrecedes(b, a, tolerance), c.bFirst) << c.what;
  }
}

TEST(ReadingOrderPrecedes, UsesVerticalCentreNotBottomEdge) {
  const double tolerance = rowTolerance(true);
  // Same bottom edge, but the tall box's centre is higher by 0.1.
  TextObservation tall = at(0, 0.5), flat = at(0, 0.1);
  tall.boundingBox = {0.5, 0.4, 0.1, 0.2};
  flat.boundingBox = {0.1, 0.4, 0.1, 0.0};
  EXPECT_TRUE(readingOrderPrecedes(tall, flat, tolerance));
}

std::string joined(const std::vector<TextObservation>& v) {
  std::string s;
  for (const TextObservation& o : v) s += o.topCandidate->string;
  return s;
}

TEST(SortReadingOrder, PagesInBothModes) {
  // A heading at the top right, a line below it on the left, a footer.
  std::vector<TextObservation> page = {at(0.10, 0.1, "F"), at(0.70, 0.1, "L"), at(0.90, 0.6, "H")};
  {
    const double tolerance = rowTolerance(false);
    std::vector<TextObservation> v = page;
    sortReadingOrder(v, tolerance);
    EXPECT_EQ(joined(v), "LHF");
  }
  {
    const double tolerance = rowTolerance(true);
    std::vector<TextObservation> v = page;
    sortReadingOrder(v, tolerance);
    EXPECT_EQ(joined(v), "HLF");
  }
}

TEST(SortReadingOrder, EqualKeysKeepRecognizerOrder) {
  const double tolerance = rowTolerance(false);
  std::vector<TextObservation> v;
  for (char c : std::string("abcdefghij")) v.push_back(at(0.5, 0.2, std::string(1, c)));
  v.push_back(at(0.5, 0.1, "0"));
  sortReadingOrder(v, tolerance);
  EXPECT_EQ(joined(v), "0abcdefghij");
}

TEST(MergeSortStable, MatchesStableSortForAStrictOrder) {
  std::mt19937 rng(7);
  for (size_t n : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 100u, 257u}) {
    std::vector<std::pair<int, size_t>> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = {static_cast<int>(rng() % 5), i};
    auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
    auto expected = v;
    std::stable_sort(expected.begin(), expected.end(), byKey);
    mergeSortStable(v, byKey);
    EXPECT_EQ(v, expected) << n;
  }
}

TEST(MergeSortStable, SurvivesAnyComparatorAnswer) {
  // Random and inconsistent answers: the sort must stay in bounds, finish,
  // and return a permutation. Run under AddressSanitizer in the test build.
  std::mt19937 rng(42);
  for (size_t n : {2u, 5u, 16u, 33u, 1000u}) {
    std::vector<size_t> v(n);
    std::iota(v.begin(), v.end(), 0);
    mergeSortStable(v, [&](size_t, size_t) { return rng() % 2 == 0; });
    std::vector<size_t> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    std::vector<size_t> identity(n);
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(sorted, identity) << n;
  }
}

TEST(SortReadingOrder, NonTransitiveRowsStayAPermutation) {
  // A staircase: each region shares a row with its neighbours only.
  const double tolerance = rowTolerance(true);
  std::vector<TextObservation> v;
  for (int i = 0; i < 200; ++i) {
    v.push_back(at(0.5 + 0.01 * (i % 37), 0.001 * ((i * 53) % 200), std::to_string(i) + ","));
  }
  sortReadingOrder(v, tolerance);
  ASSERT_EQ(v.size(), 200u);
  std::vector<int> seen;
  for (const TextObservation& o : v) seen.push_back(std::stoi(o.topCandidate->string));
  std::sort(seen.begin(), seen.end());
  for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
}

}  // namespace
}  // namespace brindlow
