/*
 * A test source whose answers are fields set under mutex_. Each setter stores its value, then
 * calls notifyChange after unlocking.
 */
#include "platform/net/scripted_reachability_source.h"

namespace platform {

void ScriptedReachabilitySource::setFlagsForHostName(const std::string& host, uint32_t flags) {
  {
    std::lock_guard lock(mutex_);
    hostFlags_[host] = flags;
  }
  // Notified outside the lock, so a listener that asks for flags right away does not block on the
  // non-recursive mutex_.
  notifyChange();
}

void ScriptedReachabilitySource::setFallbackFlags(uint32_t flags) {
  {
    std::lock_guard lock(mutex_);
    fallback_ = flags;
  }
  notifyChange();
}

void ScriptedReachabilitySource::setZeroAddressFlags(uint32_t ipv4, uint32_t ipv6) {
  {
    std::lock_guard lock(mutex_);
    zeroIPv4_ = ipv4;
    zeroIPv6_ = ipv6;
  }
  notifyChange();
}

void ScriptedReachabilitySource::setInterfaces(
    std::optional<std::vector<NetworkInterface>> interfaces) {
  {
    std::lock_guard lock(mutex_);
    interfaces_ = std::move(interfaces);
  }
  notifyChange();
}

int ScriptedReachabilitySource::hostQueryCount() const {
  std::lock_guard lock(mutex_);
  return hostQueries_;
}

uint32_t ScriptedReachabilitySource::flagsForHostName(const std::string& host) {
  std::lock_guard lock(mutex_);
  // Counted for every host query, fallback answers included.
  ++hostQueries_;
  auto it = hostFlags_.find(host);
  // Example: with only maps.example.com set, other.example.com gets fallback_, which is 0 unless
  // setFallbackFlags changed it.
  return it == hostFlags_.end() ? fallback_ : it->second;
}

uint32_t ScriptedReachabilitySource::flagsForZeroAddress(bool ipv6) {
  std::lock_guard lock(mutex_);
  return ipv6 ? zeroIPv6_ : zeroIPv4_;
}

std::optional<std::vector<NetworkInterface>> ScriptedReachabilitySource::interfaces() {
  std::lock_guard lock(mutex_);
  // Returns a copy; by default this is an empty list, not nothing.
  return interfaces_;
}

}  // namespace platform
