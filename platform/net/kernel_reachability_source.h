#pragma once

#include <memory>
#include <mutex>
#include <thread>

#include "platform/net/reachability_source.h"

namespace platform {

// Reachability from the kernel: a host is reachable when its name resolves and the kernel has a
// route to one of its addresses (the route look-up of connecting a UDP socket, which sends
// nothing); the zero addresses are reachable when the default route leaves through an
// interface other than loopback. While anyone listens, a thread watches the kernel's link,
// address and route changes on a netlink socket and reports each batch of them.
class KernelReachabilitySource : public ReachabilitySource {
 public:
  KernelReachabilitySource();
  ~KernelReachabilitySource() override;

  uint32_t flagsForHostName(const std::string& host) override;
  uint32_t flagsForZeroAddress(bool ipv6) override;
  std::optional<std::vector<NetworkInterface>> interfaces() override;

  // Whether an interface name is a cellular link: the platform's "pdp_ip" names and Linux's
  // WWAN names ("wwan0", "wwp0s20u4").
  static bool isCellularInterfaceName(const std::string& name);

 protected:
  void changeListeningDidStart() override;
  void changeListeningDidStop() override;

 private:
  struct Monitor;
  std::mutex mutex_;
  std::shared_ptr<Monitor> monitor_;
  std::thread thread_;
};

}  // namespace platform
