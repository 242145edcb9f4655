/*
 * Classifies interfaces by name prefix and lists the link-level interfaces from getifaddrs with
 * their up flag and byte counters. Each AF_PACKET entry becomes one NetworkInterface, in the
 * kernel's order, and the list is freed before returning.
 */
#include "platform/net/network_interface.h"

#include <ifaddrs.h>
#include <linux/if_link.h>
#include <net/if.h>
#include <netpacket/packet.h>

namespace platform {

// Prefixes are tested in this order and the first match wins; an empty or unknown name such as
// "docker0" gives Other.
NetworkInterfaceKind NetworkInterfaceKindForName(const std::string& name) {
  if (name.starts_with("wl")) return NetworkInterfaceKind::WiFi;
  if (name.starts_with("ww") || name.starts_with("pdp_ip")) return NetworkInterfaceKind::Cellular;
  if (name.starts_with("en") || name.starts_with("eth")) return NetworkInterfaceKind::Wired;
  if (name.starts_with("lo")) return NetworkInterfaceKind::Loopback;
  return NetworkInterfaceKind::Other;
}

std::optional<std::vector<NetworkInterface>> NetworkInterface::systemInterfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::vector<NetworkInterface> interfaces;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // Only AF_PACKET entries are kept, one per link, so the address entries of the same interface
    // don't repeat it.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || !entry->ifa_name) continue;
    NetworkInterface interface;
    // The name is copied into the string, so it outlives freeifaddrs below.
    interface.name = entry->ifa_name;
    interface.isUp = (entry->ifa_flags & IFF_UP) != 0;
    // The link layer's statistics; the kernel keeps 64-bit counts and hands out their low
    // 32 bits here.
    if (const auto* stats = static_cast<const rtnl_link_stats*>(entry->ifa_data)) {
      interface.receivedBytes = stats->rx_bytes;
      interface.sentBytes = stats->tx_bytes;
    }
    interfaces.push_back(std::move(interface));
  }
  freeifaddrs(list);
  return interfaces;
}

}  // namespace platform
