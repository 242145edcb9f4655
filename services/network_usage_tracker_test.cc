// Byte counts per interface between a start and a snapshot, over a scripted interface list;
// and the cellular capabilities read from the same list.

#include "services/network_usage_tracker.h"

#include <doctest/doctest.h>

#include "platform/foundation/device.h"
#include "platform/net/scripted_reachability_source.h"
#include "services/device_cellular_info.h"

using krvcore::system::NetworkUsageTracker;

namespace {

// Builds one listed interface with the given 32-bit received and sent counters; only differences
// between two listings matter in these tests.
platform::NetworkInterface Interface(const char* name, uint32_t received, uint32_t sent) {
  return {name, received, sent, true};
}

}  // namespace

// The source is scripted, so Start reads the counters of the first listing and the snapshot reads
// those of the second.
TEST_CASE("Usage between start and snapshot") {
  auto source = std::make_shared<platform::ScriptedReachabilitySource>();
  source->setInterfaces(std::vector<platform::NetworkInterface>{
      Interface("lo", 1, 1), Interface("wlan0", 1000, 500), Interface("wwan0", 10, 20),
      Interface("enp3s0", 100, 100), Interface("eth1", 7, 7), Interface("utun0", 5, 5)});
  // Made over the first listing; lo and utun0 are in it but, as the checks below show, end up
  // untracked.
  auto tracker = NetworkUsageTracker::CreateStandardTracker(source);
  tracker->Start();
  CHECK(tracker->isRunning());
  source->setInterfaces(std::vector<platform::NetworkInterface>{
      Interface("lo", 9, 9), Interface("wlan0", 4000, 700), Interface("wwan0", 110, 20),
      Interface("enp3s0", 150, 130), Interface("eth1", 17, 8), Interface("utun0", 50, 50)});
  int64_t cellReceived = 0, cellSent = 0, wifiReceived = 0, wifiSent = 0;
  // Wi-Fi is wlan0: 4000 - 1000 = 3000 received, 700 - 500 = 200 sent. Cellular is wwan0: 110 - 10
  // = 100 received, 20 - 20 = 0 sent.
  tracker->SnapshotUsage(&cellReceived, &cellSent, &wifiReceived, &wifiSent);
  CHECK(wifiReceived == 3000);
  CHECK(wifiSent == 200);
  CHECK(cellReceived == 100);
  CHECK(cellSent == 0);
  int64_t received = 0, sent = 0;
  // Both wired links add up; the tunnel is none of the kinds.
  CHECK(tracker->GetWiredUsage(&received, &sent) == 31);
  // enp3s0 adds 50 received and 30 sent, and eth1 adds 10 and 1. That gives 60 received, and the
  // 31 sent that GetWiredUsage answered.
  CHECK(received == 60);
  tracker->GetUsage("wlan0", &received, &sent);
  CHECK((received == 3000 && sent == 200));
  for (const char* untracked : {"lo", "utun0"}) {
    CAPTURE(untracked);
    tracker->GetUsage(untracked, &received, &sent);  // not in the standard set
    CHECK((received == -1 && sent == -1));
  }

  // A counter that went back (wrapped or reset) gives -1 for both, never a wrong count.
  source->setInterfaces(std::vector<platform::NetworkInterface>{Interface("wlan0", 10, 900)});
  // Stop snapshots a listing that holds wlan0 alone: its received counter fell from 4000 to 10
  // while its sent counter rose from 700 to 900.
  tracker->Stop();
  CHECK_FALSE(tracker->isRunning());
  tracker->GetUsage("wlan0", &received, &sent);
  CHECK((received == -1 && sent == -1));
  // With wlan0 invalid, no Wi-Fi interface has a valid snapshot, so the total is -1; a null sent
  // output is allowed.
  CHECK(tracker->GetWifiUsage(&received, nullptr) == -1);
  CHECK(received == -1);

  SUBCASE("named interfaces, and interfaces that cannot be listed") {
    // xyz0 has no tracked prefix and is dropped; wlan1 and ap1 are kept.
    auto custom = NetworkUsageTracker::CreateCustomizedTracker({"wlan1", "xyz0", "ap1"}, source);
    source->setInterfaces(std::nullopt);
    // While the listing is unavailable, Start cannot read start counters and leaves the tracker
    // stopped.
    custom->Start();
    CHECK_FALSE(custom->isRunning());
    source->setInterfaces(std::vector<platform::NetworkInterface>{Interface("ap1", 5, 5)});
    custom->Start();
    source->setInterfaces(std::vector<platform::NetworkInterface>{Interface("ap1", 8, 6)});
    // ap1 went from 5 and 5 to 8 and 6, so its usage is 3 received and 1 sent.
    custom->SnapshotUsage();
    custom->GetUsage("ap1", &received, &sent);
    CHECK((received == 3 && sent == 1));
    custom->GetUsage("xyz0", &received, &sent);
    CHECK((received == -1 && sent == -1));
    custom->GetUsage("wlan1", &received, &sent);  // tracked, but never seen
    CHECK((received == -1 && sent == -1));
    source->setInterfaces(std::nullopt);
    // A standard tracker made while the interfaces cannot be listed has no entries, so every total
    // is -1.
    CHECK(NetworkUsageTracker::CreateStandardTracker(source)->GetWifiUsage(nullptr, nullptr) == -1);
  }
}

// Data support is read from the interface names. Wi-Fi and wired names give none, each cellular
// name gives it, and an unavailable listing gives none.
TEST_CASE("Cellular capabilities") {
  auto source = std::make_shared<platform::ScriptedReachabilitySource>();
  for (const char* name : {"wlan0", "enp3s0", "eth0"}) {
    CAPTURE(name);
    source->setInterfaces(std::vector<platform::NetworkInterface>{Interface(name, 0, 0)});
    CHECK_FALSE(KRVDeviceCellularInfo::supportsData(source));
  }
  for (const char* name : {"wwan0", "wwp0s20u4", "pdp_ip1"}) {
    CAPTURE(name);
    source->setInterfaces(std::vector<platform::NetworkInterface>{Interface(name, 0, 0)});
    CHECK(KRVDeviceCellularInfo::supportsData(source));
  }
  source->setInterfaces(std::nullopt);
  CHECK_FALSE(KRVDeviceCellularInfo::supportsData(source));
  // Voice support follows the device model set here; after reset, the device facts give no SIM
  // country code.
  platform::Device::current()->setModel("iPad");
  CHECK_FALSE(KRVDeviceCellularInfo::supportsVoice());
  platform::Device::current()->setModel("iPhone");
  CHECK(KRVDeviceCellularInfo::supportsVoice());
  platform::Device::current()->reset();
  CHECK_FALSE(KRVDeviceCellularInfo::SIMCountryCode().has_value());
}
