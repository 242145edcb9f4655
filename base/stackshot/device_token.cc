#include "base/stackshot/device_token.h"

#include <cstring>

#include "platform/crypto/digest.h"

platform::Data KRVx_TVCSComputeUserDeviceToken(const char* first, const char* second) {
  platform::Digest digest(platform::Digest::Algorithm::SHA256);
  if (first != nullptr) digest.update(first, std::strlen(first));
  if (second != nullptr) digest.update(second, std::strlen(second));
  digest.update(krvcore::base::detail::kDeviceTokenSalt,
                sizeof(krvcore::base::detail::kDeviceTokenSalt) - 1);
  return digest.finish();
}

std::string KRVx_TVCSComputeClientInstanceId(const char* first, const char* second) {
  // The upper-case hexadecimal codec followed by lower-casing gives exactly the platform data's
  // lower-case hexadecimal text, so the base library needs no codec of its own.
  return KRVx_TVCSComputeUserDeviceToken(first, second).hexString();
}
