#include "recognition/layout/page_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace brindlow {
namespace {

TextObservation line(double midY, double x, const std::string& text, float conf) {
  TextObservation o;
  o.boundingBox = {x, midY, 0.2, 0};
  o.topCandidate = Candidate{text, conf};
  // A pixel box of its own, told apart by its left edge.
  o.pixels = {static_cast<int>(x * 1000), static_cast<int>(midY * 1000), 900, 990};
  return o;
}

TextObservation unread(double midY, double x) {
  TextObservation o;
  o.boundingBox = {x, midY, 0.2, 0};
  return o;
}

TEST(AssemblePage, NothingKeptIsEmptyWithZeroConfidence) {
  for (bool lines : {false, true}) {
    PageResult empty = assemblePage({}, lines);
    EXPECT_EQ(empty.text, "");
    EXPECT_EQ(empty.conf, 0.0f);
    PageResult none = assemblePage({unread(0.5, 0.1), unread(0.2, 0.1)}, lines);
    EXPECT_EQ(none.text, "");
    EXPECT_EQ(none.conf, 0.0f);
  }
}

TEST(AssemblePage, DefaultModeJoinsWithSpacesAndKeepsLowLines) {
  const bool lines = false;
  PageResult r = assemblePage({line(0.2, 0.1, "low", 0.1f), line(0.9, 0.1, "Level", 0.5f),
                               unread(0.5, 0.0), line(0.9, 0.3, "3", 1.0f)}, lines);
  // 0.9 and 0.2 are far apart; 0.5 would be between them but reads nothing.
  EXPECT_EQ(r.text, "Level 3 low");
  EXPECT_FLOAT_EQ(r.conf, (0.5f + 1.0f + 0.1f) / 3.0f);
}

TEST(AssemblePage, LineModeFloorAndLineFeeds) {
  const bool lines = true;
  const float floor = 0.4f;
  PageResult r = assemblePage({line(0.9, 0.1, "kept at the floor", floor),
                               line(0.7, 0.1, "dropped", 0.39f),
                               line(0.5, 0.1, "kept", 1.0f)}, lines);
  EXPECT_EQ(r.text, "kept at the floor\nkept");
  EXPECT_FLOAT_EQ(r.conf, (floor + 1.0f) / 2.0f);
  // Just below the float nearest to 0.4 is dropped.
  PageResult below = assemblePage({line(0.5, 0.1, "x", std::nextafter(floor, 0.0f))}, lines);
  EXPECT_EQ(below.text, "");
  EXPECT_EQ(below.conf, 0.0f);
}

TEST(AssemblePage, DigitsAloneKeepsDefaultJoiningAndFloor) {
  // "--digits" changes the engine only: joining and floor stay the default's.
  const bool lines = false;
  PageResult r = assemblePage({line(0.9, 0.1, "12", 0.1f), line(0.5, 0.1, "480", 0.3f)}, lines);
  EXPECT_EQ(r.text, "12 480");
}

TEST(AssemblePage, MeanIsSinglePrecision) {
  const bool lines = false;
  EXPECT_EQ(assemblePage({line(0.9, 0.1, "a", 0.5f), line(0.1, 0.1, "b", 1.0f)}, lines).conf, 0.75f);
  // Summed in list order into a float, divided by the count as a float.
  std::vector<TextObservation> v;
  float sum = 0;
  const float confs[] = {0.91f, 0.33f, 0.77f, 0.123f, 0.999f, 0.42f, 0.6f};
  for (size_t i = 0; i < 7; ++i) {
    v.push_back(line(0.95 - 0.3 * static_cast<double>(i) / 7 * 3, 0.1, "w", confs[i]));
  }
  for (float c : confs) sum += c;
  EXPECT_EQ(assemblePage(v, lines).conf, sum / 7.0f);
}

// The lines are the kept ones, in reading order, each with its own text,
// confidence and box: joined, they are the text.
TEST(AssemblePage, LinesAreTheKeptObservationsInReadingOrder) {
  const struct {
    bool asLines;
    std::vector<std::string> texts;
    std::vector<int> lefts;
  } cases[] = {
      {false, {"Level", "3", "low"}, {100, 300, 100}},
      {true, {"Level", "3"}, {100, 300}},  // "low" is below the floor
  };
  for (const auto& c : cases) {
    PageResult r = assemblePage({line(0.2, 0.1, "low", 0.1f), line(0.9, 0.3, "3", 1.0f),
                                 unread(0.5, 0.0), line(0.9, 0.1, "Level", 0.5f)},
                                c.asLines);
    ASSERT_EQ(r.lines.size(), c.texts.size()) << c.asLines;
    std::string joined;
    for (size_t i = 0; i < r.lines.size(); ++i) {
      EXPECT_EQ(r.lines[i].text, c.texts[i]) << c.asLines << " " << i;
      EXPECT_EQ(r.lines[i].box.left, c.lefts[i]) << c.asLines << " " << i;
      EXPECT_EQ(r.lines[i].conf, c.texts[i] == "3" ? 1.0f : c.texts[i] == "low" ? 0.1f : 0.5f);
      if (i > 0) joined += c.asLines ? "\n" : " ";
      joined += r.lines[i].text;
    }
    EXPECT_EQ(r.text, joined) << c.asLines;
  }
  EXPECT_TRUE(assemblePage({unread(0.5, 0.1)}, false).lines.empty());
}

TEST(AssemblePage, LineFeedInsideAStringIsKept) {
  const bool lines = false;
  EXPECT_EQ(assemblePage({line(0.9, 0.1, "a\nb", 1.0f), line(0.1, 0.1, "c", 1.0f)}, lines).text,
            "a\nb c");
}

}  // namespace
}  // namespace brindlow
