#pragma once

#include <cstdint>

#include "platform/foundation/date.h"

class KRVTimingClock;

// Conversions between the millisecond times the services keep and other units. Times in
// milliseconds are signed 64-bit; negative ones are invalid.

// Whether ms is a valid time (not negative).
bool KRVx_IsValidTime(int64_t ms);
// Whole seconds: the milliseconds are divided in integer arithmetic, truncated toward zero
// (1999 ms gives 1.0).
double KRVx_TimeMsToTimeInterval(int64_t ms);
int64_t KRVx_TimeMsToTimeMicros(int64_t ms);
// Truncated toward zero.
int64_t KRVx_TimeMicrosToTimeMs(int64_t micros);
// The wall time of a relative (monotonic) time, −1 for a negative one.
int64_t KRVx_CurrentTimeFromRelativeTime(int64_t relativeMs, KRVTimingClock& clock);
// The relative time of a wall time, −1 for a negative one.
int64_t KRVx_RelativeTimeFromCurrentTime(int64_t currentMs, KRVTimingClock& clock);
// The date ms / 1000 seconds after 1970, fractions kept.
platform::Date KRVNSDateFromTimeMs(int64_t ms);
// The date the seconds after the clock's current time.
platform::Date KRVDateWithTimeIntervalSinceNow(KRVTimingClock& clock, double seconds);

// Process and system times in seconds (−1.0 when the kernel cannot answer).
// The time of day since 1970.
double KRVWallAbsoluteTimeCurrent();
// The kernel's boot time since 1970.
double KRVWallAbsoluteTimeBoot();
// The start time of this process since 1970.
double KRVWallAbsoluteTimeAppLaunch();
// The monotonic machine clock.
double KRVRunAbsoluteTimeGetCurrent();
// The platform's absolute time expressed in seconds since 1970.
double KRVCalendarAbsoluteTimeGetCurrent();

namespace krvcore {
namespace system {
// The calling thread's user plus system processor time in microseconds; 0 when unreadable.
uint64_t GetThreadCPUTimeMicroseconds();
}  // namespace system
}  // namespace krvcore
