#include "platform/crypto/hmac.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <string>

#include "platform/foundation/exception.h"

namespace platform {
namespace {

// OpenSSL refuses only when memory runs out or its configuration disables the algorithm (a
// FIPS-only setup has no MD5); either way no answer can be given, so the caller hears of it.
[[noreturn]] void FailHMAC(const char* what) {
  throw Exception(kInternalInconsistencyException, std::string("OpenSSL HMAC failed: ") + what);
}

}  // namespace

struct HMAC::Context {
  EVP_MAC* mac = nullptr;
  EVP_MAC_CTX* ctx = nullptr;
  ~Context() {
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
  }
};

HMAC::HMAC(Algorithm algorithm, const Data& key) : context_(std::make_unique<Context>()) {
  context_->mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  if (context_->mac) context_->ctx = EVP_MAC_CTX_new(context_->mac);
  // OSSL_PARAM wants a mutable pointer but only reads the name.
  char* digestName = const_cast<char*>(algorithm == Algorithm::SHA256 ? "SHA256" : "SHA1");
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
      OSSL_PARAM_construct_end(),
  };
  // An empty key is a valid HMAC key; OpenSSL wants a non-null pointer for it.
  static const unsigned char kEmpty = 0;
  const unsigned char* keyBytes = key.empty() ? &kEmpty : key.bytes();
  if (!context_->ctx || EVP_MAC_init(context_->ctx, keyBytes, key.size(), params) != 1) {
    FailHMAC(__func__);
  }
}

HMAC::~HMAC() = default;

void HMAC::update(const void* bytes, size_t length) {
  if (length == 0) return;
  if (EVP_MAC_update(context_->ctx, static_cast<const unsigned char*>(bytes), length) != 1) {
    FailHMAC(__func__);
  }
}

Data HMAC::finish() {
  unsigned char out[EVP_MAX_MD_SIZE];
  size_t outLength = 0;
  // Initialising again without a key restarts with the key already set.
  if (EVP_MAC_final(context_->ctx, out, &outLength, sizeof(out)) != 1 ||
      EVP_MAC_init(context_->ctx, nullptr, 0, nullptr) != 1) {
    FailHMAC(__func__);
  }
  return Data(out, outLength);
}

Data HMAC::SHA1(const Data& key, const Data& message) {
  HMAC mac(Algorithm::SHA1, key);
  mac.update(message);
  return mac.finish();
}

Data HMAC::SHA256(const Data& key, const Data& message) {
  HMAC mac(Algorithm::SHA256, key);
  mac.update(message);
  return mac.finish();
}

}  // namespace platform
