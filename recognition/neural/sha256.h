// SHA-256 of a stream of bytes, by OpenSSL's libcrypto (its EVP digests): how
// the model files are told from damaged or swapped ones before anything of
// theirs is parsed.
#ifndef BRINDLOW_RECOGNITION_NEURAL_SHA256_H_
#define BRINDLOW_RECOGNITION_NEURAL_SHA256_H_

#include <openssl/types.h>

#include <cstddef>
#include <memory>
#include <string>

namespace brindlow {

// Frees an EVP digest context (EVP_MD_CTX_free).
struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const;
};

// A digest under way. Its context is null once it failed or was used up,
// and for a default-constructed one: only sha256Start gives a live one.
struct Sha256 {
  std::unique_ptr<EVP_MD_CTX, DigestContextFree> context;
};

// A digest of no bytes yet; failed (a null context) when libcrypto cannot
// start one (out of memory, say).
Sha256 sha256Start();

// Adds `size` bytes at `data` to the digest; a failure of libcrypto fails
// the digest, and adding to a failed one does nothing.
void sha256Add(Sha256& digest, const void* data, size_t size);

// The digest of every byte added, as 64 lower-case hexadecimal digits, or ""
// when the digest failed. `digest` is used up.
std::string sha256Hex(Sha256& digest);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_SHA256_H_
