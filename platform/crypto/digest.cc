#include "platform/crypto/digest.h"

#include <openssl/evp.h>

#include <string>

#include "platform/foundation/exception.h"

namespace platform {
namespace {

// OpenSSL refuses only when memory runs out or its configuration disables the algorithm (a
// FIPS-only setup has no MD5); either way no answer can be given, so the caller hears of it.
[[noreturn]] void FailDigest(const char* what) {
  throw Exception(kInternalInconsistencyException, std::string("OpenSSL digest failed: ") + what);
}

const EVP_MD* MessageDigest(Digest::Algorithm algorithm) {
  switch (algorithm) {
    case Digest::Algorithm::MD5:
      return EVP_md5();
    case Digest::Algorithm::SHA1:
      return EVP_sha1();
    case Digest::Algorithm::SHA256:
      return EVP_sha256();
  }
  return EVP_sha256();
}

}  // namespace

struct Digest::Context {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(ctx); }
};

Digest::Digest(Algorithm algorithm) : algorithm_(algorithm), context_(std::make_unique<Context>()) {
  // The built-in digests only fail to start when memory runs out.
  if (!context_->ctx || EVP_DigestInit_ex(context_->ctx, MessageDigest(algorithm), nullptr) != 1) {
    FailDigest(__func__);
  }
}

Digest::~Digest() = default;

size_t Digest::length(Algorithm algorithm) {
  return static_cast<size_t>(EVP_MD_get_size(MessageDigest(algorithm)));
}

void Digest::update(const void* bytes, size_t length) {
  if (length == 0) return;
  if (EVP_DigestUpdate(context_->ctx, bytes, length) != 1) FailDigest(__func__);
}

Data Digest::finish() {
  uint8_t out[EVP_MAX_MD_SIZE];
  unsigned int outLength = 0;
  if (EVP_DigestFinal_ex(context_->ctx, out, &outLength) != 1 ||
      EVP_DigestInit_ex(context_->ctx, MessageDigest(algorithm_), nullptr) != 1) {
    FailDigest(__func__);
  }
  return Data(out, outLength);
}

Data Digest::compute(Algorithm algorithm, const void* bytes, size_t length) {
  Digest digest(algorithm);
  digest.update(bytes, length);
  return digest.finish();
}

Data Digest::MD5(const Data& data) { return compute(Algorithm::MD5, data.bytes(), data.size()); }

Data Digest::SHA1(const Data& data) { return compute(Algorithm::SHA1, data.bytes(), data.size()); }

Data Digest::SHA256(const Data& data) {
  return compute(Algorithm::SHA256, data.bytes(), data.size());
}

}  // namespace platform
