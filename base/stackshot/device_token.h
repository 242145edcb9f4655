#pragma once

#include <string>

#include "platform/foundation/data.h"

// A per-user device token and the client instance id made from it. The token identifies a user
// on a device: it is personal data and never goes into logs or descriptions.

// SHA-256 over the bytes of first, then of second (no separators, no terminators), then the
// library's fixed 19-letter salt: 32 bytes. A null text counts as empty.
platform::Data KRVx_TVCSComputeUserDeviceToken(const char* first, const char* second);

// The token as 64 lower-case hexadecimal characters.
std::string KRVx_TVCSComputeClientInstanceId(const char* first, const char* second);

namespace krvcore {
namespace base {
namespace detail {
// The fixed salt mixed into every device token. It only separates these tokens from other
// hashes of the same texts; it is a built-in constant, not a secret.
inline constexpr char kDeviceTokenSalt[] = "KrvDeviceTokenMixer";
static_assert(sizeof(kDeviceTokenSalt) - 1 == 19);
}  // namespace detail
}  // namespace base
}  // namespace krvcore
