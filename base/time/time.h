#pragma once

#include <cstdint>

#include "base/time/duration.h"

// An absolute instant: the duration since the Unix epoch (1970-01-01 00:00:00 UTC). The two
// infinite durations are the infinite future and the infinite past.

namespace base {

struct LocalTimeFields;
class KRVx_TimeZone;

class KRVx_Time {
 public:
  constexpr KRVx_Time() = default;  // the Unix epoch

  static constexpr KRVx_Time FromUnixDuration(KRVx_Duration d) { return KRVx_Time(d); }
  constexpr KRVx_Duration since_unix_epoch() const { return rep_; }

  KRVx_Time& operator+=(KRVx_Duration d) {
    rep_ += d;
    return *this;
  }
  KRVx_Time& operator-=(KRVx_Duration d) {
    rep_ -= d;
    return *this;
  }
  friend constexpr bool operator==(KRVx_Time a, KRVx_Time b) { return a.rep_ == b.rep_; }
  friend constexpr bool operator<(KRVx_Time a, KRVx_Time b) { return a.rep_ < b.rep_; }
  friend constexpr bool operator>(KRVx_Time a, KRVx_Time b) { return b < a; }
  friend constexpr bool operator<=(KRVx_Time a, KRVx_Time b) { return !(b < a); }
  friend constexpr bool operator>=(KRVx_Time a, KRVx_Time b) { return !(a < b); }

  // The broken-down fields of this time in a zone; defined with the zones.
  LocalTimeFields In(const KRVx_TimeZone& zone) const;

 private:
  explicit constexpr KRVx_Time(KRVx_Duration d) : rep_(d) {}
  KRVx_Duration rep_;
};

inline KRVx_Time operator+(KRVx_Time t, KRVx_Duration d) { return t += d; }
inline KRVx_Time operator+(KRVx_Duration d, KRVx_Time t) { return t += d; }
inline KRVx_Time operator-(KRVx_Time t, KRVx_Duration d) { return t -= d; }
inline KRVx_Duration operator-(KRVx_Time a, KRVx_Time b) {
  return a.since_unix_epoch() - b.since_unix_epoch();
}

constexpr KRVx_Time KRVx_UnixEpoch() { return KRVx_Time(); }
// 0001-01-01 00:00:00 UTC, the origin of the universal 100 ns counts.
constexpr KRVx_Time KRVx_UniversalEpoch() {
  return KRVx_Time::FromUnixDuration(KRVx_Seconds(-62135596800));
}
constexpr KRVx_Time KRVx_InfiniteFuture() {
  return KRVx_Time::FromUnixDuration(KRVx_InfiniteDuration());
}
constexpr KRVx_Time KRVx_InfinitePast() {
  return KRVx_Time::FromUnixDuration(KRVx_NegativeInfiniteDuration());
}

// Nanoseconds since the epoch from the calendar clock.
int64_t KRVx_GetCurrentTimeNanos();
KRVx_Time KRVx_Now();

KRVx_Time KRVx_FromUnixNanos(int64_t ns);
KRVx_Time KRVx_FromUnixMicros(int64_t us);
KRVx_Time KRVx_FromUnixMillis(int64_t ms);
KRVx_Time KRVx_FromUnixSeconds(int64_t s);
KRVx_Time KRVx_FromTimeT(time_t t);
KRVx_Time KRVx_TimeFromTimespec(timespec ts);
KRVx_Time KRVx_TimeFromTimeval(timeval tv);
KRVx_Time KRVx_FromUDate(double udate);           // milliseconds since the epoch
KRVx_Time KRVx_FromWallTime(double wall_time);    // seconds since the epoch
KRVx_Time KRVx_FromUniversal(int64_t universal);  // 100 ns since the universal epoch

// Rounded towards negative infinity; the infinities give the 64-bit limits.
int64_t KRVx_ToUnixNanos(KRVx_Time t);
int64_t KRVx_ToUnixMicros(KRVx_Time t);
int64_t KRVx_ToUnixMillis(KRVx_Time t);
int64_t KRVx_ToUnixSeconds(KRVx_Time t);
time_t KRVx_ToTimeT(KRVx_Time t);
timespec KRVx_ToTimespec(KRVx_Time t);
timeval KRVx_ToTimeval(KRVx_Time t);
double KRVx_ToUDate(KRVx_Time t);
double KRVx_ToWallTime(KRVx_Time t);
int64_t KRVx_ToUniversal(KRVx_Time t);

}  // namespace base
