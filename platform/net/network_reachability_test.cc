/*
 * Tests reachability reports against a scripted source and the kernel, the naming of interface
 * kinds, and lo's byte counters against the kernel's sysfs statistics after a loopback transfer.
 */
#include "platform/net/network_reachability.h"

#include <doctest/doctest.h>

#include <fstream>

#include "platform/foundation/run_loop.h"
#include "platform/net/kernel_reachability_source.h"
#include "platform/net/net_test_support.h"
#include "platform/net/scripted_reachability_source.h"

namespace platform {
namespace {

// Collects reports; each one also notes whether it came on the main thread.
struct ReportLog {
  std::vector<uint32_t> flags;
  bool allOnMainThread = true;

  std::function<void(uint32_t)> callback() {
    return [this](uint32_t value) {
      // Turns false for good once any report arrives off the main thread.
      allOnMainThread = allOnMainThread && RunLoop::isMainThread();
      flags.push_back(value);
    };
  }
  bool waitForCount(size_t count) {
    // Runs the main run loop, where reports are delivered, until count reports have arrived or
    // runUntil's limit ends it; false means they did not arrive.
    return RunLoop::main()->runUntil([&] { return flags.size() >= count; }, 10);
  }
};

TEST_CASE("scripted reachability flags reach the main run loop as reports when they change") {
  auto source = std::make_shared<ScriptedReachabilitySource>();
  source->setFlagsForHostName("maps.example.com", kReachabilityReachable | kReachabilityIsWWAN);
  auto reachability = NetworkReachability::withHostName("maps.example.com", source);
  ReportLog log;
  reachability->setCallback(log.callback());
  CHECK_FALSE(reachability->lastFlags());
  REQUIRE(reachability->scheduleWithMainRunLoop());
  // A second schedule while already scheduled is refused.
  CHECK_FALSE(reachability->scheduleWithMainRunLoop());
  REQUIRE(log.waitForCount(1));

  // The same flags again are no news; the next change is.
  source->setFlagsForHostName("maps.example.com", kReachabilityReachable | kReachabilityIsWWAN);
  // Like the repeated flags above, this other host's change triggers an evaluation that still
  // reads the same flags for maps.example.com, so neither adds a report.
  source->setFlagsForHostName("other.example.com", kReachabilityReachable);
  source->setFlagsForHostName("maps.example.com",
                              kReachabilityReachable | kReachabilityConnectionRequired);
  REQUIRE(log.waitForCount(2));
  source->setFlagsForHostName("maps.example.com", 0);
  REQUIRE(log.waitForCount(3));
  // The exact list proves that the repeat and the other host's change reported nothing.
  CHECK(log.flags == std::vector<uint32_t>{kReachabilityReachable | kReachabilityIsWWAN,
                                           kReachabilityReachable | kReachabilityConnectionRequired,
                                           0});
  CHECK(log.allOnMainThread);
  // lastFlags holds the last reported value, 0 after the final change.
  CHECK(reachability->lastFlags() == 0u);

  // Unscheduled: a change reaches nobody; scheduled again, the first flags are reported anew.
  reachability->unscheduleFromMainRunLoop();
  // Changed while unscheduled: nothing is reported until scheduling resets lastFlags and evaluates
  // again.
  source->setFlagsForHostName("maps.example.com", kReachabilityReachable);
  REQUIRE(reachability->scheduleWithMainRunLoop());
  REQUIRE(log.waitForCount(4));
  CHECK(log.flags.back() == kReachabilityReachable);
  // Four reports in total shows the change made while unscheduled was not reported on its own.
  CHECK(log.flags.size() == 4);
}

TEST_CASE("the zero addresses ask the source for the network as a whole") {
  auto source = std::make_shared<ScriptedReachabilitySource>();
  source->setZeroAddressFlags(0, kReachabilityReachable);
  // IPv4 reads zeroIPv4_ (0) and IPv6 reads zeroIPv6_ (Reachable), so the ipv6 argument picks the
  // address.
  CHECK(NetworkReachability::withZeroAddress(false, source)->currentFlags() == 0);
  CHECK(NetworkReachability::withZeroAddress(true, source)->currentFlags() ==
        kReachabilityReachable);
  // An empty host name gives no object.
  CHECK_FALSE(NetworkReachability::withHostName("", source));
}

TEST_CASE("on the real machine loopback is reachable") {
  auto source = std::make_shared<KernelReachabilitySource>();
  for (const char* host : {"127.0.0.1", "localhost"}) {
    CAPTURE(host);
    // Both the literal address and the resolved name must carry the Reachable bit.
    CHECK((source->flagsForHostName(host) & kReachabilityReachable) != 0);
  }
  auto reachability = NetworkReachability::withHostName("127.0.0.1", source);
  ReportLog log;
  reachability->setCallback(log.callback());
  reachability->scheduleWithMainRunLoop();
  REQUIRE(log.waitForCount(1));
  // The first report must be Reachable with no other bit set.
  CHECK(log.flags[0] == kReachabilityReachable);
  reachability->unscheduleFromMainRunLoop();
}

TEST_CASE("the kind of a link is told by its interface name") {
  using Kind = NetworkInterfaceKind;
  struct Case {
    const char* name;
    Kind kind;
  };
  for (Case c : {Case{"pdp_ip0", Kind::Cellular}, Case{"wwan0", Kind::Cellular},
                 Case{"wwp0s20u4", Kind::Cellular}, Case{"wlan0", Kind::WiFi},
                 Case{"wlp2s0", Kind::WiFi}, Case{"en0", Kind::Wired}, Case{"enp3s0", Kind::Wired},
                 Case{"eth0", Kind::Wired}, Case{"lo", Kind::Loopback}, Case{"utun0", Kind::Other},
                 Case{"docker0", Kind::Other}, Case{"", Kind::Other}}) {
    CAPTURE(c.name);
    CHECK(NetworkInterfaceKindForName(c.name) == c.kind);
    // The kernel source's cellular test must agree with the Cellular kind for every name.
    CHECK(KernelReachabilitySource::isCellularInterfaceName(c.name) == (c.kind == Kind::Cellular));
  }
}

// Reads a 64-bit counter from sysfs; a missing file or an unreadable value leaves 0.
uint64_t sysfsCounter(const std::string& interface, const std::string& counter) {
  std::ifstream file("/sys/class/net/" + interface + "/statistics/" + counter);
  uint64_t value = 0;
  file >> value;
  return value;
}

// The first listed interface with this name, or nothing when none matches or listing fails.
std::optional<NetworkInterface> findInterface(const std::string& name) {
  auto interfaces = NetworkInterface::systemInterfaces();
  if (!interfaces) return std::nullopt;
  for (const auto& interface : *interfaces) {
    if (interface.name == name) return interface;
  }
  return std::nullopt;
}

TEST_CASE("the byte counters of lo grow by a loopback transfer as the kernel's statistics do") {
  testing::ScratchRoot root;
  testing::LoopbackServer server;
  // 2 MiB is 2097152 bytes, far below 2^32, so a 32-bit delta wraps at most once and stays exact.
  const std::string payload(2 * 1024 * 1024, 'k');
  server.server().Get("/payload", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(payload, "application/octet-stream");
  });
  server.start();

