/*
 * Pins down, with hand-made boxes, marks and maps, the geometric decisions of the scale ladder:
 * how high a line stands at its scale, which of several scales' lines stay, which letters a rung
 * must find itself and when a line runs on into the next tile. No finder model is run. Most tests
 * walk a table of cases whose description is printed when an expectation fails, and small builders
 * supply the inputs. The expected values follow from the numbers in the builders and the ladder's
 * default settings, so a change to either can move them.
 */
#include "recognition/text_scale.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace brindlow {
namespace {

// An upright line of the page: left, top, width and height in page pixels,
// with a box the finder's map fills (or not: `score`).
TextQuad box(float x, float y, float w, float h, float score = 0.9f) {
  TextQuad quad;
  // The corners go round from the top left, so the first side runs along the text and the second
  // across it. The turned line in the height test keeps this order.
  quad.corners = {cv::Point2f(x, y), cv::Point2f(x + w, y), cv::Point2f(x + w, y + h), cv::Point2f(x, y + h)};
  quad.score = score;
  return quad;
}

struct KeptCase {
  std::string what;
  std::vector<ScaledQuad> lines;
  // Places in `lines`, in rising order; the comparison is of whole vectors, so order counts too.
  std::vector<size_t> kept;
};

TEST(KeptAcrossScales, EachTextIsKeptFromTheScaleThatSeesItBest) {
  const double coarse = 0.25;
  // Being a piece outweighs a better height. The 160 px heading is 40 at 0.25 and the 60 px line
  // inside it 30 at 0.5, nearer the preferred 24, yet the heading stays when its score is 0.9; at
  // 0.5 the finer line wins.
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
  // The first side is 100 long and the second 10, so the height is 10 x 2 = 20. The upright extent
  // of these corners is about 78, which would give a far larger result.
  turned.corners = {cv::Point2f(0, 100), cv::Point2f(70.7107f, 29.2893f), cv::Point2f(77.7817f, 36.3604f),
                    cv::Point2f(7.0711f, 107.0711f)};
  // The corners are rounded to four decimals, hence the looser tolerance than for the upright box.
  EXPECT_NEAR(heightAtScale({turned, 2}), 20, 1e-3);
  EXPECT_NEAR(heightAtScale({box(0, 0, 300, 12), 0.5}), 6, 1e-9);
}

InkMark mark(float x, float y, int height, double letters = 1) {
  // The width is left at its default; a test that depends on the mark's box must set it.
  InkMark m;
  m.centre = cv::Point2f(x, y);
  m.height = height;
  m.letters = letters;
  return m;
}

// Letters sure from 15 high at this look, looked for up to 30.
MarkBand bandOfTheTests() {
  MarkBand band;
  band.sureHere = 15;
  // This bound is exclusive: a mark exactly 30 high already counts for nothing here.
  band.tallest = 30;
  return band;
}

// A finer look at twice this scale: 2 x 1 tiles of 600 x 600, those
// `looked` at.
FinerLook finerLook(std::vector<char> looked) {
  FinerLook finer;
  finer.ratio = 2;
  // At ratio 2 a core covers 300 of this look's pixels. A mark at x = 100 falls at 200, in the
  // left tile, and one at 400 falls at 800, in the right. One at 900 falls at 1800, past both, and
  // is counted with the last column.
  finer.core = cv::Size(600, 600);
  finer.columns = 2;
  finer.rows = 1;
  // Needs one entry a tile, row by row. `marks` stays null, so unless a test sets it, height alone
  // decides what is left to the finer look.
  finer.looked = std::move(looked);
  return finer;
}

TEST(LettersToFind, SmallLettersAreLeftToTheFinerLookThatSeesThem) {
  const MarkBand band = bandOfTheTests();
  const FinerLook finer = finerLook({1, 0});  // the left tile looked at
  struct Case {
    std::string what;
    std::vector<InkMark> marks;
    bool planned;  // the finer look is planned
    double letters;
  };
  const std::vector<Case> cases = {
      {"a small word with no finer look", {mark(100, 100, 8, 4)}, false, 4},
      {"a small word the finer look sees", {mark(100, 100, 8, 4)}, true, 0},
      {"a small word under a finer tile not looked at", {mark(400, 100, 8, 4)}, true, 4},
      {"letters sure here are looked for here", {mark(100, 100, 20, 3)}, true, 3},
      {"marks as tall as the coarser look's sure letters are not", {mark(100, 100, 30), mark(100, 200, 40)}, true, 0},
      {"a mark past the finer look's last tile is that tile's", {mark(900, 100, 8)}, true, 1},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(lettersToFind(c.marks, band, c.planned ? &finer : nullptr), c.letters, 1e-9) << c.what;
  }
}

// The mark 20 high here would stand 40 at the finer scale, and kWholeMark puts the limit at 0.75 x
// 40 = 30. A mark of 38 there shows it whole, while two of 18 show lines run together.
TEST(LettersToFind, AMarkTheFinerLookSeesAsSmallerMarksRanTogetherHere) {
  const MarkBand band = bandOfTheTests();
  FinerLook finer = finerLook({1, 1});
  // A mark 20 high here at (100, 100), 40 wide: at the finer scale its box
  // runs from (160, 180) to (240, 220).
  InkMark here = mark(100, 100, 20, 2);
  here.width = 40;
  struct Case {
    std::string what;
    std::vector<InkMark> seen;  // by the finer look, in its left tile
    double letters;
  };
  const std::vector<Case> cases = {
      {"seen as letters as tall: a word sure here", {mark(170, 200, 38), mark(200, 200, 30)}, 2},
      {"seen as two lines of half its height", {mark(200, 190, 18), mark(200, 210, 18)}, 0},
      {"a tall mark beside its box is another's", {mark(200, 190, 18), mark(300, 200, 40)}, 0},
      {"nothing seen there: it is left here", {}, 2},
  };
  for (const Case& c : cases) {
    // One list a tile, the right one empty. `finer` keeps only a pointer to this local, so it is
    // set again each round and once more after the loop.
    const std::vector<std::vector<InkMark>> marks = {c.seen, {}};
    finer.marks = &marks;
    EXPECT_NEAR(lettersToFind({here}, band, &finer), c.letters, 1e-9) << c.what;
  }
  // Where the finer look does not look, the mark is this look's.
  const std::vector<std::vector<InkMark>> marks = {{mark(200, 190, 18)}, {}};
  finer.marks = &marks;
  // With the left tile not looked at, its 18-high mark must be ignored, though in a looked-at tile
  // it would bring the count to 0.
  finer.looked = {0, 1};
  EXPECT_NEAR(lettersToFind({here}, band, &finer), 2, 1e-9);
}

TEST(TextRunsPast, OnlySureTextInTheMarginBesideTheCoreCounts) {
  // In a map 736 wide the core runs from 48 to 688. The first case puts 32 x 10 = 320 sure pixels
  // in the right margin, well over 25; the speck has only 16. The corner text has 720, but in rows
  // 10 to 30, above the core's rows.
  const int margin = 48, least = 25;
  struct Case {
    std::string what;
    cv::Rect text;  // of sure text in a 736 x 736 map
    bool left, right;
  };
  const std::vector<Case> cases = {
      {"a line running into the right margin", {400, 300, 320, 10}, false, true},
      {"and one into the left", {10, 300, 200, 10}, true, false},
      {"a line ending inside the core", {100, 300, 500, 10}, false, false},
      {"text in the margin's corner is the next row's", {700, 10, 36, 20}, false, false},
      {"a speck in the margin is no line", {700, 300, 4, 4}, false, false},
  };
  for (const Case& c : cases) {
    cv::Mat probability(736, 736, CV_32F, cv::Scalar(0.1));
    // The rectangle is a view onto the same pixels, so this writes into `probability` itself.
    probability(c.text).setTo(0.9);
    EXPECT_EQ(textRunsPast(probability, margin, false, least), c.left) << c.what;
    EXPECT_EQ(textRunsPast(probability, margin, true, least), c.right) << c.what;
    cv::Mat bytes;
    // The same map as bytes, 0.9 becoming about 230, must give the same answer as the float one.
    probability.convertTo(bytes, CV_8U, 255);
    EXPECT_EQ(textRunsPast(bytes, margin, true, least), c.right) << c.what << " (8-bit map)";
  }
}

}  // namespace
}  // namespace brindlow
