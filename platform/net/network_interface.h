#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// What kind of link an interface is, by the names Linux gives them: "wl…" (wlan0, wlp2s0) Wi-Fi,
// "ww…" (wwan0, wwp0s20u4) and the iOS-style "pdp_ip…" cellular, "en…" (enp3s0, eno1) and
// "eth…" wired, "lo…" loopback.
enum class NetworkInterfaceKind { Other, WiFi, Cellular, Wired, Loopback };
NetworkInterfaceKind NetworkInterfaceKindForName(const std::string& name);

// One link-level network interface with the kernel's byte counters, cut to 32 bits as the
// interface statistics of the link layer report them (so they wrap, and users compare them
// modulo 2^32).
struct NetworkInterface {
  std::string name;
  uint32_t receivedBytes = 0;
  uint32_t sentBytes = 0;
  bool isUp = false;

  // The interfaces as the kernel lists them (getifaddrs, AF_PACKET entries), in its order;
  // nothing when they cannot be listed.
  static std::optional<std::vector<NetworkInterface>> systemInterfaces();

  bool operator==(const NetworkInterface&) const = default;
};

}  // namespace platform
