#include "platform/foundation/time_change_monitor.h"

#include <doctest/doctest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"

namespace platform {
namespace {

// Sets TZ for the scope and puts the old value back.
class ScopedTZ {
 public:
  explicit ScopedTZ(const char* value) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    if (value) setenv("TZ", value, 1);
    else unsetenv("TZ");
  }
  ~ScopedTZ() {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
  }

 private:
  std::optional<std::string> saved_;
};

}  // namespace

TEST_CASE("The zone file follows TZ and stays inside the zoneinfo directory") {
  struct Case {
    const char* tz;
    std::string file;
  };
  const Case cases[] = {
      {nullptr, "/etc/localtime"},
      {"", "/etc/localtime"},
      {":/opt/zones/Here", "/opt/zones/Here"},
      {"/opt/zones/There", "/opt/zones/There"},
      {"Europe/Paris", "/usr/share/zoneinfo/Europe/Paris"},
      {":Asia/Tokyo", "/usr/share/zoneinfo/Asia/Tokyo"},
      {"../../etc/passwd", "/etc/localtime"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.tz ? c.tz : "(unset)");
    ScopedTZ tz(c.tz);
    CHECK(TimeChangeMonitor::systemZoneFile() == c.file);
  }
}

TEST_CASE("A rewritten or replaced zone file posts the time-zone change on the main thread") {
  testing::ScratchRoot root;
  const std::string zone = root / "localtime";
  testing::WriteTextFile(zone, "first");
  int posted = 0;
  bool allOnMain = true;
  auto center = NotificationCenter::defaultCenter();
  auto token = center->addObserver(std::string(kSystemTimeZoneDidChangeNotification), nullptr,
                                   nullptr,
                                   [&](const Notification&) {
                                     ++posted;
                                     allOnMain = allOnMain && RunLoop::isMainThread();
                                   });
  {
    TimeChangeMonitor monitor(zone);
    REQUIRE(monitor.isWatching());
    CHECK(monitor.zoneFile() == zone);
    testing::WriteTextFile(zone, "second");
    REQUIRE(RunLoop::main()->runUntil([&] { return posted >= 1; }, 10));
    // Replaced by a rename, as the tools that switch zones do; the temporary name alone is
    // no change of the zone.
    const int before = posted;
    testing::WriteTextFile(root / "localtime.new", "third");
    REQUIRE(std::rename((root / "localtime.new").c_str(), zone.c_str()) == 0);
    REQUIRE(RunLoop::main()->runUntil([&] { return posted > before; }, 10));
  }
  center->removeObserver(token);
  CHECK(allOnMain);
  // A monitor of a directory that does not exist watches nothing.
  CHECK_FALSE(TimeChangeMonitor(root / "missing/localtime").isWatching());
}

}  // namespace platform
