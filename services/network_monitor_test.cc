// The network monitor over the platform's reachability reports, under manual time: the loss
// grace period, loss and recovery announced once each, the test override and the status.

#include "services/network_monitor.h"

#include <doctest/doctest.h>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/net/scripted_reachability_source.h"

namespace {

// The host whose scripted flags feed the monitor; the fixture's URL names it.
constexpr const char kHost[] = "maps.example.test";
constexpr uint32_t kReachable = platform::kReachabilityReachable;

struct Counts {
  int flags = 0;
  int lost = 0;
  int found = 0;
};

struct MonitorFixture {
  MonitorFixture() {
    // The host starts reachable, so the first report after start carries the reachable bit.
    source->setFlagsForHostName(kHost, kReachable);
    monitor = KRVNetworkMonitor::create(
        platform::URL::fromString(std::string("https://") + kHost + "/vqd/mmap").value(), source);
    auto center = platform::NotificationCenter::defaultCenter();
    auto* c = &counts;
    // Each observer filters on this monitor as sender, so only its notifications are counted.
    tokens = {
        center->addObserver(kKRVNetworkMonitorReachabilityFlagsUpdated, monitor.get(), nullptr,
                            [c](const platform::Notification&) { ++c->flags; }),
        center->addObserver(kKRVNetworkMonitorNetworkLost, monitor.get(), nullptr,
                            [c](const platform::Notification&) { ++c->lost; }),
        center->addObserver(kKRVNetworkMonitorNetworkFound, monitor.get(), nullptr,
                            [c](const platform::Notification&) { ++c->found; }),
    };
  }
  ~MonitorFixture() {
    // Removing the tokens keeps observers that point into this fixture from outliving it.
    for (auto token : tokens) platform::NotificationCenter::defaultCenter()->removeObserver(token);
  }

  // Sets the host's flags and waits (in real time, bounded) for the report to arrive.
  void Report(uint32_t flags) {
    const int before = counts.flags;
    source->setFlagsForHostName(kHost, flags);
    // The scripted source reports through the main run loop, so this waits until the flags count
    // rises, bounded by 10 s in case a report is lost.
    REQUIRE(platform::RunLoop::main()->runUntil([&] { return counts.flags > before; }, 10.0));
  }
  void Advance(double seconds) {
    // Manual time moves the clock; draining the main loop then lets any due timers fire.
    time.advanceSeconds(seconds);
    platform::RunLoop::main()->runUntilIdle();
  }

  platform::ManualTimeScope time;
  std::shared_ptr<platform::ScriptedReachabilitySource> source =
      std::make_shared<platform::ScriptedReachabilitySource>();
  std::shared_ptr<KRVNetworkMonitor> monitor;
  Counts counts;
  std::vector<platform::NotificationObserverToken> tokens;
};

}  // namespace

