#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace platform {

// Posted on the main thread when the wall clock was set (a jump, not its steady running).
inline constexpr const char kApplicationSignificantTimeChangeNotification[] =
    "ApplicationSignificantTimeChangeNotification";
// Posted on the main thread when the system's time zone changed.
inline constexpr const char kSystemTimeZoneDidChangeNotification[] =
    "SystemTimeZoneDidChangeNotification";

// Where the monitor hears that the wall clock was set: a descriptor that turns readable, and the
// reading of what made it so. The system's source is a timer on the real-time clock armed with
// TFD_TIMER_CANCEL_ON_SET, whose read fails with ECANCELED when anyone sets the clock; another
// source can be handed to the monitor where the machine's clock must not be set to make one.
class ClockSetSource {
 public:
  virtual ~ClockSetSource() = default;
  // The descriptor to wait on (non-blocking); -1 when the source could not be made.
  virtual int fd() const = 0;
  // Reads what made the descriptor readable and makes the source ready for its next event; true
  // when that was the clock being set.
  virtual bool readWasSet() = 0;
};

// Watches, on a thread of its own, for the two system changes clocks and time zones depend on,
// and posts their notifications on the main thread:
// - the wall clock set: the clock-set source (the system's timer unless one is given);
// - the time zone changed: inotify on the directory of the zone file, for that name being
//   written, replaced or removed (the zone file is the one TZ names as ":/path" or "/path", the
//   zoneinfo file of a TZ zone name, else /etc/localtime). The C library's zone is read again
//   (tzset) before the notification goes out.
class TimeChangeMonitor {
 public:
  // How far ahead the system's clock timer is armed; should it ever expire it is armed again.
  static constexpr std::chrono::seconds kClockTimerAhead{365 * 24 * 3600};

  // The process's monitor of the system's zone file, started on the first call. Any thread.
  static void startShared();
  // The zone file the system's time zone comes from, by the rules above.
  static std::string systemZoneFile();
  // The system's clock-set source: a timer on the real-time clock, armed `ahead` of now and
  // cancelled by a set clock. An expiry is no set clock; the timer is armed again after it.
  static std::unique_ptr<ClockSetSource> clockTimer(
      std::chrono::nanoseconds ahead = kClockTimerAhead);

  // Watches the given zone file (the system's when empty) and the clock-set source (the
  // system's clock timer when none) until destroyed. When the watches cannot be made, nothing
  // is watched (isWatching answers false).
  explicit TimeChangeMonitor(std::string zoneFile = {},
                             std::unique_ptr<ClockSetSource> clockSource = nullptr);
  ~TimeChangeMonitor();
  TimeChangeMonitor(const TimeChangeMonitor&) = delete;
  TimeChangeMonitor& operator=(const TimeChangeMonitor&) = delete;

  bool isWatching() const { return thread_.joinable(); }
  const std::string& zoneFile() const { return zoneFile_; }

 private:
  void run();

  std::string zoneFile_;
  std::string zoneName_;
  std::unique_ptr<ClockSetSource> clockSource_;
  int inotifyFd_ = -1;
  int stopFd_ = -1;
  std::thread thread_;
};

}  // namespace platform
