#include "recognition/image/limits.h"

#include <algorithm>
#include <cmath>

namespace brindlow {

bool withinEngineLimits(long long width, long long height) {
  return width >= 1 && height >= 1 && width <= kEngineMaxSide && height <= kEngineMaxSide &&
         width * height <= kPixelBudget;
}

bool largeEnoughToRead(long long width, long long height) {
  return width >= kMinReadableSide && height >= kMinReadableSide;
}

long long scaledSide(long long side, double factor) {
  return static_cast<long long>(static_cast<float>(factor) * static_cast<float>(side) + 0.5f);
}

double boundedScale(long long width, long long height, double wanted) {
  if (width < 1 || height < 1 || !(wanted > 0)) return 0;
  double factor = std::min({wanted, static_cast<double>(kEngineMaxSide) / width,
                            static_cast<double>(kEngineMaxSide) / height,
                            std::sqrt(static_cast<double>(kPixelBudget) / width / height)});
  // Rounding may still push a side one pixel over: step down until it fits.
  for (int i = 0; i < 64 && factor > 0; ++i) {
    if (withinEngineLimits(std::max(1LL, scaledSide(width, factor)),
                           std::max(1LL, scaledSide(height, factor)))) {
      break;
    }
    factor *= 1 - 1e-5;
  }
  return factor;
}

}  // namespace brindlow