  // The sysfs readings bracket the two snapshots, so their delta bounds ours from above.
  uint64_t sysfsBefore = sysfsCounter("lo", "rx_bytes");
  auto before = findInterface("lo");
  REQUIRE(before);
  CHECK(before->isUp);

  auto delegate = std::make_shared<testing::RecordingDelegate>();
  auto session = URLSession::sessionWithConfiguration({}, delegate);
  session->dataTaskWithRequest(URLRequest(server.url("/payload")))->resume();
  REQUIRE(delegate->waitForCompletions());
  REQUIRE(delegate->body().size() == payload.size());
  session->invalidateAndCancel();

  auto after = findInterface("lo");
  uint64_t sysfsAfter = sysfsCounter("lo", "rx_bytes");
  REQUIRE(after);
  // 32-bit counters compare modulo 2^32; the kernel's own count brackets ours.
  uint32_t received = after->receivedBytes - before->receivedBytes;
  // A wrap example: 4294967040 before and 256 after give 512. On lo every byte sent is also
  // received, so both deltas must cover the payload.
  uint32_t sent = after->sentBytes - before->sentBytes;
  CHECK(received >= payload.size());
  CHECK(sent >= payload.size());
  CHECK(received <= sysfsAfter - sysfsBefore);
}

}  // namespace
}  // namespace platform
