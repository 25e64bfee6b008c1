#include "recognition/text_scale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindlow {
namespace {

// An upright line of the page: left, top, width and height in page pixels,
// with a box the finder's map fills (or not: `score`).
TextQuad box(float x, float y, float w, float h, float score = 0.9f) {
  TextQuad quad;
  quad.corners = {cv::Point2f(x, y), cv::Point2f(x + w, y), cv::Point2f(x + w, y + h), cv::Point2f(x, y + h)};
  quad.score = score;
  return quad;
}

struct KeptCase {
  std::string what;
  std::vector<ScaledQuad> lines;
  std::vector<size_t> kept;
};

TEST(KeptAcrossScales, EachTextIsKeptFromTheScaleThatSeesItBest) {
  const double coarse = 0.25;
  const ScaleLadder ladder;
  // Heights at their scale: a page line 40 px high is 10 at 0.25 (short of
  // sure) and 20 at 0.5; a heading 160 px high is 40 at 0.25.
  const std::vector<KeptCase> cases = {
      {"small print: the finer look's line, not the coarse one's",
       {{box(100, 100, 800, 40), coarse}, {box(98, 101, 805, 39), 0.5}},
       {1}},
      {"a line sure at the coarse look stays, its twin at a finer one goes",
       {{box(100, 100, 800, 96), coarse}, {box(101, 99, 798, 97), 0.5}},
       {0}},
      {"a coarse line found by its outline alone does not make a finer look's lines pieces",
       {{box(100, 100, 1200, 160, 0.5f), coarse}, {box(100, 140, 1200, 60), 0.5}},
       {1}},
      {"the same line with a box the map fills: the finer look's line is a piece of it",
       {{box(100, 100, 1200, 160), coarse}, {box(100, 140, 1200, 60), 0.5}},
       {0}},
      {"pieces of a large heading's letters at a finer look go",
       {{box(100, 100, 1200, 160), coarse}, {box(300, 150, 100, 40), 1}, {box(500, 90, 80, 60), 1}},
       {0}},
      {"a finer look's line too tall for it goes: its text is a coarser look's",
       {{box(100, 600, 1200, 140), 1}},
       {}},
      {"the coarse look keeps its tall lines",
       {{box(100, 600, 1200, 1000), coarse}},
       {0}},
      {"lines apart are all kept, whatever their scales",
       {{box(100, 100, 800, 160), coarse}, {box(100, 400, 800, 20), 1}, {box(100, 430, 800, 20), 1}},
       {0, 1, 2}},
      {"one look's overlapping lines are left as its finder made them",
       {{box(100, 100, 800, 30), 1}, {box(120, 105, 700, 30), 1}},
       {0, 1}},
      {"two fine lines under one unsure coarse line that ran them together",
       {{box(100, 100, 1600, 40), coarse}, {box(100, 100, 700, 40), 0.5}, {box(900, 100, 700, 40), 0.5}},
       {1, 2}},
      {"a coarse box that ran two lines together, though narrower than either",
       {{box(100, 100, 400, 72), coarse}, {box(100, 104, 1400, 32), 0.5}, {box(100, 140, 900, 30), 0.5}},
       {1, 2}},
      {"a loose coarse box over part of a finer look's line holds none of its own words",
       {{box(400, 90, 240, 44), coarse}, {box(100, 100, 700, 20), 1}},
       {1}},
      {"a finer look's line reaching over the next line's edge leaves that line",
       {{box(100, 100, 800, 40), coarse}, {box(100, 130, 800, 40), 0.5}},
       {0, 1}},
      {"a coarse box astride two finer lines goes: between them they cover most of it",
       {{box(300, 118, 260, 54), coarse}, {box(250, 105, 560, 37), 0.5}, {box(250, 156, 555, 42), 0.5}},
       {1, 2}},
      {"nothing found", {}, {}},
  };
  for (const KeptCase& c : cases) {
    EXPECT_EQ(keptAcrossScales(c.lines, coarse, ladder), c.kept) << c.what;
  }
}

TEST(KeptAcrossScales, HeightIsTakenAcrossTheTextAtItsScale) {
  TextQuad turned;  // a line running up at 45 degrees, 10 page pixels high
  turned.corners = {cv::Point2f(0, 100), cv::Point2f(70.7107f, 29.2893f), cv::Point2f(77.7817f, 36.3604f),
                    cv::Point2f(7.0711f, 107.0711f)};
  EXPECT_NEAR(heightAtScale({turned, 2}), 20, 1e-3);
  EXPECT_NEAR(heightAtScale({box(0, 0, 300, 12), 0.5}), 6, 1e-9);
}

// Marks of ink as a finer look sees them: `rows` rows of `words` words
// each, `height` high and `pitch` apart, from (x, y).
std::vector<cv::Rect> rowsOfWords(int x, int y, int rows, int words, int height, int pitch) {
  std::vector<cv::Rect> marks;
  for (int row = 0; row < rows; ++row) {
    for (int word = 0; word < words; ++word) marks.emplace_back(x + word * 60, y + row * pitch, 50, height);
  }
  return marks;
}

TEST(HoldsOneRow, ABoxFarTallerThanItsLettersRanLinesTogether) {
  const ScaleLadder ladder;
  struct Case {
    std::string what;
    std::vector<cv::Rect> marks;
    cv::Rect box;
    bool oneRow;
  };
  std::vector<cv::Rect> lowercase = rowsOfWords(10, 14, 1, 6, 8, 0);  // x-height only
  for (const cv::Rect& tall : rowsOfWords(30, 10, 1, 3, 14, 0)) lowercase.push_back(tall);
  std::vector<cv::Rect> specks = rowsOfWords(10, 10, 1, 6, 14, 0);
  for (int i = 0; i < 40; ++i) specks.emplace_back(12 + i * 9, 8 + (i % 5) * 4, 1, 1);
  const std::vector<Case> cases = {
      {"one line of words", rowsOfWords(10, 10, 1, 8, 14, 0), cv::Rect(5, 6, 500, 22), true},
      {"a line of mostly short letters with a few tall ones", lowercase, cv::Rect(5, 6, 400, 22), true},
      {"six lines in one box", rowsOfWords(10, 10, 6, 8, 14, 17), cv::Rect(5, 6, 500, 100), false},
      {"three lines in one box", rowsOfWords(10, 10, 3, 8, 14, 17), cv::Rect(5, 6, 500, 50), false},
      {"a box holding too few marks to judge", rowsOfWords(10, 10, 3, 1, 14, 17), cv::Rect(5, 6, 100, 50), true},
      {"marks outside the box are not its own", rowsOfWords(10, 200, 6, 8, 6, 8), cv::Rect(5, 6, 500, 100), true},
      {"specks of noise are not letters", specks, cv::Rect(5, 6, 400, 36), true},
  };
  for (const Case& c : cases) EXPECT_EQ(holdsOneRow(c.marks, c.box, ladder), c.oneRow) << c.what;
}

}  // namespace
}  // namespace brindlow
