#include "recognition/image/ink.h"

#include <gtest/gtest.h>

#include "recognition/image/test_pix.h"

namespace brindlow {
namespace {

using test::fill;
using test::greyImage;

TEST(WidestBlankRun, CountsColumnsWithoutInkInTheRows) {
  PixPtr pix = greyImage(60, 20, 255);
  fill(pix.get(), 10, 5, 4, 10, 0);     // a mark at x 10 to 13
  fill(pix.get(), 21, 5, 4, 10, 0);     // 7 blank columns, then a mark at 21 to 24
  fill(pix.get(), 30, 5, 2, 10, 200);   // lighter than the ink level asked for
  fill(pix.get(), 40, 18, 2, 2, 0);     // ink below the rows asked about
  EXPECT_EQ(widestBlankRun(pix.get(), {10, 0, 25, 20}, 128), 7);
  EXPECT_EQ(widestBlankRun(pix.get(), {24, 0, 60, 16}, 128), 35);  // 25 to 59
  EXPECT_EQ(widestBlankRun(pix.get(), {24, 0, 45, 20}, 128), 15);  // 25 to 39
  EXPECT_EQ(widestBlankRun(pix.get(), {24, 0, 45, 20}, 228), 8);   // 32 to 39
  // Out-of-range or empty spans are clipped, never read past the image.
  EXPECT_EQ(widestBlankRun(pix.get(), {-50, -5, 12, 99}, 128), 10);
  EXPECT_EQ(widestBlankRun(pix.get(), {30, 0, 30, 20}, 128), 0);
  EXPECT_EQ(widestBlankRun(pix.get(), {50, 0, 40, 20}, 128), 0);
  EXPECT_EQ(widestBlankRun(pix.get(), {0, 30, 60, 40}, 128), 0);
}

TEST(DarkestLevel, OverTheSpanOnly) {
  PixPtr pix = greyImage(40, 20, 250);
  fill(pix.get(), 5, 5, 2, 2, 90);
  fill(pix.get(), 30, 5, 2, 2, 10);
  EXPECT_EQ(darkestLevel(pix.get(), {0, 0, 20, 20}), 90);
  EXPECT_EQ(darkestLevel(pix.get(), {-10, -10, 99, 99}), 10);
  EXPECT_EQ(darkestLevel(pix.get(), {10, 0, 20, 20}), 250);
  EXPECT_EQ(darkestLevel(pix.get(), {10, 0, 10, 20}), 255);
}

}  // namespace
}  // namespace brindlow
