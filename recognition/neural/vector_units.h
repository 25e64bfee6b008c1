// Whether this machine has the vector units our own layers are also built
// for (AVX2 with fused multiply-add); without them the plain build runs.
#ifndef BRINDLOW_RECOGNITION_NEURAL_VECTOR_UNITS_H_
#define BRINDLOW_RECOGNITION_NEURAL_VECTOR_UNITS_H_

namespace brindlow {

inline bool hasWideVectorUnits() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_VECTOR_UNITS_H_
