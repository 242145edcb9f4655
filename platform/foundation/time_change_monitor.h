#pragma once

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

// Watches, on a thread of its own, for the two system changes clocks and time zones depend on,
// and posts their notifications on the main thread:
// - the wall clock set: a timer on the real-time clock armed with TFD_TIMER_CANCEL_ON_SET, whose
//   read fails with ECANCELED when anyone sets the clock;
// - the time zone changed: inotify on the directory of the zone file, for that name being
//   written, replaced or removed (the zone file is the one TZ names as ":/path" or "/path", the
//   zoneinfo file of a TZ zone name, else /etc/localtime). The C library's zone is read again
//   (tzset) before the notification goes out.
class TimeChangeMonitor {
 public:
  // The process's monitor of the system's zone file, started on the first call. Any thread.
  static void startShared();
  // The zone file the system's time zone comes from, by the rules above.
  static std::string systemZoneFile();

  // Watches the given zone file (the system's when empty) until destroyed. When the watches
  // cannot be made, nothing is watched (isWatching answers false).
  explicit TimeChangeMonitor(std::string zoneFile = {});
  ~TimeChangeMonitor();
  TimeChangeMonitor(const TimeChangeMonitor&) = delete;
  TimeChangeMonitor& operator=(const TimeChangeMonitor&) = delete;

  bool isWatching() const { return thread_.joinable(); }
  const std::string& zoneFile() const { return zoneFile_; }

 private:
  void run();
  bool armClockTimer();

  std::string zoneFile_;
  std::string zoneName_;
  int clockFd_ = -1;
  int inotifyFd_ = -1;
  int stopFd_ = -1;
  std::thread thread_;
};

}  // namespace platform
