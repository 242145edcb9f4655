#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/dispatch_queue.h"
#include "platform/net/reachability_source.h"

namespace platform {

// Whether a host (or the network at all, for the zero addresses) can be reached, reported on
// the main run loop when it changes. Flags are the ReachabilityFlag bits.
//
// Scheduled, the object evaluates its target on a queue of its own (a host name is resolved
// there, never on the main thread) when scheduling starts and whenever the source reports a
// change, and calls its callback on the main run loop with the first flags and with every
// flags that differ from the last ones reported.
class NetworkReachability : public std::enable_shared_from_this<NetworkReachability> {
  struct Passkey {};

 public:
  // The source defaults to ReachabilitySource::defaultSource(). Nothing for an empty name.
  static std::shared_ptr<NetworkReachability> withHostName(
      const std::string& host, std::shared_ptr<ReachabilitySource> source = nullptr);
  static std::shared_ptr<NetworkReachability> withZeroAddress(
      bool ipv6, std::shared_ptr<ReachabilitySource> source = nullptr);

  NetworkReachability(Passkey, std::optional<std::string> host, bool ipv6,
                      std::shared_ptr<ReachabilitySource> source);
  ~NetworkReachability();
  NetworkReachability(const NetworkReachability&) = delete;
  NetworkReachability& operator=(const NetworkReachability&) = delete;

  // The flags now, evaluated on the calling thread. For a host name this resolves the name:
  // call it off the main thread, or read lastFlags() there.
  uint32_t currentFlags();
  // The last flags reported on the main run loop, if any.
  std::optional<uint32_t> lastFlags() const;

  void setCallback(std::function<void(uint32_t flags)> callback);
  // Starts reports on the main run loop; false when already scheduled.
  bool scheduleWithMainRunLoop();
  // Stops them; reports already on their way are dropped.
  void unscheduleFromMainRunLoop();

 private:
  void evaluate();

  const std::optional<std::string> host_;
  const bool ipv6_;
  const std::shared_ptr<ReachabilitySource> source_;
  const std::shared_ptr<DispatchQueue> queue_;

  mutable std::mutex mutex_;
  std::function<void(uint32_t)> callback_;
  bool scheduled_ = false;
  uint64_t generation_ = 0;
  std::optional<ReachabilitySource::ListenerID> listener_;
  std::optional<uint32_t> lastFlags_;
};

}  // namespace platform
