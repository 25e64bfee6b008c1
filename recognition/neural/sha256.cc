#include "recognition/neural/sha256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace brindlow {

void DigestContextFree::operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }

Sha256 sha256Start() {
  // No OpenSSL configuration file is read (nor OPENSSL_CONF): a digest needs
  // none, and one that is broken or asks for providers this machine lacks
  // would make every model file look changed. The first initialisation in
  // a process decides: the parent's check of the model files comes before
  // anything else of the tool uses libcrypto.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
  Sha256 digest{std::unique_ptr<EVP_MD_CTX, DigestContextFree>(EVP_MD_CTX_new())};
  if (digest.context && EVP_DigestInit_ex(digest.context.get(), EVP_sha256(), nullptr) != 1) {
    digest.context.reset();
  }
  return digest;
}

void sha256Add(Sha256& digest, const void* data, size_t size) {
  if (digest.context && EVP_DigestUpdate(digest.context.get(), data, size) != 1) digest.context.reset();
}

std::string sha256Hex(Sha256& digest) {
  unsigned char bytes[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  const bool done = digest.context && EVP_DigestFinal_ex(digest.context.get(), bytes, &size) == 1 && size == 32;
  digest.context.reset();
  if (!done) return "";
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0xf];
  }
  return hex;
}

}  // namespace brindlow
