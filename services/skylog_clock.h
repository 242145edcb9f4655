#pragma once

#include <cstdint>

// Wall-clock time of the last boot in ms since 1970: the real-time clock minus the time since
// boot (CLOCK_BOOTTIME), so that an event's uptime is its time minus this value.
int64_t SystemBootTimeMillis();

// Seconds east of UTC of the local time zone (TZ and tzdata) at the given time.
int64_t TimeZoneOffsetSeconds(int64_t unixSeconds);
