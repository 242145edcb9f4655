#pragma once

#include <string>

// Facts about the device for the usage logs and the client description.
class KRVSystemInfo {
 public:
  // The device's model name as the platform reports it: what the host set in the platform's
  // device facts ("Linux" unless it said otherwise).
  static std::string deviceModel();
};
