/*
 * Checks withinEngineLimits on both sides of each bound, with zero, negative and huge values.
 */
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
  // 8192 x 8192 is exactly the budget of 67,108,864; 8193 x 8192 exceeds it although both sides
  // are allowed.
  const Case cases[] = {
      {1, 1, true},           {0, 10, false},         {10, 0, false},
      {-1, -1, false},        {32767, 2048, true},    {32768, 1, false},
      {1, 32768, false},      {8192, 8192, true},     {8193, 8192, false},
      {8000, 6000, true},     {1LL << 40, 1, false},  {32767, 32767, false},
  };
  for (const Case& c : cases) EXPECT_EQ(withinEngineLimits(c.w, c.h), c.within) << c.w << "x" << c.h;
}

}  // namespace
}  // namespace brindlow
