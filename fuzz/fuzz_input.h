// Reads a fuzzer's bytes as a stream of values; past the end every value is
// zero, so a harness never reads out of bounds.
#ifndef BRINDLOW_FUZZ_FUZZ_INPUT_H_
#define BRINDLOW_FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

struct FuzzInput {
  const uint8_t* data;
  size_t size;
};

inline bool atEnd(const FuzzInput& in) { return in.size == 0; }

inline uint8_t takeByte(FuzzInput& in) {
  if (in.size == 0) return 0;
  --in.size;
  return *in.data++;
}

template <typename T>
T takeRaw(FuzzInput& in) {
  unsigned char bytes[sizeof(T)] = {};
  for (unsigned char& b : bytes) b = takeByte(in);
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// Up to `max` bytes as a string.
inline std::string takeString(FuzzInput& in, size_t max) {
  size_t n = std::min<size_t>(takeByte(in) % (max + 1), in.size);
  std::string s(reinterpret_cast<const char*>(in.data), n);
  in.data += n;
  in.size -= n;
  return s;
}

// A harness's own check failed: stop so that the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                      \
  do {                                                                             \
    if (!(condition)) {                                                            \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                \
    }                                                                              \
  } while (0)

#endif  // BRINDLOW_FUZZ_FUZZ_INPUT_H_
