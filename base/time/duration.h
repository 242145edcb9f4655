#pragma once

#include <sys/time.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <string>

// A signed span of time with quarter-nanosecond resolution, a range of about ±2.9e11 years and
// two infinities. All arithmetic saturates at the infinities; nothing traps.

namespace base {

// A constant-initialisable description of a duration: a count and a unit code (0 ns, 1 µs,
// 2 ms, 3 s, 4 min, 5 h, 6 infinite: a negative count is the negative infinity).
struct DurationPod {
  int64_t count;
  int32_t unit;
};

class KRVx_Duration {
 public:
  static constexpr uint32_t kTicksPerSecond = 4000000000u;
  static constexpr uint32_t kInfiniteTicks = 0xFFFFFFFFu;

  constexpr KRVx_Duration() = default;
  constexpr KRVx_Duration(DurationPod pod);  // NOLINT: implicit like a literal

  // Seconds rounded towards negative infinity, and the non-negative ticks beyond them.
  static constexpr KRVx_Duration FromParts(int64_t seconds, uint32_t ticks) {
    return KRVx_Duration(seconds, ticks);
  }
  constexpr int64_t seconds_part() const { return hi_; }
  constexpr uint32_t ticks_part() const { return lo_; }
  constexpr bool IsInfinite() const { return lo_ == kInfiniteTicks; }

  friend constexpr bool operator==(KRVx_Duration a, KRVx_Duration b) {
    return a.hi_ == b.hi_ && a.lo_ == b.lo_;
  }
  friend constexpr bool operator<(KRVx_Duration a, KRVx_Duration b) {
    if (a.hi_ != b.hi_) return a.hi_ < b.hi_;
    // Equal seconds of -2^63: the negative infinity lies below the finite values there.
    if (a.hi_ == std::numeric_limits<int64_t>::min()) {
      if (a.IsInfinite() || b.IsInfinite()) return a.IsInfinite() && !b.IsInfinite();
    }
    return a.lo_ < b.lo_;
  }
  friend constexpr bool operator>(KRVx_Duration a, KRVx_Duration b) { return b < a; }
  friend constexpr bool operator<=(KRVx_Duration a, KRVx_Duration b) { return !(b < a); }
  friend constexpr bool operator>=(KRVx_Duration a, KRVx_Duration b) { return !(a < b); }

  KRVx_Duration operator-() const;
  KRVx_Duration& operator+=(KRVx_Duration d);
  KRVx_Duration& operator-=(KRVx_Duration d);
  KRVx_Duration& operator*=(int64_t r);
  KRVx_Duration& operator/=(int64_t r);
  KRVx_Duration& operator*=(double r);
  KRVx_Duration& operator/=(double r);
  KRVx_Duration& operator%=(KRVx_Duration d);
  // Integer scaling accepts every integer type without ambiguity with the double forms.
  KRVx_Duration& operator*=(int r) { return *this *= static_cast<int64_t>(r); }
  KRVx_Duration& operator/=(int r) { return *this /= static_cast<int64_t>(r); }

 private:
  constexpr KRVx_Duration(int64_t hi, uint32_t lo) : hi_(hi), lo_(lo) {}

