#include "recognition/image/prepare.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include "recognition/image/limits.h"
#include "recognition/image/test_pix.h"

namespace brindlow {
namespace {

using test::fill;
using test::greyImage;

int at(Pix* pix, int x, int y) {
  l_uint32 v = 0;
  pixGetPixel(pix, x, y, &v);
  return static_cast<int>(v);
}

// Five "glyphs" of the given height in a row, on a background.
void glyphRow(Pix* pix, int y, int height, int ink) {
  for (int i = 0; i < 5; ++i) fill(pix, 10 + i * (height + 4), y, height / 2 + 1, height, ink);
}

TEST(DarkenTextOnLight, InvertsOnlyBandsWithLightText) {
  // A blue title bar with white text above a white page with black text.
  PixPtr pix = greyImage(200, 120, 255);
  fill(pix.get(), 0, 0, 200, 40, 100);
  glyphRow(pix.get(), 12, 14, 255);
  glyphRow(pix.get(), 70, 14, 0);
  darkenTextOnLight(pix.get());
  EXPECT_EQ(at(pix.get(), 150, 5), 155);  // the bar's background, inverted
  EXPECT_EQ(at(pix.get(), 12, 15), 0);    // its text is dark now
  EXPECT_EQ(at(pix.get(), 150, 100), 255);  // the page is untouched
  EXPECT_EQ(at(pix.get(), 12, 75), 0);
}

TEST(DarkenTextOnLight, InvertsADarkModePageWhole) {
  PixPtr pix = greyImage(200, 80, 30);
  glyphRow(pix.get(), 30, 14, 220);
  darkenTextOnLight(pix.get());
  EXPECT_EQ(at(pix.get(), 190, 5), 225);
  EXPECT_EQ(at(pix.get(), 12, 35), 35);
}

TEST(DarkenTextOnLight, LeavesDarkTextUnderUnevenLightAlone) {
  // Light on the left, shadow on the right, dark text across both.
  PixPtr pix = greyImage(200, 80, 230);
  fill(pix.get(), 100, 0, 100, 80, 150);
  glyphRow(pix.get(), 30, 14, 20);
  fill(pix.get(), 120, 30, 8, 14, 20);
  darkenTextOnLight(pix.get());
  EXPECT_EQ(at(pix.get(), 50, 5), 230);
  EXPECT_EQ(at(pix.get(), 150, 5), 150);
  EXPECT_EQ(at(pix.get(), 12, 35), 20);
}

TEST(DarkenTextOnLight, LeavesBigDarkLettersOnWhiteAlone) {
  // The bars of a big "T T" make their rows mostly dark, but the page stays
  // light at both ends of those rows: no dark band.
  PixPtr pix = greyImage(300, 160, 255);
  fill(pix.get(), 20, 30, 120, 20, 0);
  fill(pix.get(), 160, 30, 120, 20, 0);
  fill(pix.get(), 70, 50, 20, 90, 0);
  fill(pix.get(), 210, 50, 20, 90, 0);
  darkenTextOnLight(pix.get());
  EXPECT_EQ(at(pix.get(), 5, 40), 255);
  EXPECT_EQ(at(pix.get(), 150, 40), 255);
  EXPECT_EQ(at(pix.get(), 50, 40), 0);
  EXPECT_EQ(at(pix.get(), 75, 100), 0);
}

TEST(IsPaper, LightPagesOfEveryDepthAreAndDarkFramesAreNot) {
  // A page of text: a tenth of it in black ink on white.
  PixPtr page = greyImage(200, 100, 255);
  fill(page.get(), 10, 10, 180, 11, 0);
  EXPECT_TRUE(isPaper(page.get()));
  PixPtr colourPage(pixConvert8To32(page.get()));
  EXPECT_TRUE(isPaper(colourPage.get()));
  PixPtr bitPage(pixThresholdToBinary(page.get(), 128));
  EXPECT_TRUE(isPaper(bitPage.get()));
  // A video frame with a white subtitle, and a photo in mid tones.
  PixPtr frame = greyImage(200, 100, 30);
  fill(frame.get(), 40, 70, 120, 20, 255);
  EXPECT_FALSE(isPaper(frame.get()));
  PixPtr photo(pixConvert8To32(greyImage(200, 100, 150).get()));
  EXPECT_FALSE(isPaper(photo.get()));
}

TEST(MedianMarkHeight, MeasuresTheGlyphsNotTheSpecks) {
  PixPtr pix = greyImage(300, 100, 250);
  EXPECT_EQ(medianMarkHeight(pix.get()), 0);
  glyphRow(pix.get(), 20, 12, 10);
  fill(pix.get(), 250, 80, 2, 2, 10);    // a speck
  fill(pix.get(), 0, 95, 300, 4, 10);    // a rule across the page
  EXPECT_EQ(medianMarkHeight(pix.get()), 12);
}

TEST(LineMarkHeight, TallLettersOfACropCountDarkOrLight) {
  struct Case {
    const char* what;
    int background, ink;
  };
  const Case cases[] = {{"dark on light", 250, 10}, {"light on dark", 30, 240}};
  for (const Case& c : cases) {
    // Letters 28 px tall on a 40 px crop: a page's measure leaves them out.
    PixPtr pix = greyImage(300, 40, c.background);
    glyphRow(pix.get(), 6, 28, c.ink);
    EXPECT_EQ(lineMarkHeight(pix.get()), 28) << c.what;
  }
  PixPtr frame = greyImage(300, 40, 250);
  fill(frame.get(), 0, 0, 3, 40, 10);  // a frame's side, the crop's height
  EXPECT_EQ(lineMarkHeight(frame.get()), 0);
}

TEST(UpscaleFactor, BringsSmallMarksToTheTargetWithinLimits) {
  struct Case {
    int mark, target;
    double maxScale;
    int w, h;
    double expected;
  };
  const Case cases[] = {
      {10, 20, 3.0, 800, 600, 2.0},
      {20, 20, 3.0, 800, 600, 1.0},       // already big enough
      {40, 20, 3.0, 800, 600, 1.0},       // never shrinks
      {0, 20, 3.0, 800, 600, 1.0},        // no marks found
      {4, 20, 3.0, 800, 600, 3.0},        // capped
      {5, 20, 3.0, 20000, 100, 32767.0 / 20000},  // the longest side's limit
      {5, 20, 3.0, 6000, 4000, 1.0},      // 24 megapixels already
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(upscaleFactor(c.mark, c.target, c.maxScale, c.w, c.h), c.expected)
        << c.mark << " " << c.w << "x" << c.h;
  }
  // Within the pixel budget: 3000 x 3000 scaled by at most sqrt(24 M / 9 M).
  const double s = upscaleFactor(5, 20, 3.0, 3000, 3000);
  EXPECT_LE(3000 * s * 3000 * s, static_cast<double>(kMaxScaledPixels) + 1);
  EXPECT_GT(s, 1.6);
}

TEST(PrepareImage, GreyDarkOnLightAndScaledUp) {
  // Small light text on a dark colour page.
  PixPtr rgb(pixCreate(200, 60, 32));
  pixSetAllArbitrary(rgb.get(), 0x20204000);
  for (int i = 0; i < 5; ++i) {
    for (int y = 20; y < 25; ++y) {
      for (int x = 10 + i * 11; x < 14 + i * 11; ++x) pixSetPixel(rgb.get(), x, y, 0xf0f0f000);
    }
  }
  PixPtr grey = prepareGrey(rgb.get());
  ASSERT_TRUE(grey);
  const double scale = readingScale(grey.get());
  PixPtr prepared = scaledForReading(std::move(grey), scale);
  ASSERT_TRUE(prepared);
  EXPECT_EQ(pixGetDepth(prepared.get()), 8);
  EXPECT_EQ(pixGetWidth(prepared.get()), 600);  // marks of 5 px, scale capped at 3
  EXPECT_EQ(pixGetHeight(prepared.get()), 180);
  EXPECT_LT(at(prepared.get(), 36, 70), at(prepared.get(), 550, 10));  // text darker
}

TEST(DeepenLightInk, DarkensOnlyStripsOfLightInkOnALightPage) {
  PixPtr pix = greyImage(200, 120, 255);
  glyphRow(pix.get(), 10, 14, 0);     // black heading
  glyphRow(pix.get(), 40, 14, 176);   // light grey line under it
  fill(pix.get(), 0, 70, 200, 50, 200);  // a dim panel (a photo's shadow) ...
  glyphRow(pix.get(), 90, 14, 120);   // ... with its own faint text
  deepenLightInk(pix.get());
  EXPECT_EQ(at(pix.get(), 12, 15), 0);     // the heading as it was
  EXPECT_EQ(at(pix.get(), 12, 45), 0);     // the light line is black now
  EXPECT_EQ(at(pix.get(), 150, 45), 255);  // and its background still white
  EXPECT_EQ(at(pix.get(), 12, 95), 120);   // the dim panel is left alone
  EXPECT_EQ(at(pix.get(), 150, 95), 200);
}

TEST(DeepenLightInk, LeavesAPageWithoutMarksAlone) {
  PixPtr pix = greyImage(100, 40, 250);
  fill(pix.get(), 10, 10, 30, 1, 240);  // a faint rule, under the mark contrast
  fill(pix.get(), 60, 30, 2, 1, 150);   // a speck: too few pixels to sample
  deepenLightInk(pix.get());
  EXPECT_EQ(at(pix.get(), 12, 10), 240);
  EXPECT_EQ(at(pix.get(), 60, 30), 150);
  EXPECT_EQ(at(pix.get(), 80, 30), 250);  // its row is not blackened
}

}  // namespace
}  // namespace brindlow
