/*
 * Tests dimensions against the engine's limits, bounding both sides first so the product cannot
 * overflow.
 */
#include "recognition/image/limits.h"

namespace brindlow {

bool withinEngineLimits(long long width, long long height) {
  return width >= 1 && height >= 1 && width <= kEngineMaxSide && height <= kEngineMaxSide &&
         width * height <= kPixelBudget;
}

}  // namespace brindlow
