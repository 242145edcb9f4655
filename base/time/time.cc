/*
 * Converts between KRVx_Time, a duration since the Unix epoch, and the clock, Unix counts, C time
 * structs, floating milliseconds or seconds, and 100 ns counts since year 1. Constructors add a
 * duration built by the duration factories to an epoch, so their saturation carries into the time.
 * Integer outputs floor: a fast path multiplies seconds and ticks directly while the result surely
 * fits, and every other value goes through the saturating division in FloorToUnit.
 */
#include "base/time/time.h"

#include <cmath>

#include "base/logging.h"

namespace base {

namespace {

constexpr int64_t kLowestInt64 = std::numeric_limits<int64_t>::min();

// d ÷ unit rounded towards negative infinity, saturating.
int64_t FloorToUnit(KRVx_Duration d, KRVx_Duration unit) {
  KRVx_Duration rem;
  int64_t q = KRVx_internal::IDivDuration(true, d, unit, &rem);
  // IDivDuration truncates and leaves a remainder with the dividend's sign, so a negative
  // remainder means one more step down. For -1500 µs in ms, q = -1 and rem = -500 µs, so the
  // result is -2. A saturated kMin is left alone so it cannot wrap.
  if (q <= 0 && q != kLowestInt64 && rem < KRVx_ZeroDuration()) --q;
  return q;
}

// The fast path of the Unix counts: seconds in 0 … max_seconds fit after scaling.
int64_t ToUnixCount(KRVx_Time t, int64_t max_seconds, int64_t per_second, uint32_t ticks_per_unit,
                    KRVx_Duration unit) {
  const KRVx_Duration d = t.since_unix_epoch();
  // Non-negative seconds up to max_seconds still fit after scaling: for nanoseconds, (2^33 - 1) ×
  // 1e9 plus one more second stays below 2^63. Negative seconds, larger ones and the infinities
  // take the general path.
  if (d.seconds_part() >= 0 && d.seconds_part() <= max_seconds) {
    // Ticks are non-negative, so this division already floors.
    return d.seconds_part() * per_second + d.ticks_part() / ticks_per_unit;
  }
  return FloorToUnit(d, unit);
}

}  // namespace

int64_t KRVx_GetCurrentTimeNanos() {
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) {
    base_raw_logging::RawLog(KRVx_LOG_FATAL, "base/time/time.cc", __LINE__, "Check %s failed: %s",
                             "clock_gettime(CLOCK_REALTIME, &ts) == 0",
                             "Failed to read kernel clock.");
  }
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

KRVx_Time KRVx_Now() {
  const int64_t n = KRVx_GetCurrentTimeNanos();
  if (n >= 0) {
    // For a non-negative reading, the seconds and ticks come straight from the quotient and
    // remainder; 999999999 ns is 3999999996 ticks, within 32 bits. A negative reading goes through
    // the factory, which floors.
    return KRVx_Time::FromUnixDuration(
        KRVx_Duration::FromParts(n / 1000000000, static_cast<uint32_t>(n % 1000000000) * 4));
  }
  return KRVx_Time::FromUnixDuration(KRVx_Nanoseconds(n));
}

KRVx_Time KRVx_FromUnixNanos(int64_t ns) { return KRVx_UnixEpoch() + KRVx_Nanoseconds(ns); }
KRVx_Time KRVx_FromUnixMicros(int64_t us) { return KRVx_UnixEpoch() + KRVx_Microseconds(us); }
KRVx_Time KRVx_FromUnixMillis(int64_t ms) { return KRVx_UnixEpoch() + KRVx_Milliseconds(ms); }
KRVx_Time KRVx_FromUnixSeconds(int64_t s) { return KRVx_UnixEpoch() + KRVx_Seconds(s); }
KRVx_Time KRVx_FromTimeT(time_t t) { return KRVx_UnixEpoch() + KRVx_Seconds(t); }
KRVx_Time KRVx_TimeFromTimespec(timespec ts) {
  return KRVx_UnixEpoch() + KRVx_DurationFromTimespec(ts);
}
KRVx_Time KRVx_TimeFromTimeval(timeval tv) {
  return KRVx_UnixEpoch() + KRVx_DurationFromTimeval(tv);
}
KRVx_Time KRVx_FromUDate(double udate) { return KRVx_UnixEpoch() + KRVx_Milliseconds(1) * udate; }
KRVx_Time KRVx_FromWallTime(double wall_time) {
  return KRVx_UnixEpoch() + KRVx_Seconds(1) * wall_time;
}
KRVx_Time KRVx_FromUniversal(int64_t universal) {
  // The count is scaled inside the duration, which saturates, because universal × 100 could pass
  // 64 bits.
  return KRVx_UniversalEpoch() + KRVx_Nanoseconds(universal) * int64_t{100};
}

int64_t KRVx_ToUnixNanos(KRVx_Time t) {
  return ToUnixCount(t, (int64_t{1} << 33) - 1, 1000000000, 4, KRVx_Nanoseconds(1));
}
int64_t KRVx_ToUnixMicros(KRVx_Time t) {
  return ToUnixCount(t, (int64_t{1} << 43) - 1, 1000000, 4000, KRVx_Microseconds(1));
}
int64_t KRVx_ToUnixMillis(KRVx_Time t) {
  return ToUnixCount(t, (int64_t{1} << 53) - 1, 1000, 4000000, KRVx_Milliseconds(1));
}
// The seconds part is already the floor, as ticks are never negative.
int64_t KRVx_ToUnixSeconds(KRVx_Time t) { return t.since_unix_epoch().seconds_part(); }

timespec KRVx_ToTimespec(KRVx_Time t) {
  const KRVx_Duration d = t.since_unix_epoch();
  timespec ts{};
  if (d == KRVx_InfiniteDuration()) {
    ts.tv_sec = std::numeric_limits<int64_t>::max();
    ts.tv_nsec = 999999999;
  } else if (d == KRVx_NegativeInfiniteDuration()) {
    ts.tv_sec = kLowestInt64;
    ts.tv_nsec = 0;
  } else {
    ts.tv_sec = d.seconds_part();
    // There are four ticks per nanosecond. Truncating non-negative ticks floors, so -1.5 s gives
    // {-2, 500000000}.
    ts.tv_nsec = d.ticks_part() / 4;
  }
  return ts;
}

timeval KRVx_ToTimeval(KRVx_Time t) {
  const timespec ts = KRVx_ToTimespec(t);
  timeval tv{};
  tv.tv_sec = ts.tv_sec;
  // tv_nsec is non-negative, so this division floors too.
  tv.tv_usec = static_cast<suseconds_t>(ts.tv_nsec / 1000);
  return tv;
}

time_t KRVx_ToTimeT(KRVx_Time t) { return KRVx_ToTimespec(t).tv_sec; }

double KRVx_ToUDate(KRVx_Time t) {
  return KRVx_FDivDuration(t - KRVx_UnixEpoch(), KRVx_Milliseconds(1));
}

double KRVx_ToWallTime(KRVx_Time t) {
  const KRVx_Duration d = t.since_unix_epoch();
  if (d == KRVx_InfiniteDuration()) return HUGE_VAL;
  if (d == KRVx_NegativeInfiniteDuration()) return -HUGE_VAL;
  // One tick is 1 / 4e9 = 2.5e-10 s.
  return static_cast<double>(d.seconds_part()) + d.ticks_part() * 2.5e-10;
}

int64_t KRVx_ToUniversal(KRVx_Time t) {
  // This floors to 100 ns units from year 1; the Unix epoch gives 62135596800 × 1e7.
  return FloorToUnit(t - KRVx_UniversalEpoch(), KRVx_Nanoseconds(100));
}

}  // namespace base
