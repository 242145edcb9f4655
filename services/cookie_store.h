#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/foundation/data.h"
#include "platform/foundation/user_defaults.h"

namespace krvcore::braid {

// Keeps the server's user cookie in the defaults as a signed 48-byte record (integers in the
// machine's little-endian order):
//   0  uint16 record version (0)      2  6 bytes padding (zero, not signed)
//   8  double time of saving, seconds since 2001-01-01
//   16 uint64 cookie                  24 20-byte HMAC-SHA1 tag   44 4 bytes padding
// The tag covers bytes 0-1, 8-15 and 16-23 in that order. The time sets no expiry: a stored
// record stays valid until it is deleted.
class CookieStore {
 public:
  static constexpr const char kUserCookieKey[] = "KRVMapsUserCookie";
  static constexpr size_t kRecordLength = 48;
  static constexpr size_t kTagOffset = 24;
  static constexpr size_t kTagLength = 20;

  // Without defaults nothing is kept. The key defaults to the installation's.
  explicit CookieStore(std::shared_ptr<platform::UserDefaults> defaults);
  CookieStore(std::shared_ptr<platform::UserDefaults> defaults, platform::Data key);

  // The stored cookie; 0 when there is none, the record is short, or its tag does not match
  // (altered, or signed with another key).
  uint64_t LoadCookie() const;
  // Stores the cookie with the current time; answers it.
  uint64_t SaveCookie(uint64_t cookie);
  void DeleteCookie();

  // The tag of a record (the first 24 bytes are read).
  static platform::Data ComputeTag(const uint8_t* record, const platform::Data& key);

 private:
  std::shared_ptr<platform::UserDefaults> defaults_;
  platform::Data key_;
};

}  // namespace krvcore::braid
