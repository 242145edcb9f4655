#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/foundation/data.h"

namespace platform {

// Keyed message authentication (RFC 2104) on OpenSSL's EVP_MAC interface. The key is copied
// into OpenSSL and never logged.
class HMAC {
 public:
  enum class Algorithm { SHA1, SHA256 };

  HMAC(Algorithm algorithm, const Data& key);
  ~HMAC();
  HMAC(const HMAC&) = delete;
  HMAC& operator=(const HMAC&) = delete;

  void update(const void* bytes, size_t length);
  void update(const Data& data) { update(data.bytes(), data.size()); }
  void update(std::string_view text) { update(text.data(), text.size()); }
  // The code of everything given so far; the object then starts over with the same key.
  Data finish();

  // One-shot HMAC-SHA1, as the request signatures use.
  static Data SHA1(const Data& key, const Data& message);
  static Data SHA256(const Data& key, const Data& message);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace platform
