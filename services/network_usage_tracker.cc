/*
 * Measures bytes received and sent per network interface between Start and a snapshot, using the
 * counters the reachability source lists. Tracked names map to entries. Start records each listed
 * tracked interface's counters as a baseline. SnapshotUsage stores the difference from that
 * baseline, or -1 when the baseline or the difference is negative. The getters read these results
 * by name or sum them by interface kind. Start must come before a snapshot, because a snapshot
 * subtracts the baselines that Start records.
 */
#include "services/network_usage_tracker.h"

#include <optional>

#include "platform/net/network_interface.h"
#include "platform/net/reachability_source.h"

namespace krvcore::system {
namespace {

using platform::NetworkInterfaceKind;

// Links of the kinds counted: Wi-Fi, cellular and wired.
bool IsCountedKind(const std::string& name) {
  const NetworkInterfaceKind kind = platform::NetworkInterfaceKindForName(name);
  return kind == NetworkInterfaceKind::WiFi || kind == NetworkInterfaceKind::Cellular ||
         kind == NetworkInterfaceKind::Wired;
}

bool HasTrackedPrefix(const std::string& name) {
  // Names beginning with "ap" or "lo" are also accepted, but only the customized tracker can add
  // them; the standard tracker adds counted kinds only.
  return IsCountedKind(name) || name.starts_with("ap") || name.starts_with("lo");
}

void Set(int64_t* out, int64_t value) {
  // Null out-pointers are skipped, so callers ask only for the values they need.
  if (out) *out = value;
}

}  // namespace

NetworkUsageTracker::NetworkUsageTracker(std::shared_ptr<platform::ReachabilitySource> source)
    : source_(source ? std::move(source) : platform::ReachabilitySource::defaultSource()) {}

std::unique_ptr<NetworkUsageTracker> NetworkUsageTracker::CreateStandardTracker(
    std::shared_ptr<platform::ReachabilitySource> source) {
  auto tracker = std::make_unique<NetworkUsageTracker>(std::move(source));
  std::optional<std::vector<platform::NetworkInterface>> interfaces =
      tracker->source_->interfaces();
  // When the source cannot list interfaces, the tracker is still returned, tracking nothing.
  if (interfaces) {
    for (const platform::NetworkInterface& interface : *interfaces) {
      if (IsCountedKind(interface.name)) tracker->TrackInterface(interface.name);
    }
  }
  return tracker;
}

std::unique_ptr<NetworkUsageTracker> NetworkUsageTracker::CreateCustomizedTracker(
    const std::vector<std::string>& names, std::shared_ptr<platform::ReachabilitySource> source) {
  auto tracker = std::make_unique<NetworkUsageTracker>(std::move(source));
  for (const std::string& name : names) tracker->TrackInterface(name);
  return tracker;
}

void NetworkUsageTracker::TrackInterface(const std::string& name) {
  // Names without an accepted prefix are dropped silently; tracking a name again replaces its
  // entry, discarding any baseline or result.
  if (HasTrackedPrefix(name)) entries_[name] = Entry{name};
}

void NetworkUsageTracker::Start() {
  // A second Start while running keeps the first baseline.
  if (running_) return;
  std::optional<std::vector<platform::NetworkInterface>> interfaces = source_->interfaces();
  // A failed listing leaves the tracker stopped, so a later Stop does nothing.
  if (!interfaces) return;
  for (const platform::NetworkInterface& interface : *interfaces) {
    auto found = entries_.find(interface.name);
    // Listed interfaces that are not tracked are ignored; tracked ones missing from the list keep
    // their previous baseline.
    if (found == entries_.end()) continue;
    found->second.receivedAtStart = interface.receivedBytes;
    found->second.sentAtStart = interface.sentBytes;
  }
  running_ = true;
}

void NetworkUsageTracker::Stop() {
  if (!running_) return;
  SnapshotUsage();
  running_ = false;
}

void NetworkUsageTracker::SnapshotUsage() {
  std::optional<std::vector<platform::NetworkInterface>> interfaces = source_->interfaces();
  if (!interfaces) return;
  for (const platform::NetworkInterface& interface : *interfaces) {
    auto found = entries_.find(interface.name);
    if (found == entries_.end()) continue;
    Entry& entry = found->second;
    // The counters are widened before subtracting, so a counter that went backwards gives a
    // negative value instead of wrapping; for example a baseline of 1000 and a reading of 400 give
    // -600.
    const int64_t received = static_cast<int64_t>(interface.receivedBytes) - entry.receivedAtStart;
    const int64_t sent = static_cast<int64_t>(interface.sentBytes) - entry.sentAtStart;
    const bool valid =
        entry.receivedAtStart >= 0 && entry.sentAtStart >= 0 && received >= 0 && sent >= 0;
    entry.received = valid ? received : -1;
    entry.sent = valid ? sent : -1;
  }
}

void NetworkUsageTracker::SnapshotUsage(int64_t* cellReceived, int64_t* cellSent,
                                        int64_t* wifiReceived, int64_t* wifiSent) {
  // The entries are refreshed first, so all four outputs come from the same snapshot.
  SnapshotUsage();
  GetCellUsage(cellReceived, cellSent);
  GetWifiUsage(wifiReceived, wifiSent);
}

void NetworkUsageTracker::GetUsage(const std::string& name, int64_t* received,
                                   int64_t* sent) const {
  auto found = entries_.find(name);
  // An untracked name gives -1 for both directions.
  Set(received, found == entries_.end() ? -1 : found->second.received);
  Set(sent, found == entries_.end() ? -1 : found->second.sent);
}

int64_t NetworkUsageTracker::GetUsageOfKind(NetworkInterfaceKind kind, int64_t* received,
                                            int64_t* sent) const {
  // Entries without a valid snapshot are left out rather than adding their -1 into the sum.
  int64_t totalReceived = -1;
  int64_t totalSent = -1;
  for (const auto& [name, entry] : entries_) {
    if (platform::NetworkInterfaceKindForName(name) != kind || entry.received < 0 ||
        entry.sent < 0) {
      continue;
    }
    // The first valid entry replaces the -1 with its own value, and later entries add to it; for
    // example 100 and 50 give 150, and no valid entry leaves -1.
    totalReceived = (totalReceived < 0 ? 0 : totalReceived) + entry.received;
    totalSent = (totalSent < 0 ? 0 : totalSent) + entry.sent;
  }
  Set(received, totalReceived);
  Set(sent, totalSent);
  // Only the sent total is returned; the received total comes back only through its pointer.
  return totalSent;
}

int64_t NetworkUsageTracker::GetCellUsage(int64_t* received, int64_t* sent) const {
  return GetUsageOfKind(NetworkInterfaceKind::Cellular, received, sent);
}

int64_t NetworkUsageTracker::GetWifiUsage(int64_t* received, int64_t* sent) const {
  return GetUsageOfKind(NetworkInterfaceKind::WiFi, received, sent);
}

int64_t NetworkUsageTracker::GetWiredUsage(int64_t* received, int64_t* sent) const {
  return GetUsageOfKind(NetworkInterfaceKind::Wired, received, sent);
}

}  // namespace krvcore::system
