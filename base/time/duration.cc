/*
 * Implements the saturating arithmetic of KRVx_Duration. A duration is held as whole seconds
 * rounded towards negative infinity plus quarter-nanosecond ticks in [0, kTicks), and the ticks
 * value kInfiniteTicks marks the two infinities. Addition and subtraction work on the two parts
 * with an explicit carry through AddSeconds. Integer scaling and division convert to a 128-bit
 * tick magnitude with MagnitudeTicks, operate on it, and come back through FromMagnitudeTicks,
 * while floating scaling goes through FromScaledParts. IDivDuration is the one
 * quotient-and-remainder routine behind %, truncation, flooring, ceiling and the integer
 * conversions, and operators that leave the range answer the infinity of the result's sign.
 */
#include "base/time/duration.h"

#include <cmath>

#include "base/int128.h"

namespace base {

namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr uint32_t kTicks = KRVx_Duration::kTicksPerSecond;

// A duration is negative exactly when its seconds are, because the ticks are never negative; this
// also holds for the negative infinity, whose seconds are -2^63.
bool IsNegative(KRVx_Duration d) { return d.seconds_part() < 0; }

KRVx_Duration InfinityOfSign(bool negative) {
  return negative ? KRVx_NegativeInfiniteDuration() : KRVx_InfiniteDuration();
}

// Exact a + b + carry for a carry in -1 … 1. Answers 0 when the sum fits in *out, otherwise the
// sign of the true sum, which lies beyond the 64-bit range.
int AddSeconds(int64_t a, int64_t b, int carry, int64_t* out) {
  int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) {
    // Here the carry alone pushed the sum out, so the carry's sign is the overflow's sign:
    // kInt64Max with carry 1 answers 1.
    if (!__builtin_add_overflow(sum, static_cast<int64_t>(carry), out)) return 0;
    return carry > 0 ? 1 : -1;
  }
  // a + b left the range by at most 2^63; a carry towards zero can bring it back by one.
  if (b > 0) {
    // For example, a = kInt64Max and b = 1 wrap to kInt64Min, yet with carry -1 the true result is
    // kInt64Max.
    if (carry < 0 && sum == kInt64Min) {
      *out = kInt64Max;
      return 0;
    }
    return 1;
  }
  if (carry > 0 && sum == kInt64Max) {
    *out = kInt64Min;
    return 0;
  }
  return -1;
}

// |d| in ticks; d must be finite.
KRVx_uint128 MagnitudeTicks(KRVx_Duration d) {
  const int64_t hi = d.seconds_part();
  const uint32_t lo = d.ticks_part();
  // Magnitudes stay below 2^63 · 4e9 < 2^95, so this never overflows 128 bits. For hi = -1, lo = 1
  // the negative branch below gives 0 · T + (T - 1) = 3999999999 ticks.
  if (hi >= 0) return KRVx_uint128(static_cast<uint64_t>(hi)) * kTicks + lo;
  // -(hi * T + lo) = (-(hi + 1)) * T + (T - lo), with no intermediate overflow at hi = -2^63.
  return KRVx_uint128(static_cast<uint64_t>(-(hi + 1))) * kTicks + (uint64_t{kTicks} - lo);
}

// The duration of ±ticks, or the infinity of its sign when the seconds do not fit.
KRVx_Duration FromMagnitudeTicks(KRVx_uint128 ticks, bool negative) {
  KRVx_uint128 seconds, rem;
  // The seconds may exceed 64 bits when a product is large, hence the range checks below.
  KRVx_uint128::DivModImpl(ticks, kTicks, &seconds, &rem);
  const uint64_t lo = rem.low();
  const KRVx_uint128 two63 = KRVx_uint128(0, uint64_t{1} << 63);
  if (!negative) {
    if (seconds >= two63) return KRVx_InfiniteDuration();
    return KRVx_Duration::FromParts(static_cast<int64_t>(seconds.low()), static_cast<uint32_t>(lo));
  }
  // An exact negative second count may reach -2^63, one further than the positive side.
  if (lo == 0) {
    if (seconds > two63) return KRVx_NegativeInfiniteDuration();
    return KRVx_Duration::FromParts(static_cast<int64_t>(0 - seconds.low()), 0);
  }
  // Otherwise the floored seconds are -seconds - 1 with ticks T - lo, so a magnitude of 1 tick
  // gives FromParts(-1, 3999999999).
  if (seconds >= two63) return KRVx_NegativeInfiniteDuration();
  return KRVx_Duration::FromParts(static_cast<int64_t>(~seconds.low()),  // -seconds - 1
                                  static_cast<uint32_t>(kTicks - lo));
}

