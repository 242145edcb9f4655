/*
 * Decides whether a hardware model string is low-end by matching it against a fixed table of
 * prefixes, and applies that test to the running device.
 */
#include "services/low_end_device.h"

#include "platform/foundation/device.h"

namespace krvsdk {

namespace {

// The trailing comma holds a prefix to one whole major number, so a prefix for 2 does not match a
// model numbered 21.
constexpr std::string_view kLowEndModelPrefixes[] = {
    "iPhone1,", "iPhone2,", "iPhone3,", "iPhone4,", "iPhone5,3", "iPhone5,4", "iPad1,", "iPad2,",
    "iPad3,",   "iPad4,",   "iPod1,",   "iPod2,",   "iPod3,",    "iPod4,",    "iPod5,"};

}  // namespace

bool IsLowEndDevice(std::string_view hardwareModel) {
  for (std::string_view prefix : kLowEndModelPrefixes) {
    if (hardwareModel.starts_with(prefix)) return true;
  }
  return false;
}

bool IsCurrentDeviceLowEnd() { return IsLowEndDevice(platform::Device::current()->model()); }

}  // namespace krvsdk
