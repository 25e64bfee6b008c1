// The vector registers our own kernels compute in, as the compiler's vector
// types, and the finish of a product's sums in them. Each kernel is built
// once for each of the units of vector_units.h (a function with its own
// target attribute) and these are inlined into each build, whose
// instructions the compiler then emits.
#ifndef BRINDLOW_RECOGNITION_NEURAL_LANES_H_
#define BRINDLOW_RECOGNITION_NEURAL_LANES_H_

#include <cstring>

#include "recognition/neural/matrix_product.h"

namespace brindlow {
namespace lanes {

// Four, eight and sixteen floats: one vector register of the x86-64, the
// AVX2 and the AVX-512 units.
typedef float Lane4 __attribute__((vector_size(16)));
typedef float Lane8 __attribute__((vector_size(32)));
typedef float Lane16 __attribute__((vector_size(64)));

template <typename Lane>
constexpr int kLaneFloats = sizeof(Lane) / sizeof(float);

// Vectors are handed by reference: the three builds pass them by value in
// different registers.
template <typename Lane>
inline __attribute__((always_inline)) void loadLane(const float* p, Lane& v) {
  std::memcpy(&v, p, sizeof v);
}

// The activation of `finish` (its `activation` is `kind`) on each value.
template <Activation kind, typename Lane>
inline __attribute__((always_inline)) void activate(Lane& x, const ProductFinish& finish) {
  if (kind == Activation::relu) x = x > 0.0f ? x : Lane{};
  if (kind == Activation::hardSwish) {
    Lane clipped = x + 3.0f;
    clipped = clipped > 0.0f ? clipped : Lane{};
    clipped = clipped < 6.0f ? clipped : Lane{} + 6.0f;
    x = x * clipped * (finish.scale / 6.0f) + finish.shift;
  }
}

}  // namespace lanes
}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_LANES_H_
