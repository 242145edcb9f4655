#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/network_interface.h"

namespace platform {

// The reachability flag bits the services read.
enum ReachabilityFlag : uint32_t {
  kReachabilityReachable = 0x2,
  kReachabilityConnectionRequired = 0x4,
  kReachabilityConnectionOnTraffic = 0x8,
  kReachabilityInterventionRequired = 0x10,
  kReachabilityConnectionOnDemand = 0x20,
  kReachabilityIsWWAN = 0x40000,
};

// Where reachability and the interface list come from: the kernel (KernelReachabilitySource)
// or, in tests, a script (ScriptedReachabilitySource). Sources are used from any thread.
class ReachabilitySource {
 public:
  using ListenerID = uint64_t;

  virtual ~ReachabilitySource() = default;

  // The kernel's source unless a test installed another; null restores the kernel's.
  static std::shared_ptr<ReachabilitySource> defaultSource();
  static void setDefaultSource(std::shared_ptr<ReachabilitySource> source);

  // The flags for reaching the host now. May resolve the name and so take a while: the
  // platform never asks on the main thread.
  virtual uint32_t flagsForHostName(const std::string& host) = 0;
  // The flags of the zero address of IPv4 or IPv6: whether the device has a network at all.
  virtual uint32_t flagsForZeroAddress(bool ipv6) = 0;
  // The link-level interfaces with their byte counters; nothing when they cannot be listed.
  virtual std::optional<std::vector<NetworkInterface>> interfaces() = 0;

  // The listener runs (on any thread) whenever reachability may have changed.
  ListenerID addChangeListener(std::function<void()> listener);
  void removeChangeListener(ListenerID identifier);

 protected:
  // For subclasses, from any thread.
  void notifyChange();
  // The first listener came, the last one went.
  virtual void changeListeningDidStart() {}
  virtual void changeListeningDidStop() {}

 private:
  std::mutex mutex_;
  ListenerID nextIdentifier_ = 1;
  std::map<ListenerID, std::shared_ptr<std::function<void()>>> listeners_;
};

}  // namespace platform