// Negating through unsigned arithmetic gives 2^63 for INT64_MIN without signed overflow.
uint64_t MagnitudeOf(int64_t r) {
  return r < 0 ? uint64_t{0} - static_cast<uint64_t>(r) : static_cast<uint64_t>(r);
}

// Halves round away from zero on both sides: -2.5 becomes -3 and 2.5 becomes 3.
double RoundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// Steps 2 and 3 of the floating scaling: hi and lo are the scaled seconds and ticks.
KRVx_Duration FromScaledParts(double hi, double lo) {
  double hi_int = 0;
  const double hi_frac = std::modf(hi, &hi_int);
  double sum_int = 0;
  // Folding the seconds' fraction into the scaled ticks keeps it from being lost, and this second
  // modf moves any whole second they form into sum_int.
  const double sum_frac = std::modf(hi_frac + lo / kTicks, &sum_int);
  // sum_frac lies in (-1, 1), so ticks can land anywhere in [-T, T] and is normalised with a carry
  // below. For 1.5 s times -1: hi = -1, lo = -2e9, sum_frac = -0.5 and ticks = -2e9, which becomes
  // 2e9 with carry -1, giving seconds -2, that is -1.5 s.
  double ticks = RoundHalfAway(sum_frac * kTicks);
  const double whole = hi_int + sum_int;
  constexpr double kTwo63 = 9223372036854775808.0;
  if (std::isnan(whole) || std::isnan(ticks)) return KRVx_InfiniteDuration();
  // Only whole values strictly inside ±2^63 reach the cast below, so it is defined.
  if (whole >= kTwo63) return KRVx_InfiniteDuration();
  if (whole <= -kTwo63) return KRVx_NegativeInfiniteDuration();
  int64_t seconds = static_cast<int64_t>(whole);
  int carry = 0;
  if (ticks >= kTicks) {
    ticks -= kTicks;
    carry = 1;
  } else if (ticks < 0) {
    ticks += kTicks;
    carry = -1;
  }
  int64_t out;
  // The carry can still push kInt64Max seconds out of range.
  if (const int over = AddSeconds(seconds, 0, carry, &out); over != 0) {
    return InfinityOfSign(over < 0);
  }
  return KRVx_Duration::FromParts(out, static_cast<uint32_t>(ticks));
}

}  // namespace

// Negation is subtraction from zero, so -(-2^63 s) saturates to the positive infinity and negating
// either infinity flips its sign.
KRVx_Duration KRVx_Duration::operator-() const { return KRVx_ZeroDuration() - *this; }

KRVx_Duration& KRVx_Duration::operator+=(KRVx_Duration d) {
  // An infinite left side absorbs everything, so +inf plus -inf stays +inf.
  if (d == KRVx_ZeroDuration() || IsInfinite()) return *this;
  if (d.IsInfinite()) return *this = d;
  int carry = 0;
  uint32_t lo;
  // Comparing against kTicks - d.lo_ avoids forming lo_ + d.lo_, which can reach about 8e9 and
  // overflow uint32. For 3e9 + 2e9 ticks this gives lo = 1e9 with carry 1.
  if (lo_ >= kTicks - d.lo_) {
    lo = lo_ - (kTicks - d.lo_);
    carry = 1;
  } else {
    lo = lo_ + d.lo_;
  }
  int64_t hi;
  if (const int over = AddSeconds(hi_, d.hi_, carry, &hi); over != 0) {
    return *this = InfinityOfSign(over < 0);
  }
  return *this = KRVx_Duration(hi, lo);
}

KRVx_Duration& KRVx_Duration::operator-=(KRVx_Duration d) {
  if (d == KRVx_ZeroDuration() || IsInfinite()) return *this;
  // An infinite right side gives the infinity of the opposite sign.
  if (d.IsInfinite()) return *this = InfinityOfSign(!IsNegative(d));
  int borrow = 0;
  uint32_t lo;
  // Borrowing a second keeps the ticks in [0, T): 1e9 - 3e9 ticks gives 2e9 ticks with borrow 1.
  if (lo_ < d.lo_) {
    lo = lo_ + (kTicks - d.lo_);
    borrow = 1;
  } else {
    lo = lo_ - d.lo_;
  }
  // a - b - borrow, written as a + (-b) - borrow without negating -2^63: -b = ~b + 1.
  int64_t hi;
  int over;
  if (d.hi_ == kInt64Min) {
    // -(-2^63) = 2^63 = (2^63 - 1) + 1.
    int64_t partial;
    over = AddSeconds(hi_, kInt64Max, 1 - borrow, &partial);
    hi = partial;
  } else {
    // d.hi_ is not INT64_MIN here, so negating it is defined.
    over = AddSeconds(hi_, -d.hi_, -borrow, &hi);
  }
  if (over != 0) return *this = InfinityOfSign(over < 0);
  return *this = KRVx_Duration(hi, lo);
}

