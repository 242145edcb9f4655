#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Seconds since 1 January 1970 as the process's one time source sees them.
double WallClockSeconds();
// Monotonic media time in seconds: never goes back and does not follow changes of the wall
// clock. Timers, dispatch-after and run-loop timer deadlines are measured on it.
double MediaTimeSeconds();
// The wall clock in whole milliseconds since 1970, truncated toward zero.
int64_t WallClockMillis();

// The process-wide source of time. Normally it reads the system clocks; a test switches it to
// manual time, where both clocks stand still until the test sets or advances them, so that
// anything time-dependent is tested without sleeping. Every run loop is woken when manual time
// moves, so due timers fire on the next pump.
class TimeSource {
 public:
  using ListenerID = uint64_t;

  static double wallClockSeconds();
  static double mediaTimeSeconds();

  // Switches to manual time starting at the current system readings, or at the given ones.
  static void useManualTime();
  static void useManualTime(double wallClockSeconds, double mediaTimeSeconds);
  // Back to the system clocks.
  static void useSystemTime();
  static bool isManual();

  // Sets the manual wall clock (it may go back, as a user changing the clock does); media time
  // is left alone. Raises "NSInternalInconsistencyException" when time is not manual.
  static void setWallClockSeconds(double seconds);
  // Moves both manual clocks forward. Raises "NSInternalInconsistencyException" when time is not
  // manual and "NSInvalidArgumentException" for a negative or non-finite amount.
  static void advanceMillis(double milliseconds);
  static void advanceSeconds(double seconds);

  // Called (on the thread that changed it) after manual time moves or the mode switches. Run
  // loops use this to re-check their timers. Listeners must not add or remove listeners.
  static ListenerID addChangeListener(std::function<void()> listener);
  static void removeChangeListener(ListenerID id);
};

// Manual time for the life of the scope; the system clocks come back when it ends, so a test
// cannot leave the process on a frozen clock.
class ManualTimeScope {
 public:
  ManualTimeScope() { TimeSource::useManualTime(); }
  ManualTimeScope(double wallClockSeconds, double mediaTimeSeconds) {
    TimeSource::useManualTime(wallClockSeconds, mediaTimeSeconds);
  }
  ~ManualTimeScope() { TimeSource::useSystemTime(); }
  ManualTimeScope(const ManualTimeScope&) = delete;
  ManualTimeScope& operator=(const ManualTimeScope&) = delete;

  void advanceMillis(double milliseconds) { TimeSource::advanceMillis(milliseconds); }
  void advanceSeconds(double seconds) { TimeSource::advanceSeconds(seconds); }
};

}  // namespace platform
