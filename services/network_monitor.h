#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/url.h"

namespace platform {
class NetworkReachability;
class ReachabilitySource;
class Timer;
}  // namespace platform

// Posted (sender the monitor, no userInfo) on the thread that reported the flags.
inline constexpr const char kKRVNetworkMonitorReachabilityFlagsUpdated[] =
    "kKRVNetworkMonitorReachabilityFlagsUpdated";
inline constexpr const char kKRVNetworkMonitorNetworkLost[] = "kKRVNetworkMonitorNetworkLost";
inline constexpr const char kKRVNetworkMonitorNetworkFound[] = "kKRVNetworkMonitorNetworkFound";

// Watches whether the map server's host can be reached. Every report posts the flags
// notification; the network counts as lost only once the host has stayed unreachable for the
// loss interval (5 s; the timer may fire up to a tenth of it late), and as found again only
// after a loss was announced. A reachable report while the loss is pending cancels it quietly.
// A negative interval never announces a loss. Reports arrive on the main run loop.
class KRVNetworkMonitor : public std::enable_shared_from_this<KRVNetworkMonitor> {
  struct Passkey {};

 public:
  // networkStatus values.
  enum : int { kNotReachable = 0, kReachableViaLocalNetwork = 1, kReachableViaCellular = 2 };
  static constexpr double kDefaultNetworkLossTimeoutInterval = 5.0;

  // The source defaults to the platform's.
  static std::shared_ptr<KRVNetworkMonitor> create(
      platform::URL serverURL, std::shared_ptr<platform::ReachabilitySource> source = nullptr);
  KRVNetworkMonitor(Passkey, platform::URL serverURL,
                    std::shared_ptr<platform::ReachabilitySource> source);
  // Stops the watch.
  ~KRVNetworkMonitor();
  KRVNetworkMonitor(const KRVNetworkMonitor&) = delete;
  KRVNetworkMonitor& operator=(const KRVNetworkMonitor&) = delete;

  void startReachabilityCheck();
  void stopReachabilityCheck();
  platform::URL serverURL() const;
  // A different URL while watching restarts the watch for the new host.
  void setServerURL(const platform::URL& url);

  // Runs the block at the first report, or soon on the main queue when flags are available.
  void invokeWhenReachabilityFlagsAreAvailable(std::function<void()> block);

  // No loss announced.
  bool hasNetwork() const;
  // The last flags say reachable (reachable set, connection required clear).
  bool isServerReachable() const;
  uint32_t reachabilityFlags() const;
  bool areReachabilityFlagsAvailable() const;
  int networkStatus() const;
  // The override's reachable bit while overriding, else the device's.
  bool hasReachability() const;
  // Whether the zero IPv4 address, else the zero IPv6 address, is reachable.
  static bool systemHasReachability(std::shared_ptr<platform::ReachabilitySource> source = nullptr);

  double networkLossTimeoutInterval() const;
  void setNetworkLossTimeoutInterval(double seconds);
  // Kept for callers; the monitor itself does nothing with it.
  bool networkDisabled() const;
  void setNetworkDisabled(bool disabled);

  // The test override: with it on, reports carry 0x2 (withNetwork) or 0 and a loss is
  // announced at once; switching it off restores the 5 s interval and the system's flags.
  void setMonitorTesting(bool testing, bool withNetwork);

  // One flags report (the reachability callback).
  void reachabilityTargetChangedFlags(uint32_t flags);

 private:
  void startLocked();
  void stopLocked();
  void post(const char* name);
  void announceLoss();
  static bool IsReachable(uint32_t flags);

  const std::shared_ptr<platform::ReachabilitySource> source_;
  mutable std::recursive_mutex mutex_;
  platform::URL serverURL_;
  std::shared_ptr<platform::NetworkReachability> reachability_;
  double networkLossTimeoutInterval_ = kDefaultNetworkLossTimeoutInterval;
  std::weak_ptr<platform::Timer> networkLossTimer_;
  bool hasNotifiedNetworkLoss_ = false;
  std::vector<std::function<void()>> reachabilityBlocks_;
  bool isOverridingFlags_ = false;
  uint32_t overrideFlags_ = 0;
  bool areReachabilityFlagsAvailable_ = false;
  bool networkDisabled_ = false;
  uint32_t reachabilityFlags_ = 0;
};
