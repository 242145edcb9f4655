#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform {
class ReachabilitySource;
}

// Whether the device has voice and data service, for the client properties.
class KRVDeviceCellularInfo {
 public:
  // The device model is "iPhone".
  static bool supportsVoice();
  // Some interface is a cellular one (its name begins "pdp_ip"); false when the interfaces
  // cannot be listed. The source defaults to the platform's.
  static bool supportsData(std::shared_ptr<platform::ReachabilitySource> source = nullptr);
  // No carrier facts are read: always nothing.
  static std::optional<std::string> SIMCountryCode() { return std::nullopt; }
  static std::optional<std::string> mobileCountryCode() { return std::nullopt; }
};
