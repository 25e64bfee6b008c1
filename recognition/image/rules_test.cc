#include "recognition/image/rules.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include "recognition/image/test_pix.h"

namespace brindlow {
namespace {

PixPtr whitePage(int w, int h) { return test::greyImage(w, h, 255); }

using test::fill;

int at(Pix* pix, int x, int y) {
  l_uint32 v = 0;
  pixGetPixel(pix, x, y, &v);
  return static_cast<int>(v);
}

// Glyph-like marks of height 12 in a row from (x, y).
void glyphs(Pix* pix, int x, int y) {
  for (int i = 0; i < 4; ++i) fill(pix, x + i * 10, y, 6, 12, 0);
}

TEST(RemoveRules, TakesOutTheGridOfATableAndKeepsItsText) {
  // Two rows of two cells, 30 px high (2.5 mark heights), ruled 1 px wide.
  PixPtr pix = whitePage(400, 100);
  for (int y : {10, 40, 70}) fill(pix.get(), 10, y, 380, 1, 0);
  for (int x : {10, 200, 389}) fill(pix.get(), x, 10, 1, 61, 0);
  glyphs(pix.get(), 20, 20);
  glyphs(pix.get(), 210, 50);
  removeRules(pix.get(), 12, true);
  EXPECT_EQ(at(pix.get(), 100, 10), 255);  // a horizontal rule
  EXPECT_EQ(at(pix.get(), 100, 70), 255);
  EXPECT_EQ(at(pix.get(), 200, 25), 255);  // a cell's side, one row tall
  EXPECT_EQ(at(pix.get(), 10, 55), 255);
  EXPECT_EQ(at(pix.get(), 22, 25), 0);     // the text
  EXPECT_EQ(at(pix.get(), 212, 55), 0);
}

TEST(RemoveRules, RulesOfASkewedScanGoToo) {
  // 3 px thick rules climbing one pixel every 60 (about 1 degree): over
  // their length they climb 9 px, three times their thickness.
  PixPtr pix = whitePage(600, 140);
  for (int x = 20; x < 560; ++x) {
    const int rise = (x - 20) / 60;
    fill(pix.get(), x, 20 + rise, 1, 3, 0);
    fill(pix.get(), x, 110 + rise, 1, 3, 0);
  }
  for (int y = 20; y < 120; ++y) fill(pix.get(), 20 + (y - 20) / 60, y, 3, 1, 0);
  glyphs(pix.get(), 60, 60);
  removeRules(pix.get(), 12, true);
  EXPECT_EQ(at(pix.get(), 100, 21), 255);  // a horizontal rule, near its start
  EXPECT_EQ(at(pix.get(), 500, 118), 255);  // and near its end
  EXPECT_EQ(at(pix.get(), 21, 70), 255);   // the frame's side
  EXPECT_EQ(at(pix.get(), 62, 65), 0);     // the text
}

// A scanned form's grid, 3 px of light grey with a slightly darker middle:
// lighter than the text's ink everywhere.
PixPtr lightGreyGrid() {
  PixPtr pix = whitePage(400, 100);
  for (int y : {10, 40, 70}) {
    fill(pix.get(), 10, y - 1, 380, 3, 215);
    fill(pix.get(), 10, y, 380, 1, 185);
  }
  for (int x : {10, 200, 389}) {
    fill(pix.get(), x - 1, 10, 3, 61, 215);
    fill(pix.get(), x, 10, 1, 61, 185);
  }
  glyphs(pix.get(), 20, 20);
  glyphs(pix.get(), 210, 50);
  return pix;
}

TEST(RemoveRules, LightGreyRulesOfAScanGoToo) {
  PixPtr pix = lightGreyGrid();
  removeRules(pix.get(), 12, true);
  for (int x : {60, 300}) {
    for (int y : {9, 10, 11, 69, 70, 71}) EXPECT_EQ(at(pix.get(), x, y), 255) << x << "," << y;
  }
  EXPECT_EQ(at(pix.get(), 200, 25), 255);  // a cell's side
  EXPECT_EQ(at(pix.get(), 389, 55), 255);
  EXPECT_EQ(at(pix.get(), 22, 25), 0);     // the text
  EXPECT_EQ(at(pix.get(), 212, 55), 0);
}

TEST(RemoveRules, LightGreyRunsOffPaperAreNotRules) {
  // Off paper (a photo, a video frame) light grey runs are the halos and
  // edges of what is there, left for the reading to judge.
  PixPtr pix = lightGreyGrid();
  removeRules(pix.get(), 12, false);
  EXPECT_EQ(at(pix.get(), 60, 10), 185);
  EXPECT_EQ(at(pix.get(), 200, 25), 185);
}

TEST(RemoveRules, LeavesStrokesOfTextAlone) {
  struct Case {
    const char* what;
    int x, y, w, h;
  };
  const Case cases[] = {
      {"a long dash, shorter than eight marks", 20, 50, 80, 2},
      {"a tall stem, shorter than five marks", 150, 10, 2, 55},
      {"a thick bar of a big letter", 200, 40, 300, 8},
  };
  for (const Case& c : cases) {
    PixPtr pix = whitePage(600, 100);
    fill(pix.get(), c.x, c.y, c.w, c.h, 0);
    removeRules(pix.get(), 12, true);
    EXPECT_EQ(at(pix.get(), c.x + c.w / 2, c.y + c.h / 2), 0) << c.what;
  }
}

TEST(RemoveRules, AFreeStandingColumnRuleGoes) {
  PixPtr pix = whitePage(200, 200);
  fill(pix.get(), 100, 10, 1, 80, 0);  // over six marks tall
  glyphs(pix.get(), 20, 40);
  removeRules(pix.get(), 12, true);
  EXPECT_EQ(at(pix.get(), 100, 50), 255);
  EXPECT_EQ(at(pix.get(), 22, 45), 0);
}

TEST(RemoveRules, NoMarksNoChange) {
  PixPtr pix = whitePage(300, 60);
  fill(pix.get(), 10, 30, 280, 1, 0);
  removeRules(pix.get(), 0, true);
  EXPECT_EQ(at(pix.get(), 100, 30), 0);
}

}  // namespace
}  // namespace brindlow