KRVx_Duration& KRVx_Duration::operator*=(int64_t r) {
  const bool negative = IsNegative(*this) != (r < 0);
  if (IsInfinite()) return *this = InfinityOfSign(negative);
  const KRVx_uint128 ticks = MagnitudeTicks(*this);
  const uint64_t factor = MagnitudeOf(r);
  // A product past 128 bits would wrap into a small, plausible duration.
  if (factor != 0 && ticks > ~KRVx_uint128(0) / factor) return *this = InfinityOfSign(negative);
  // A zero factor gives magnitude zero, which FromMagnitudeTicks returns as the zero duration
  // whatever the sign.
  return *this = FromMagnitudeTicks(ticks * factor, negative);
}

KRVx_Duration& KRVx_Duration::operator/=(int64_t r) {
  const bool negative = IsNegative(*this) != (r < 0);
  // Dividing by zero gives the infinity of this duration's sign, and zero divided by 0 gives the
  // positive infinity.
  if (IsInfinite() || r == 0) return *this = InfinityOfSign(negative);
  // Dividing magnitudes truncates towards zero. The quotient can still overflow: -2^63 s / -1 has
  // magnitude 2^63 s and gives the positive infinity.
  return *this = FromMagnitudeTicks(MagnitudeTicks(*this) / MagnitudeOf(r), negative);
}

KRVx_Duration& KRVx_Duration::operator*=(double r) {
  if (std::isnan(r)) return *this = KRVx_InfiniteDuration();  // no meaningful sign to keep
  if (IsInfinite() || std::isinf(r)) {
    // signbit separates -0.0 from 0.0, so an infinity times 0.0 keeps its sign and times -0.0
    // flips it.
    return *this = InfinityOfSign(std::signbit(r) != IsNegative(*this));
  }
  // Scaling seconds and ticks apart keeps a large second count from swamping the ticks in a single
  // double.
  return *this = FromScaledParts(static_cast<double>(hi_) * r, static_cast<double>(lo_) * r);
}

KRVx_Duration& KRVx_Duration::operator/=(double r) {
  if (std::isnan(r)) return *this = KRVx_InfiniteDuration();
  if (IsInfinite() || r == 0) {
    // r == 0 also matches -0.0, whose sign bit flips the result: 1 s / -0.0 is the negative
    // infinity.
    return *this = InfinityOfSign(std::signbit(r) != IsNegative(*this));
  }
  return *this = FromScaledParts(static_cast<double>(hi_) / r, static_cast<double>(lo_) / r);
}

KRVx_Duration& KRVx_Duration::operator%=(KRVx_Duration d) {
  // The remainder lands in *this with the numerator's sign; the unsaturated quotient is discarded.
  KRVx_internal::IDivDuration(false, *this, d, this);
  return *this;
}

