#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/foundation/data.h"

namespace platform {

// Message digests on OpenSSL's EVP interface. MD5 and SHA-1 serve only the legacy fingerprints
// and signatures the servers define; they are not used to protect anything new.
class Digest {
 public:
  enum class Algorithm { MD5, SHA1, SHA256 };

  explicit Digest(Algorithm algorithm);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  // Length in bytes of the algorithm's digest (16, 20, 32).
  static size_t length(Algorithm algorithm);

  void update(const void* bytes, size_t length);
  void update(const Data& data) { update(data.bytes(), data.size()); }
  void update(std::string_view text) { update(text.data(), text.size()); }
  // The digest of everything given so far. The object then starts over, empty.
  Data finish();

  // One-shot digests.
  static Data MD5(const Data& data);
  static Data SHA1(const Data& data);
  static Data SHA256(const Data& data);
  static Data compute(Algorithm algorithm, const void* bytes, size_t length);

 private:
  Algorithm algorithm_;
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace platform
