// Which vector units this machine has of those our own layers are also
// built for: AVX2 with fused multiply-add, and AVX-512 (AVX-512F); without
// them the plain x86-64 build (SSE2) runs. Asked once, at run time: each
// kernel is compiled for all three and dispatches to the widest here.
#ifndef BRINDLOW_RECOGNITION_NEURAL_VECTOR_UNITS_H_
#define BRINDLOW_RECOGNITION_NEURAL_VECTOR_UNITS_H_

namespace brindlow {

inline bool hasWideVectorUnits() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

enum class VectorUnits { plain, wide, widest };

inline VectorUnits vectorUnits() {
  if (!hasWideVectorUnits()) return VectorUnits::plain;
  return __builtin_cpu_supports("avx512f") ? VectorUnits::widest : VectorUnits::wide;
}

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_VECTOR_UNITS_H_