  int64_t hi_ = 0;
  uint32_t lo_ = 0;
};

inline KRVx_Duration operator+(KRVx_Duration a, KRVx_Duration b) { return a += b; }
inline KRVx_Duration operator-(KRVx_Duration a, KRVx_Duration b) { return a -= b; }
inline KRVx_Duration operator*(KRVx_Duration d, int64_t r) { return d *= r; }
inline KRVx_Duration operator*(int64_t r, KRVx_Duration d) { return d *= r; }
inline KRVx_Duration operator*(KRVx_Duration d, int r) { return d *= r; }
inline KRVx_Duration operator*(int r, KRVx_Duration d) { return d *= r; }
inline KRVx_Duration operator*(KRVx_Duration d, double r) { return d *= r; }
inline KRVx_Duration operator*(double r, KRVx_Duration d) { return d *= r; }
inline KRVx_Duration operator/(KRVx_Duration d, int64_t r) { return d /= r; }
inline KRVx_Duration operator/(KRVx_Duration d, int r) { return d /= r; }
inline KRVx_Duration operator/(KRVx_Duration d, double r) { return d /= r; }
inline KRVx_Duration operator%(KRVx_Duration a, KRVx_Duration b) { return a %= b; }

constexpr KRVx_Duration KRVx_ZeroDuration() { return KRVx_Duration(); }
constexpr KRVx_Duration KRVx_InfiniteDuration() {
  return KRVx_Duration::FromParts(std::numeric_limits<int64_t>::max(),
                                  KRVx_Duration::kInfiniteTicks);
}
constexpr KRVx_Duration KRVx_NegativeInfiniteDuration() {
  return KRVx_Duration::FromParts(std::numeric_limits<int64_t>::min(),
                                  KRVx_Duration::kInfiniteTicks);
}

namespace KRVx_duration_detail {
// count ÷ per_second rounded down, and the remainder scaled to ticks.
constexpr KRVx_Duration FromSubsecondCount(int64_t count, int64_t per_second,
                                           uint32_t ticks_per_unit) {
  int64_t seconds = count / per_second;
  int64_t rem = count % per_second;
  if (rem < 0) {
    --seconds;
    rem += per_second;
  }
  return KRVx_Duration::FromParts(seconds, static_cast<uint32_t>(rem) * ticks_per_unit);
}
constexpr KRVx_Duration FromScaledCount(int64_t count, int64_t limit, int64_t seconds_per_unit) {
  if (count > limit) return KRVx_InfiniteDuration();
  if (count < -limit) return KRVx_NegativeInfiniteDuration();
  return KRVx_Duration::FromParts(count * seconds_per_unit, 0);
}
}  // namespace KRVx_duration_detail

constexpr KRVx_Duration KRVx_Nanoseconds(int64_t n) {
  return KRVx_duration_detail::FromSubsecondCount(n, 1000000000, 4);
}
constexpr KRVx_Duration KRVx_Microseconds(int64_t n) {
  return KRVx_duration_detail::FromSubsecondCount(n, 1000000, 4000);
}
constexpr KRVx_Duration KRVx_Milliseconds(int64_t n) {
  return KRVx_duration_detail::FromSubsecondCount(n, 1000, 4000000);
}
constexpr KRVx_Duration KRVx_Seconds(int64_t n) { return KRVx_Duration::FromParts(n, 0); }
constexpr KRVx_Duration KRVx_Minutes(int64_t n) {
  return KRVx_duration_detail::FromScaledCount(n, 153722867280912930, 60);
}
constexpr KRVx_Duration KRVx_Hours(int64_t n) {
  return KRVx_duration_detail::FromScaledCount(n, 2562047788015215, 3600);
}

constexpr KRVx_Duration::KRVx_Duration(DurationPod pod) {
  KRVx_Duration d;
  switch (pod.unit) {
    case 0:
      d = KRVx_Nanoseconds(pod.count);
      break;
    case 1:
      d = KRVx_Microseconds(pod.count);
      break;
    case 2:
      d = KRVx_Milliseconds(pod.count);
      break;
    case 3:
      d = KRVx_Seconds(pod.count);
      break;
    case 4:
      d = KRVx_Minutes(pod.count);
      break;
    case 5:
      d = KRVx_Hours(pod.count);
      break;
    case 6:
      d = pod.count < 0 ? KRVx_NegativeInfiniteDuration() : KRVx_InfiniteDuration();
      break;
    default:
      // Not a duration; zero keeps a constant expression well-formed.
      break;
  }
  hi_ = d.hi_;
  lo_ = d.lo_;
}

namespace KRVx_internal {
// Quotient and remainder of num ÷ den. With satq the quotient saturates at the 64-bit limits,
// otherwise it is the low 64 bits of the exact quotient with the sign applied.
int64_t IDivDuration(bool satq, KRVx_Duration num, KRVx_Duration den, KRVx_Duration* rem);
}  // namespace KRVx_internal

double KRVx_FDivDuration(KRVx_Duration num, KRVx_Duration den);

KRVx_Duration KRVx_Trunc(KRVx_Duration d, KRVx_Duration unit);
KRVx_Duration KRVx_Floor(KRVx_Duration d, KRVx_Duration unit);
KRVx_Duration KRVx_Ceil(KRVx_Duration d, KRVx_Duration unit);
KRVx_Duration KRVx_AbsDuration(KRVx_Duration d);

// Rounded towards zero; the infinities and overflow give the 64-bit limits.
int64_t KRVx_ToInt64Nanoseconds(KRVx_Duration d);
int64_t KRVx_ToInt64Microseconds(KRVx_Duration d);
int64_t KRVx_ToInt64Milliseconds(KRVx_Duration d);
int64_t KRVx_ToInt64Seconds(KRVx_Duration d);
int64_t KRVx_ToInt64Minutes(KRVx_Duration d);
int64_t KRVx_ToInt64Hours(KRVx_Duration d);
double KRVx_ToDoubleNanoseconds(KRVx_Duration d);
double KRVx_ToDoubleMicroseconds(KRVx_Duration d);
double KRVx_ToDoubleMilliseconds(KRVx_Duration d);
double KRVx_ToDoubleSeconds(KRVx_Duration d);
double KRVx_ToDoubleMinutes(KRVx_Duration d);
double KRVx_ToDoubleHours(KRVx_Duration d);

KRVx_Duration KRVx_DurationFromTimespec(timespec ts);
KRVx_Duration KRVx_DurationFromTimeval(timeval tv);
timespec KRVx_ToTimespec(KRVx_Duration d);
timeval KRVx_ToTimeval(KRVx_Duration d);

// "1h30m", "1.5s", "250ms", "inf", "0", ...
std::string KRVx_FormatDuration(KRVx_Duration d);
std::string KRVx_UnparseFlag(KRVx_Duration d);
// Parses the text form; on failure answers false and leaves *d untouched.
bool KRVx_ParseDuration(const std::string& text, KRVx_Duration* d);
bool KRVx_ParseFlag(const std::string& text, KRVx_Duration* d, std::string* error);

}  // namespace base