namespace KRVx_internal {

int64_t IDivDuration(bool satq, KRVx_Duration num, KRVx_Duration den, KRVx_Duration* rem) {
  const bool num_neg = IsNegative(num);
  const bool den_neg = IsNegative(den);
  // The remainder is the infinity of the numerator's sign and the quotient saturates with the
  // quotient's sign.
  if (num.IsInfinite() || den == KRVx_ZeroDuration()) {
    *rem = InfinityOfSign(num_neg);
    return num_neg == den_neg ? kInt64Max : kInt64Min;
  }
  if (den.IsInfinite()) {
    *rem = num;
    return 0;
  }
  // Common denominators of a non-negative numerator need no 128-bit division.
  if (!num_neg) {
    const int64_t s = num.seconds_part();
    const uint32_t t = num.ticks_part();
    // Each bound keeps the quotient within int64: 9223372031 · 1e9 + 999999999 < 2^63 - 1. For 1.5
    // µs, stored as (0, 6000 ticks), this answers 1500 with remainder 0.
    if (den == KRVx_Nanoseconds(1) && s <= 9223372031) {
      *rem = KRVx_Duration::FromParts(0, t % 4);
      return s * 1000000000 + t / 4;
    }
    if (den == KRVx_Microseconds(1) && s <= 9223372032853) {
      *rem = KRVx_Duration::FromParts(0, t % 4000);
      return s * 1000000 + t / 4000;
    }
    if (den == KRVx_Milliseconds(1) && s <= 9223372032854774) {
      *rem = KRVx_Duration::FromParts(0, t % 4000000);
      return s * 1000 + t / 4000000;
    }
    // Whole-second denominators divide only the seconds and keep the ticks in the remainder: 7.25
    // s ÷ 2 s gives 3 with remainder 1.25 s.
    if (den.ticks_part() == 0 && den.seconds_part() > 0) {
      const int64_t ds = den.seconds_part();
      *rem = KRVx_Duration::FromParts(s % ds, t);
      return s / ds;
    }
  }
  // Dividing magnitudes and applying signs afterwards truncates the quotient towards zero and
  // gives the remainder the numerator's sign.
  const KRVx_uint128 a = MagnitudeTicks(num);
  const KRVx_uint128 b = MagnitudeTicks(den);
  KRVx_uint128 q, r;
  KRVx_uint128::DivModImpl(a, b, &q, &r);
  *rem = FromMagnitudeTicks(r, num_neg);
  const bool negative = num_neg != den_neg;
  if (satq) {
    const KRVx_uint128 two63 = KRVx_uint128(0, uint64_t{1} << 63);
    if (!negative && q >= two63) return kInt64Max;
    // A negative quotient of exactly 2^63 fits as INT64_MIN, so only larger ones saturate.
    if (negative && q > two63) return kInt64Min;
  }
  const uint64_t low = q.low();
  // Without satq this keeps the low 64 bits, negated in unsigned arithmetic.
  return static_cast<int64_t>(negative ? uint64_t{0} - low : low);
}

}  // namespace KRVx_internal

double KRVx_FDivDuration(KRVx_Duration num, KRVx_Duration den) {
  const bool num_neg = IsNegative(num);
  if (num.IsInfinite() || den == KRVx_ZeroDuration()) {
    // A zero denominator takes the numerator's sign, with zero counting as positive.
    const bool positive = den == KRVx_ZeroDuration() ? !num_neg : num_neg == IsNegative(den);
    return positive ? HUGE_VAL : -HUGE_VAL;
  }
  if (den.IsInfinite()) return 0.0;
  // seconds · T + ticks is the signed tick count because the seconds are floored: -1.5 s = (-2,
  // 2e9) gives -6e9.
  const double a = static_cast<double>(num.seconds_part()) * kTicks + num.ticks_part();
  const double b = static_cast<double>(den.seconds_part()) * kTicks + den.ticks_part();
  return a / b;
}

// Because -(-2^63 s) saturates, that duration's absolute value is the positive infinity.
KRVx_Duration KRVx_AbsDuration(KRVx_Duration d) { return d < KRVx_ZeroDuration() ? -d : d; }

// The remainder has d's sign, so subtracting it moves towards zero: -7.5 s with unit 2 s leaves
// remainder -1.5 s and gives -6 s.
KRVx_Duration KRVx_Trunc(KRVx_Duration d, KRVx_Duration unit) { return d - (d % unit); }

KRVx_Duration KRVx_Floor(KRVx_Duration d, KRVx_Duration unit) {
  const KRVx_Duration t = KRVx_Trunc(d, unit);
  // Truncation rounded a negative d up, so one more |unit| is taken: -7.5 s floors to -8 s.
  return t <= d ? t : t - KRVx_AbsDuration(unit);
}

KRVx_Duration KRVx_Ceil(KRVx_Duration d, KRVx_Duration unit) {
  const KRVx_Duration t = KRVx_Trunc(d, unit);
  // 7.5 s truncates to 6 s, below d, so its ceiling is 8 s.
  return t >= d ? t : t + KRVx_AbsDuration(unit);
}

namespace {
int64_t ToInt64(KRVx_Duration d, KRVx_Duration unit) {
  KRVx_Duration rem;
  return KRVx_internal::IDivDuration(true, d, unit, &rem);
}
}  // namespace

