#include "platform/foundation/time_change_monitor.h"

#include <doctest/doctest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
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

// A clock-set source the test fires by hand: each write to its event counter stands for one
// setting of the wall clock.
class HandClockSetSource : public ClockSetSource {
 public:
  HandClockSetSource() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~HandClockSetSource() override {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const override { return fd_; }
  bool readWasSet() override {
    uint64_t sets = 0;
    return read(fd_, &sets, sizeof sets) == sizeof sets && sets > 0;
  }
  void setClock() {
    const uint64_t one = 1;
    REQUIRE(write(fd_, &one, sizeof one) == sizeof one);
  }

 private:
  int fd_;
};

// Counts the posts of one notification and whether every one came on the main thread.
class PostCounter {
 public:
  explicit PostCounter(const char* name)
      : token_(NotificationCenter::defaultCenter()->addObserver(
            std::string(name), nullptr, nullptr, [this](const Notification&) {
              ++posted;
              allOnMain = allOnMain && RunLoop::isMainThread();
            })) {}
  ~PostCounter() { NotificationCenter::defaultCenter()->removeObserver(token_); }
  PostCounter(const PostCounter&) = delete;
  PostCounter& operator=(const PostCounter&) = delete;

  int posted = 0;
  bool allOnMain = true;

 private:
  NotificationObserverToken token_;
};

// Whether the descriptor turns readable within the time.
bool ReadableWithin(int fd, std::chrono::milliseconds limit) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, static_cast<int>(limit.count())) == 1 && (entry.revents & POLLIN) != 0;
}

// Sees, apart from the code under test, whether anyone set the wall clock since it was made: a
// timer on the real-time clock armed a year ahead with TFD_TIMER_CANCEL_ON_SET turns readable
// when the clock is set, and stays so, as it is never read.
class ClockSetWitness {
 public:
  ClockSetWitness() : fd_(timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK)) {
    REQUIRE(fd_ >= 0);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    itimerspec spec{};
    spec.it_value.tv_sec = now.tv_sec + 365 * 24 * 3600;
    REQUIRE(timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) ==
            0);
  }
  ~ClockSetWitness() { close(fd_); }
  ClockSetWitness(const ClockSetWitness&) = delete;
  ClockSetWitness& operator=(const ClockSetWitness&) = delete;

  bool sawClockSet() const { return ReadableWithin(fd_, std::chrono::milliseconds(0)); }

 private:
  int fd_;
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

TEST_CASE("Each setting of the wall clock posts one clock notification on the main thread") {
  testing::ScratchRoot root;
  const std::string zone = root / "localtime";
  testing::WriteTextFile(zone, "zone");
  PostCounter clockSets(kApplicationSignificantTimeChangeNotification);
  PostCounter zoneChanges(kSystemTimeZoneDidChangeNotification);
  auto owned = std::make_unique<HandClockSetSource>();
  HandClockSetSource* source = owned.get();
  {
    TimeChangeMonitor monitor(zone, std::move(owned));
    REQUIRE(monitor.isWatching());
    source->setClock();
    REQUIRE(RunLoop::main()->runUntil([&] { return clockSets.posted == 1; }, 10));
    // The monitor goes on listening after a set clock.
    source->setClock();
    REQUIRE(RunLoop::main()->runUntil([&] { return clockSets.posted == 2; }, 10));
    // A changed zone is no set clock, and a set clock no changed zone.
    testing::WriteTextFile(zone, "other zone");
    REQUIRE(RunLoop::main()->runUntil([&] { return zoneChanges.posted == 1; }, 10));
    RunLoop::main()->runUntilIdle();
    CHECK(clockSets.posted == 2);
  }
  CHECK(clockSets.allOnMain);
  CHECK(zoneChanges.posted == 1);
  // A source that could not be made leaves the monitor watching nothing.
  class BrokenSource : public ClockSetSource {
   public:
    int fd() const override { return -1; }
    bool readWasSet() override { return false; }
  };
  CHECK_FALSE(TimeChangeMonitor(zone, std::make_unique<BrokenSource>()).isWatching());
}

TEST_CASE("The system's clock timer takes its own expiry for no set clock and runs on after it") {
  // Armed a few milliseconds ahead, the timer expires on its own: that reads as no setting of
  // the clock, and it is armed again, so it expires once more. Anyone may set the machine's
  // clock meanwhile (some machines have it stepped several times a second): the timer then
  // rightly reads a set clock, and is armed again all the same. A witness made before each
  // arming tells the two apart: a reading whose witness saw no set clock is the timer's own
  // expiry, and must read as none.
  auto witness = std::make_unique<ClockSetWitness>();
  auto timer = TimeChangeMonitor::clockTimer(std::chrono::milliseconds(5));
  REQUIRE(timer->fd() >= 0);
  int ownExpiries = 0;
  for (int reading = 0; reading < 1000 && ownExpiries < 3; ++reading) {
    CAPTURE(reading);
    REQUIRE(ReadableWithin(timer->fd(), std::chrono::seconds(10)));
    // The reading arms the timer again: the next witness must be there before it.
    auto next = std::make_unique<ClockSetWitness>();
    const bool readSet = timer->readWasSet();
    if (!witness->sawClockSet()) {
      CHECK_FALSE(readSet);
      ++ownExpiries;
    }
    witness = std::move(next);
  }
  CHECK(ownExpiries == 3);
  // A monitor on the system's timer watches until it goes.
  testing::ScratchRoot root;
  testing::WriteTextFile(root / "localtime", "zone");
  CHECK(TimeChangeMonitor(root / "localtime").isWatching());
}

}  // namespace platform
