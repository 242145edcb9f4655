/*
 * Answers the cellular questions from the device model string and from a reachability source's
 * list of interfaces.
 */
#include "services/device_cellular_info.h"

#include "platform/foundation/device.h"
#include "platform/net/network_interface.h"
#include "platform/net/reachability_source.h"

bool KRVDeviceCellularInfo::supportsVoice() {
  return platform::Device::current()->model() == "iPhone";
}

bool KRVDeviceCellularInfo::supportsData(std::shared_ptr<platform::ReachabilitySource> source) {
  if (!source) source = platform::ReachabilitySource::defaultSource();
  std::optional<std::vector<platform::NetworkInterface>> interfaces = source->interfaces();
  // Interfaces that cannot be listed, like an empty list, mean no data service.
  if (!interfaces) return false;
  for (const platform::NetworkInterface& interface : *interfaces) {
    if (platform::NetworkInterfaceKindForName(interface.name) ==
        platform::NetworkInterfaceKind::Cellular) {
      return true;
    }
  }
  return false;
}