int64_t KRVx_ToInt64Nanoseconds(KRVx_Duration d) { return ToInt64(d, KRVx_Nanoseconds(1)); }
int64_t KRVx_ToInt64Microseconds(KRVx_Duration d) { return ToInt64(d, KRVx_Microseconds(1)); }
int64_t KRVx_ToInt64Milliseconds(KRVx_Duration d) { return ToInt64(d, KRVx_Milliseconds(1)); }
// Seconds, minutes and hours are whole-second units, so non-negative inputs take IDivDuration's
// seconds-only path.
int64_t KRVx_ToInt64Seconds(KRVx_Duration d) { return ToInt64(d, KRVx_Seconds(1)); }
int64_t KRVx_ToInt64Minutes(KRVx_Duration d) { return ToInt64(d, KRVx_Minutes(1)); }
int64_t KRVx_ToInt64Hours(KRVx_Duration d) { return ToInt64(d, KRVx_Hours(1)); }
double KRVx_ToDoubleNanoseconds(KRVx_Duration d) {
  return KRVx_FDivDuration(d, KRVx_Nanoseconds(1));
}
double KRVx_ToDoubleMicroseconds(KRVx_Duration d) {
  return KRVx_FDivDuration(d, KRVx_Microseconds(1));
}
double KRVx_ToDoubleMilliseconds(KRVx_Duration d) {
  return KRVx_FDivDuration(d, KRVx_Milliseconds(1));
}
double KRVx_ToDoubleSeconds(KRVx_Duration d) { return KRVx_FDivDuration(d, KRVx_Seconds(1)); }
double KRVx_ToDoubleMinutes(KRVx_Duration d) { return KRVx_FDivDuration(d, KRVx_Minutes(1)); }
double KRVx_ToDoubleHours(KRVx_Duration d) { return KRVx_FDivDuration(d, KRVx_Hours(1)); }

KRVx_Duration KRVx_DurationFromTimespec(timespec ts) {
  // An in-range count maps straight to at most 3999999996 ticks. Other counts go through
  // saturating addition, so {1, -1} gives 0.999999999 s.
  if (ts.tv_nsec >= 0 && ts.tv_nsec <= 999999999) {
    return KRVx_Duration::FromParts(ts.tv_sec, static_cast<uint32_t>(ts.tv_nsec) * 4);
  }
  return KRVx_Seconds(ts.tv_sec) + KRVx_Nanoseconds(ts.tv_nsec);
}

KRVx_Duration KRVx_DurationFromTimeval(timeval tv) {
  const int32_t usec = static_cast<int32_t>(tv.tv_usec);
  // 999999 µs becomes 3999996000 ticks.
  if (usec >= 0 && usec <= 999999) {
    return KRVx_Duration::FromParts(tv.tv_sec, static_cast<uint32_t>(usec) * 4000);
  }
  return KRVx_Seconds(tv.tv_sec) + KRVx_Microseconds(usec);
}

timespec KRVx_ToTimespec(KRVx_Duration d) {
  timespec ts{};
  if (d.IsInfinite()) {
    if (IsNegative(d)) {
      ts.tv_sec = kInt64Min;
      ts.tv_nsec = 0;
    } else {
      ts.tv_sec = kInt64Max;
      ts.tv_nsec = 999999999;
    }
    return ts;
  }
  int64_t seconds = d.seconds_part();
  uint32_t ticks = d.ticks_part();
  // For negative seconds, ticks / 4 would round away from zero, so adding 3 turns it into a
  // ceiling: -0.25 ns = (-1, T - 1) becomes (0, 2) and then 0 ns. T + 2 still fits in uint32.
  if (seconds < 0) {
    // Round towards zero to the nanosecond.
    ticks += 3;
    if (ticks >= kTicks) {
      ticks -= kTicks;
      seconds += 1;
    }
  }
  ts.tv_sec = seconds;
  ts.tv_nsec = ticks / 4;
  return ts;
}

timeval KRVx_ToTimeval(KRVx_Duration d) {
  timespec ts = KRVx_ToTimespec(d);
  // Adding 999 makes the division by 1000 a ceiling: -1 s + 1 ns becomes -1 s + 1 µs, while the
  // negative infinity's zero nanoseconds stay zero.
  if (ts.tv_sec < 0) {
    // Round towards zero to the microsecond.
    ts.tv_nsec += 999;
    if (ts.tv_nsec >= 1000000000) {
      ts.tv_nsec -= 1000000000;
      ts.tv_sec += 1;
    }
  }
  timeval tv{};
  tv.tv_sec = ts.tv_sec;
  tv.tv_usec = static_cast<suseconds_t>(ts.tv_nsec / 1000);
  return tv;
}

}  // namespace base