TEST_CASE("Loss is announced only after the grace period, and recovery only after a loss") {
  MonitorFixture f;
  bool waited = false;
  // Queued before start, so it runs with the first report rather than through the main queue.
  f.monitor->invokeWhenReachabilityFlagsAreAvailable([&] { waited = true; });
  f.monitor->startReachabilityCheck();
  // The report that start triggers is the first flags notification.
  REQUIRE(platform::RunLoop::main()->runUntil([&] { return f.counts.flags == 1; }, 10.0));
  CHECK(waited);
  CHECK(f.monitor->isServerReachable());
  CHECK(f.monitor->areReachabilityFlagsAvailable());

  // Unreachable, then reachable again within 5 s: neither loss nor recovery.
  f.Report(0);
  // 4.9 s lies inside the 5 s grace period, so the timer is still pending when the reachable
  // report cancels it.
  f.Advance(4.9);
  f.Report(kReachable);
  f.Advance(10);
  CHECK(f.counts.lost == 0);
  CHECK(f.counts.found == 0);

  // Connection required counts as unreachable; past 5 s (and its tolerance) one loss.
  f.Report(kReachable | platform::kReachabilityConnectionRequired);
  // 4.99 s is before the earliest firing; the next step reaches 5.51 s, past the 5 s interval plus
  // its 0.5 s tolerance.
  f.Advance(4.99);
  CHECK(f.counts.lost == 0);
  f.Advance(0.52);
  CHECK(f.counts.lost == 1);
  CHECK_FALSE(f.monitor->hasNetwork());
  f.Report(0);
  // Another unreachable report after an announced loss neither repeats the loss nor starts a
  // timer.
  f.Advance(20);
  CHECK(f.counts.lost == 1);

  f.Report(kReachable | platform::kReachabilityIsWWAN);
  CHECK(f.counts.found == 1);
  CHECK(f.monitor->hasNetwork());
  CHECK(f.monitor->networkStatus() == KRVNetworkMonitor::kReachableViaCellular);
  f.Report(kReachable);
  CHECK(f.counts.found == 1);
  // Seven reports so far: start, 0, reachable, connection required, 0, WWAN and reachable.
  CHECK(f.counts.flags == 7);

  SUBCASE("a block asked for after the first report runs soon on the main queue") {
    bool ran = false;
    f.monitor->invokeWhenReachabilityFlagsAreAvailable([&] { ran = true; });
    // Flags are already available, so the block waits for the main queue instead of running
    // inline.
    CHECK_FALSE(ran);
    platform::RunLoop::main()->runUntilIdle();
    CHECK(ran);
  }

  SUBCASE("the test override announces a loss at once, and switching it off restores 5 s") {
    f.monitor->setMonitorTesting(true, false);
    // The override sets the interval to zero and reports empty flags, so a loss is announced
    // immediately and the count goes from 1 to 2.
    CHECK(f.counts.lost == 2);
    CHECK(f.monitor->networkLossTimeoutInterval() == 0);
    CHECK_FALSE(f.monitor->hasReachability());
    f.monitor->setMonitorTesting(true, true);
    // A reachable override after that announced loss posts a recovery.
    CHECK(f.counts.found == 2);
    CHECK(f.monitor->hasReachability());
    f.monitor->setMonitorTesting(false, false);
    CHECK(f.monitor->networkLossTimeoutInterval() == 5.0);
    // Switching the override off feeds back the system's last report, which was reachable at this
    // point.
    CHECK(f.monitor->isServerReachable());  // the system's last report
  }

  SUBCASE("a negative interval never announces a loss; stopping cancels a pending one") {
    f.monitor->setNetworkLossTimeoutInterval(-1);
    f.Report(0);
    f.Advance(60);
    // With a negative interval the unreachable report neither announces nor schedules, so the
    // count stays at the earlier 1.
    CHECK(f.counts.lost == 1);
    f.monitor->setNetworkLossTimeoutInterval(5);
    f.Report(kReachable);
    f.Report(0);
    // The report of 0 started a 5 s timer; stopping invalidates it, so the 60 s advance announces
    // nothing.
    f.monitor->stopReachabilityCheck();
    CHECK_FALSE(f.monitor->areReachabilityFlagsAvailable());
    f.Advance(60);
    CHECK(f.counts.lost == 1);
  }
}

TEST_CASE("Network status from the flags") {
  using namespace platform;
  struct Row {
    uint32_t flags;
    int status;
  };
  // The last two rows show on demand overriding connection required, and intervention required
  // cancelling on traffic.
  const Row rows[] = {
      {0, 0},
      {kReachabilityReachable, 1},
      {kReachabilityReachable | kReachabilityIsWWAN, 2},
      {kReachabilityReachable | kReachabilityConnectionRequired, 0},
      {kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityConnectionOnDemand,
       1},
      {kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityConnectionOnTraffic |
           kReachabilityInterventionRequired,
       0},
  };
  ManualTimeScope time;
  auto monitor = KRVNetworkMonitor::create(URL::fromString("https://h.test/").value(),
                                           std::make_shared<ScriptedReachabilitySource>());
  for (const Row& row : rows) {
    CAPTURE(row.flags);
    // The report method is called directly, with no watch started, and still sets the flags that
    // networkStatus reads.
    monitor->reachabilityTargetChangedFlags(row.flags);
    CHECK(monitor->networkStatus() == row.status);
  }
  auto source = std::make_shared<ScriptedReachabilitySource>();
  // A fresh scripted source has no reachable zero address; setting its zero-address flags to
  // reachable turns the answer true.
  CHECK_FALSE(KRVNetworkMonitor::systemHasReachability(source));
  source->setZeroAddressFlags(0, kReachabilityReachable);
  CHECK(KRVNetworkMonitor::systemHasReachability(source));
}
