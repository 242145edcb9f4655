#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/network_interface.h"

namespace platform {
class ReachabilitySource;
}

namespace krvcore::system {

// Counts the bytes received and sent per network interface between Start and a snapshot.
// Interfaces are tracked only when they are Wi-Fi, cellular or wired links by their names
// (platform::NetworkInterfaceKindForName: "wl…" Wi-Fi, "ww…" cellular, "en…" and "eth…" wired)
// or their names begin "ap" or "lo". -1 stands for "none" in every count. The counters are the
// interfaces' 32-bit ones, so a counter that wrapped (or was reset) since Start gives -1 rather
// than a wrong number. No lock: the owner serialises calls.
class NetworkUsageTracker {
 public:
  struct Entry {
    std::string name;
    int64_t received = -1;
    int64_t sent = -1;
    int64_t receivedAtStart = -1;
    int64_t sentAtStart = -1;
  };

  // Every Wi-Fi, cellular and wired interface present. The source defaults to the platform's;
  // when the interfaces cannot be listed the tracker is empty.
  static std::unique_ptr<NetworkUsageTracker> CreateStandardTracker(
      std::shared_ptr<platform::ReachabilitySource> source = nullptr);
  // The given names (those without a tracked prefix are ignored).
  static std::unique_ptr<NetworkUsageTracker> CreateCustomizedTracker(
      const std::vector<std::string>& names,
      std::shared_ptr<platform::ReachabilitySource> source = nullptr);

  explicit NetworkUsageTracker(std::shared_ptr<platform::ReachabilitySource> source);

  // Adds the name, or resets its entry, when it has a tracked prefix.
  void TrackInterface(const std::string& name);
  // Takes the start counters (does nothing while running).
  void Start();
  // A snapshot, then not running (only while running).
  void Stop();
  // Stores the usage of every tracked interface since Start.
  void SnapshotUsage();
  // Cellular and Wi-Fi totals after a snapshot; any output may be null.
  void SnapshotUsage(int64_t* cellReceived, int64_t* cellSent, int64_t* wifiReceived,
                     int64_t* wifiSent);
  // The last snapshot's usage of one interface; -1 and -1 when it is not tracked.
  void GetUsage(const std::string& name, int64_t* received, int64_t* sent) const;
  // Totals over the tracked interfaces of that kind with a valid snapshot; -1 and -1 when
  // there is none. Answer the sent total.
  int64_t GetCellUsage(int64_t* received, int64_t* sent) const;
  int64_t GetWifiUsage(int64_t* received, int64_t* sent) const;
  int64_t GetWiredUsage(int64_t* received, int64_t* sent) const;

  bool isRunning() const { return running_; }

 private:
  int64_t GetUsageOfKind(platform::NetworkInterfaceKind kind, int64_t* received,
                         int64_t* sent) const;

  std::shared_ptr<platform::ReachabilitySource> source_;
  bool running_ = false;
  std::map<std::string, Entry> entries_;
};

}  // namespace krvcore::system
