#include "recognition/image/limits.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace brindlow {
namespace {

TEST(WithinEngineLimits, BudgetAndSides) {
  struct Case {
    long long w, h;
    bool within;
  };
  const Case cases[] = {
      {1, 1, true},           {0, 10, false},         {10, 0, false},
      {-1, -1, false},        {32767, 2048, true},    {32768, 1, false},
      {1, 32768, false},      {8192, 8192, true},     {8193, 8192, false},
      {8000, 6000, true},     {1LL << 40, 1, false},  {32767, 32767, false},
  };
  for (const Case& c : cases) EXPECT_EQ(withinEngineLimits(c.w, c.h), c.within) << c.w << "x" << c.h;
}

TEST(LargeEnoughToRead, BothSidesAtLeastSeven) {
  EXPECT_TRUE(largeEnoughToRead(7, 7));
  EXPECT_TRUE(largeEnoughToRead(32767, 7));
  for (const auto& [w, h] : {std::pair<long long, long long>{6, 200}, {200, 6}, {1, 1}, {5000, 1},
                             {2, 32767}, {0, 100}}) {
    EXPECT_FALSE(largeEnoughToRead(w, h)) << w << "x" << h;
  }
}

TEST(BoundedScale, StaysWithinTheLimitsAfterRounding) {
  struct Case {
    long long w, h;
    double wanted;
  };
  const Case cases[] = {
      {320, 100, 2},       {320, 100, 1000},   {1, 1, 1e9},       {32767, 1, 2},
      {1, 32767, 3},       {8192, 8192, 1.5},  {8193, 8192, 1},   {40000, 20, 1},
      {100000, 100000, 1}, {16384, 4096, 2},   {4000, 3000, 2.2}, {3, 30000, 1.09},
  };
  for (const Case& c : cases) {
    const double f = boundedScale(c.w, c.h, c.wanted);
    EXPECT_GT(f, 0) << c.w << "x" << c.h;
    EXPECT_LE(f, c.wanted) << c.w << "x" << c.h;
    EXPECT_TRUE(withinEngineLimits(std::max(1LL, scaledSide(c.w, f)), std::max(1LL, scaledSide(c.h, f))))
        << c.w << "x" << c.h << " at " << f;
  }
}

TEST(BoundedScale, GivesWhatWasWantedWhenItFits) {
  EXPECT_EQ(boundedScale(320, 100, 2.0), 2.0);
  EXPECT_EQ(boundedScale(8192, 8192, 1.0), 1.0);
  EXPECT_EQ(boundedScale(1000, 10, 0.5), 0.5);
  // Over the budget by area: the factor that fills it.
  EXPECT_NEAR(boundedScale(4096, 4096, 4.0), 2.0, 1e-4);
  EXPECT_EQ(boundedScale(0, 10, 2.0), 0);
  EXPECT_EQ(boundedScale(10, 10, 0), 0);
}

}  // namespace
}  // namespace brindlow
