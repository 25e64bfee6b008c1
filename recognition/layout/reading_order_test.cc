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
    const RowBand band = rowBand(c.lines);
    TextObservation a = at(c.aY, c.aX), b = at(c.bY, c.bX);
    // Boxes whose y and height give the centres exactly.
    a.boundingBox.y = c.aY;
    a.boundingBox.height = 0;
    b.boundingBox.y = c.bY;
    b.boundingBox.height = 0;
    EXPECT_EQ(readingOrderPrecedes(a, b, band), c.aFirst) << c.what;
    EXPECT_EQ(readingOrderPrecedes(b, a, band), c.bFirst) << c.what;
  }
}

// A region of `height` (a fraction of the image's) whose vertical centre is
// `midY` and whose left edge is `x`.
TextObservation line(double midY, double x, double height, const std::string& text = "") {
  TextObservation o;
  o.boundingBox = {x, midY - height / 2, 0.5, height};
  o.topCandidate = Candidate{text, 1.0f};
  return o;
}

struct BandCase {
  const char* what;
  bool lines;
  double aY, aX, aHeight, bY, bX, bHeight;
  bool aFirst, bFirst;
};

TEST(ReadingOrderPrecedes, RowBandOfTheLinesHeights) {
  // An A4 page at 300 dpi is 3508 px high: 10 pt lines 50 px apart, their
  // boxes 40 px high, are closer than 0.015 of it (53 px).
  const double px = 1.0 / 3508;
  const BandCase cases[] = {
      {"lines: fine print at 300 dpi, the lower line further left: higher first", true,
       0.5 + 50 * px, 0.12, 40 * px, 0.5, 0.10, 40 * px, true, false},
      {"default: the same two lines are one row, left first", false,
       0.5 + 50 * px, 0.12, 40 * px, 0.5, 0.10, 40 * px, false, true},
      {"lines: words of one row a few pixels apart: left first", true,
       0.5 + 3 * px, 0.40, 40 * px, 0.5, 0.10, 40 * px, false, true},
      {"lines: a large word on the small words' baseline: one row, left first", true,
       0.5 + 20 * px, 0.40, 60 * px, 0.5, 0.10, 20 * px, false, true},
      {"lines: a heading above a small line, the line's middle below it: higher first", true,
       0.5 + 45 * px, 0.40, 60 * px, 0.5, 0.10, 20 * px, true, false},
      {"lines: centres exactly half the taller height apart are one row", true,
       0.5078125, 0.40, 0.015625, 0.5, 0.10, 0.0078125, false, true},
      {"lines: tall boxes, centres over 0.015 apart: higher first", true,
       0.52, 0.40, 0.2, 0.5, 0.10, 0.2, true, false},
      {"lines: no heights: 0.015 of the image alone", true,
       0.51, 0.40, 0, 0.5, 0.10, 0, false, true},
      {"lines: one height unknown: 0.015 of the image alone", true,
       0.51, 0.40, 0, 0.5, 0.10, 0.002, false, true},
  };
  for (const BandCase& c : cases) {
    const TextObservation a = line(c.aY, c.aX, c.aHeight), b = line(c.bY, c.bX, c.bHeight);
    const RowBand band = rowBand(c.lines);
    EXPECT_EQ(readingOrderPrecedes(a, b, band), c.aFirst) << c.what;
    EXPECT_EQ(readingOrderPrecedes(b, a, band), c.bFirst) << c.what;
  }
}

TEST(ReadingOrderPrecedes, UsesVerticalCentreNotBottomEdge) {
  const RowBand band = rowBand(true);
  // Same bottom edge, but the tall box's centre is higher by 0.1.
  TextObservation tall = at(0, 0.5), flat = at(0, 0.1);
  tall.boundingBox = {0.5, 0.4, 0.1, 0.2};
  flat.boundingBox = {0.1, 0.4, 0.1, 0.0};
  EXPECT_TRUE(readingOrderPrecedes(tall, flat, band));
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
    const RowBand band = rowBand(false);
    std::vector<TextObservation> v = page;
    sortReadingOrder(v, band);
    EXPECT_EQ(joined(v), "LHF");
  }
  {
    const RowBand band = rowBand(true);
    std::vector<TextObservation> v = page;
    sortReadingOrder(v, band);
    EXPECT_EQ(joined(v), "HLF");
  }
}

TEST(SortReadingOrder, FinePrintColumnAtHighResolution) {
  // Sixty lines of 10 pt print at 300 dpi, 50 px apart on a 3508 px page,
  // every other one indented, handed over bottom line first: --lines reads
  // them top to bottom.
  const double px = 1.0 / 3508;
  std::vector<TextObservation> v;
  std::string expected;
  for (int i = 0; i < 60; ++i) {
    const std::string id = std::to_string(i) + ",";
    expected += id;
    v.insert(v.begin(), line(0.95 - i * 50 * px, i % 2 ? 0.12 : 0.10, 40 * px, id));
  }
  sortReadingOrder(v, rowBand(true));
  EXPECT_EQ(joined(v), expected);
}

TEST(SortReadingOrder, EqualKeysKeepRecognizerOrder) {
  const RowBand band = rowBand(false);
  std::vector<TextObservation> v;
  for (char c : std::string("abcdefghij")) v.push_back(at(0.5, 0.2, std::string(1, c)));
  v.push_back(at(0.5, 0.1, "0"));
  sortReadingOrder(v, band);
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
  const RowBand band = rowBand(true);
  std::vector<TextObservation> v;
  for (int i = 0; i < 200; ++i) {
    v.push_back(at(0.5 + 0.01 * (i % 37), 0.001 * ((i * 53) % 200), std::to_string(i) + ","));
  }
  sortReadingOrder(v, band);
  ASSERT_EQ(v.size(), 200u);
  std::vector<int> seen;
  for (const TextObservation& o : v) seen.push_back(std::stoi(o.topCandidate->string));
  std::sort(seen.begin(), seen.end());
  for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
}

}  // namespace
}  // namespace brindlow
