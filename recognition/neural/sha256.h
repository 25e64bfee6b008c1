// SHA-256 of a stream of bytes: how the model files are told from damaged or
// swapped ones before anything of theirs is parsed.
#ifndef BRINDLOW_RECOGNITION_NEURAL_SHA256_H_
#define BRINDLOW_RECOGNITION_NEURAL_SHA256_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace brindlow {

struct Sha256 {
  uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  uint64_t bytes = 0;      // taken so far
  unsigned char block[64];  // the partial block, bytes % 64 of it
};

// Adds `size` bytes at `data` to the digest.
void sha256Add(Sha256& digest, const void* data, size_t size);

// The digest of every byte added, as 64 lower-case hexadecimal digits.
// `digest` is used up.
std::string sha256Hex(Sha256& digest);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_SHA256_H_
