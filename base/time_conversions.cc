/*
 * Converts millisecond times between units, between wall and relative clock values, and into
 * platform dates. It also reads process and system times from the kernel. Relative and wall times
 * are translated through one reading of each clock of a KRVTimingClock, and boot and launch times
 * come from /proc. Failures give -1, -1.0, or 0 for thread CPU time.
 */
#include "base/time_conversions.h"

#include <sys/resource.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "base/system_clock.h"
#include "platform/foundation/time_source.h"

bool KRVx_IsValidTime(int64_t ms) { return ms >= 0; }

// Negative values truncate toward zero too: -1999 gives -1.0.
double KRVx_TimeMsToTimeInterval(int64_t ms) { return static_cast<double>(ms / 1000); }

int64_t KRVx_TimeMsToTimeMicros(int64_t ms) { return ms * 1000; }

int64_t KRVx_TimeMicrosToTimeMs(int64_t micros) { return micros / 1000; }

// The gap between the clocks is applied to the input: with relative 5000, wall now 1,000,000 and
// relative now 3000, the result is 1,002,000.
int64_t KRVx_CurrentTimeFromRelativeTime(int64_t relativeMs, KRVTimingClock& clock) {
  if (relativeMs < 0) return -1;
  const int64_t now = clock.currentTimeMillis();
  return now + relativeMs - clock.relativeTimeMillis();
}

// The inverse: with the same readings, 1,002,000 gives back 5000.
int64_t KRVx_RelativeTimeFromCurrentTime(int64_t currentMs, KRVTimingClock& clock) {
  if (currentMs < 0) return -1;
  const int64_t now = clock.currentTimeMillis();
  return currentMs - now + clock.relativeTimeMillis();
}

platform::Date KRVNSDateFromTimeMs(int64_t ms) {
  return platform::Date(static_cast<double>(ms) / 1000.0);
}

platform::Date KRVDateWithTimeIntervalSinceNow(KRVTimingClock& clock, double seconds) {
  return platform::Date(static_cast<double>(clock.currentTimeMillis()) / 1000.0 + seconds);
}

double KRVWallAbsoluteTimeCurrent() {
  timeval now{};
  if (gettimeofday(&now, nullptr) != 0) return -1.0;
  // Microseconds are added as a fraction of a second.
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1000000.0;
}

namespace {

// The boot time in whole seconds since 1970, from the kernel's "btime" line.
double BootTimeSeconds() {
  // Scans for the line starting "btime "; a missing file, a missing line, or a number stoll cannot
  // parse all give -1.0.
  std::ifstream stat("/proc/stat");
  std::string line;
  while (std::getline(stat, line)) {
    if (line.rfind("btime ", 0) == 0) {
      try {
        return static_cast<double>(std::stoll(line.substr(6)));
      } catch (...) {
        return -1.0;
      }
    }
  }
  return -1.0;
}

}  // namespace

double KRVWallAbsoluteTimeBoot() { return BootTimeSeconds(); }

double KRVWallAbsoluteTimeAppLaunch() {
  const double boot = BootTimeSeconds();
  if (boot < 0) return -1.0;
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may hold spaces and parentheses: fields are counted after the last ")".
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1.0;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  // After the name: state is field 3, start time field 22.
  for (int index = 3; index <= 22; ++index) {
    if (!(fields >> field)) return -1.0;
  }
  // The start time is in clock ticks since boot. Dividing by ticks per second and adding the
  // whole-second boot time gives seconds since 1970.
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  if (ticks_per_second <= 0) return -1.0;
  try {
    return boot + static_cast<double>(std::stoull(field)) / static_cast<double>(ticks_per_second);
  } catch (...) {
    return -1.0;
  }
}

double KRVRunAbsoluteTimeGetCurrent() {
  timespec now{};
  // Monotonic seconds from an unspecified start, not since 1970.
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return -1.0;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double KRVCalendarAbsoluteTimeGetCurrent() { return platform::WallClockSeconds(); }

namespace krvcore {
namespace system {

uint64_t GetThreadCPUTimeMicroseconds() {
  rusage usage{};
  // RUSAGE_THREAD covers only the calling thread; user and system times are summed.
  if (getrusage(RUSAGE_THREAD, &usage) != 0) return 0;
  auto micros = [](const timeval& t) {
    return static_cast<uint64_t>(t.tv_sec) * 1000000u + static_cast<uint64_t>(t.tv_usec);
  };
  return micros(usage.ru_utime) + micros(usage.ru_stime);
}

}  // namespace system
}  // namespace krvcore
