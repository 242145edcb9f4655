/*
 * Small helpers: a logging type check, a class-named error, and a cached tablet-idiom test.
 */
#include "base/stackshot/tvcs_utils.h"

#include <string>
#include <utility>

#include "platform/foundation/device.h"

bool KRVx_TVCSIsTypeValidForLogging(int32_t type) {
  return type != 0 && type != KRVx_kTVCSTypeForLoggingNone;
}

platform::Error KRVx_TVCSMakeClassError(std::string_view name, int64_t code,
                                        platform::Value userInfo) {
  return platform::Error("com.orvane." + std::string(name), code, std::move(userInfo));
}

bool KRVx_TVCSIsiPadIdiom() {
  // Read once on the first call; later calls return the cached answer even if the idiom changes.
  static const bool isPad =
      platform::Device::current()->userInterfaceIdiom() == platform::UserInterfaceIdiom::Pad;
  return isPad;
}
