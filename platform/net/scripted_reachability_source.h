#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/net/reachability_source.h"

namespace platform {

// A source that answers what the test set: flags per host name (others get the fallback), the
// zero addresses' flags and an interface list. Each change tells the listeners, as the kernel's
// reports would.
class ScriptedReachabilitySource : public ReachabilitySource {
 public:
  void setFlagsForHostName(const std::string& host, uint32_t flags);
  void setFallbackFlags(uint32_t flags);
  void setZeroAddressFlags(uint32_t ipv4, uint32_t ipv6);
  // Nothing means the interfaces cannot be listed.
  void setInterfaces(std::optional<std::vector<NetworkInterface>> interfaces);
  // How many times a host's flags were asked for.
  int hostQueryCount() const;

  uint32_t flagsForHostName(const std::string& host) override;
  uint32_t flagsForZeroAddress(bool ipv6) override;
  std::optional<std::vector<NetworkInterface>> interfaces() override;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, uint32_t> hostFlags_;
  uint32_t fallback_ = 0;
  uint32_t zeroIPv4_ = 0;
  uint32_t zeroIPv6_ = 0;
  std::optional<std::vector<NetworkInterface>> interfaces_ = std::vector<NetworkInterface>{};
  int hostQueries_ = 0;
};

}  // namespace platform
