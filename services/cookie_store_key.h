#pragma once

#include <cstddef>

#include "platform/foundation/data.h"

namespace krvcore::braid {

// The key that signs the stored user cookie: 64 random bytes made once per installation and
// kept in a file of their own, private to the user (0600 in the 0700 configuration directory).
// A key built into the program would let anyone forge a record; this one stays on the device.
class CookieStoreKey {
 public:
  static constexpr size_t kKeyLength = 64;
  static constexpr const char kFileName[] = "KRVCookieStoreKey";

  // The installation's key, made and stored on first use. When it cannot be stored the key
  // still serves this process, and a record signed with it reads as no cookie next time, which
  // only means asking the server for a new cookie.
  static platform::Data InstallationKey();
};

}  // namespace krvcore::braid
