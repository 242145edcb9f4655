/*
 * Derives the wall-clock time of the last boot from two clock readings, and gives the local UTC
 * offset at a time through the C library.
 */
#include "services/skylog_clock.h"

#include <time.h>

int64_t SystemBootTimeMillis() {
  timespec realtime{}, boottime{};
  clock_gettime(CLOCK_REALTIME, &realtime);
  clock_gettime(CLOCK_BOOTTIME, &boottime);
  const int64_t realMillis = int64_t{realtime.tv_sec} * 1000 + realtime.tv_nsec / 1000000;
  const int64_t sinceBootMillis = int64_t{boottime.tv_sec} * 1000 + boottime.tv_nsec / 1000000;
  return realMillis - sinceBootMillis;
}

int64_t TimeZoneOffsetSeconds(int64_t unixSeconds) {
  const time_t when = static_cast<time_t>(unixSeconds);
  tm local{};
  // A time that localtime_r cannot convert gives an offset of zero, not an error.
  if (!localtime_r(&when, &local)) return 0;
  return local.tm_gmtoff;
}
