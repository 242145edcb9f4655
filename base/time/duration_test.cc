/*
 * Checks the duration type's arithmetic against exact results. A duration is a floored seconds
 * count plus a non-negative count of quarter-nanosecond ticks (4e9 per second), and its two
 * infinities lie outside every finite value. Factories, ordering and negation, sums, integer and
 * floating scaling, division and conversions are each traced at their saturation edges. The Ticks
 * helper widens a finite duration to one 128-bit tick count, so sums and quotients can be compared
 * with exact arithmetic rather than with the operators under test.
 */
#include "base/time/duration.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>

namespace {

using namespace base;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
const KRVx_Duration kInf = KRVx_InfiniteDuration();
const KRVx_Duration kNegInf = KRVx_NegativeInfiniteDuration();

KRVx_Duration Parts(int64_t s, uint32_t t) { return KRVx_Duration::FromParts(s, t); }

// The exact tick count of a finite duration, from the compiler's 128-bit integer.
__int128 Ticks(KRVx_Duration d) { return __int128{d.seconds_part()} * 4000000000 + d.ticks_part(); }

}  // namespace

TEST_CASE("factories split into floored seconds and non-negative ticks") {
  // One nanosecond is four ticks, so -1 ns borrows a whole second: -1 s plus 4e9 - 4 ticks.
  CHECK(KRVx_Nanoseconds(-1) == Parts(-1, 3999999996u));
  CHECK(KRVx_Milliseconds(1500) == Parts(1, 2000000000u));
  // -1.5 s floors to -2 s, leaving +0.5 s, which is 2e9 ticks.
  CHECK(KRVx_Microseconds(-1500000) == Parts(-2, 2000000000u));
  // kMin ns is -9223372036.854775808 s. The floor is -9223372037 s, and the remaining 0.145224192
  // s is 4e9 minus 854775808 × 4 ticks.
  CHECK(KRVx_Nanoseconds(kMin) == Parts(-9223372037, 4000000000u - 854775808u * 4));
  // kMax / 60 is 153722867280912930 with a remainder, so this is the largest minute count whose
  // seconds fit in 64 bits; one more saturates.
  CHECK(KRVx_Minutes(153722867280912930) == KRVx_Seconds(153722867280912930 * 60));
  CHECK(KRVx_Minutes(153722867280912931) == kInf);
  // kMin / 3600 lies between -2562047788015215 and -2562047788015216, so the first fits and the
  // second saturates to negative infinity.
  CHECK(KRVx_Hours(-2562047788015215) == KRVx_Seconds(-2562047788015215 * 3600));
  CHECK(KRVx_Hours(-2562047788015216) == kNegInf);
  // Because this is constexpr, it proves the conversion from DurationPod works in a constant
  // expression.
  constexpr KRVx_Duration from_pod = DurationPod{90, 4};
  CHECK(from_pod == KRVx_Minutes(90));
  CHECK(KRVx_Duration(DurationPod{-1, 6}) == kNegInf);
  CHECK(KRVx_Duration(DurationPod{7, 0}) == KRVx_Nanoseconds(7));
}

TEST_CASE("ordering puts the infinities outside every finite value") {
  // Even the smallest finite value, kMin seconds, compares above negative infinity, whatever its
  // tick count.
  CHECK(kNegInf < Parts(kMin, 0));
  CHECK(kNegInf < Parts(kMin, 5));
  CHECK_FALSE(Parts(kMin, 5) < kNegInf);
  // The largest finite value, kMax seconds plus the last tick, still stays below infinity.
  CHECK(Parts(kMax, 3999999999u) < kInf);
  // Ticks add to the floored seconds, so -1 s plus 3999999999 ticks is -0.25 ns, just below zero.
  CHECK(Parts(-1, 3999999999u) < KRVx_ZeroDuration());
  CHECK(-kNegInf == kInf);
  // Negating kMin seconds would need 2^63 s, one past the largest count, so the result saturates.
  CHECK(-KRVx_Seconds(kMin) == kInf);
  CHECK(-KRVx_Nanoseconds(1) == Parts(-1, 3999999996u));
}

TEST_CASE("sums saturate only when the exact result does not fit") {
  // When the left operand is infinite, it is the result, even against the opposite infinity; the
  // next line shows the same for subtraction.
  CHECK(kInf + kNegInf == kInf);
  CHECK(kNegInf - kNegInf == kNegInf);
  // A finite value minus infinity takes the sign of the negated right operand.
  CHECK(KRVx_Seconds(1) - kInf == kNegInf);
  // 0.75 s plus 0.25 s carries one second past kMax.
  CHECK(Parts(kMax, 3000000000u) + Parts(0, 1000000000u) == kInf);
  CHECK(Parts(kMin, 0) + KRVx_Nanoseconds(-1) == kNegInf);
  // -2^63 + 0.75 s plus -1 + 0.5 s is -2^63 + 0.25 s: representable.
  CHECK(Parts(kMin, 3000000000u) + Parts(-1, 2000000000u) == Parts(kMin, 1000000000u));
  // Taking -2^63 s away is exact whenever the result fits.
  CHECK(Parts(-1, 0) - Parts(kMin, 0) == Parts(kMax, 0));
  // The exact result is -1 - kMin = kMax seconds, and 5 - 7 ticks borrows one of them. That gives
  // kMax - 1 s plus 4e9 - 2 ticks.
  CHECK(Parts(-1, 5) - Parts(kMin, 7) == Parts(kMax - 1, 3999999998u));
  // 0 - kMin is 2^63 s, one more than fits, so the result saturates.
  CHECK(KRVx_ZeroDuration() - Parts(kMin, 0) == kInf);
  CHECK(Parts(kMax, 0) - Parts(-1, 0) == kInf);
  // kMax / 2 ns and kMin / 2 ms are far from zero, yet every sum and difference of these pairs
  // still fits, so the results must match the 128-bit arithmetic exactly.
  for (int64_t a : {int64_t{-5}, int64_t{0}, int64_t{7}, kMax / 2}) {
    for (int64_t b : {int64_t{-3}, int64_t{4}, kMin / 2}) {
      const KRVx_Duration x = KRVx_Nanoseconds(a), y = KRVx_Milliseconds(b);
      CHECK(Ticks(x + y) == Ticks(x) + Ticks(y));
      CHECK(Ticks(x - y) == Ticks(x) - Ticks(y));
    }
  }
}

TEST_CASE("integer scaling is exact and saturates by sign") {
  CHECK(KRVx_Seconds(3) * int64_t{-2} == KRVx_Seconds(-6));
  // 3.5 ns is exactly 14 ticks, so halving loses nothing.
  CHECK(KRVx_Nanoseconds(7) / int64_t{2} == Parts(0, 14));
  // -3.5 ns borrows a second: -1 s plus 4e9 - 14 ticks.
  CHECK(KRVx_Nanoseconds(-7) / int64_t{2} == Parts(-1, 4000000000u - 14));
  CHECK(KRVx_Seconds(kMax) * int64_t{2} == kInf);
  CHECK(KRVx_Seconds(kMax) * int64_t{-2} == kNegInf);
  // 2^62 × -2 is exactly kMin seconds, which fits, so it must not saturate.
  CHECK(KRVx_Seconds(1LL << 62) * int64_t{-2} == KRVx_Seconds(kMin));
  // Infinity scaled by zero stays infinite.
  CHECK(kInf * int64_t{0} == kInf);
  CHECK(kNegInf * int64_t{-1} == kInf);
  // Dividing by zero gives the infinity with the sign of the dividend.
  CHECK(KRVx_Seconds(1) / int64_t{0} == kInf);
  CHECK(KRVx_Seconds(-1) / int64_t{0} == kNegInf);
  // The result's sign is the product of both signs, so -inf / -3 is +inf.
  CHECK(kNegInf / int64_t{-3} == kInf);

  SUBCASE("a product beyond 128 bits of ticks saturates instead of wrapping") {
    // 2^65 ticks is 9223372036.854775808 s. The fraction times 4e9 gives 3419103232 ticks, as the
    // REQUIRE below confirms.
    const KRVx_Duration two65Ticks = Parts(9223372036, 3419103232u);
    const KRVx_Duration two66TicksAndASecond = Parts(18446744074, 2838206464u);
    REQUIRE(Ticks(two65Ticks) == __int128{1} << 65);
    REQUIRE(Ticks(two66TicksAndASecond) == (__int128{1} << 66) + 4000000000);
    // (2^66 + 4e9) × 2^62 ticks exceeds 2^128, beyond any 128-bit product, so the signs alone pick
    // the infinity.
    CHECK(two66TicksAndASecond * int64_t{1LL << 62} == kInf);
    CHECK(two66TicksAndASecond * int64_t{-(1LL << 62)} == kNegInf);
    // 2^65 × -2^63 is -2^128, below the 128-bit minimum of -2^127; negating the duration flips the
    // product to +2^128.
    CHECK(two65Ticks * kMin == kNegInf);
    CHECK(-two65Ticks * kMin == kInf);
    // Zero times any finite factor stays zero, even at kMin.
    CHECK(KRVx_ZeroDuration() * kMin == KRVx_ZeroDuration());
  }
}

TEST_CASE("floating scaling rounds ticks half away from zero") {
  CHECK(KRVx_Seconds(1) * 1.5 == KRVx_Milliseconds(1500));
  CHECK(KRVx_Milliseconds(1) * 0.5 == KRVx_Microseconds(500));
  CHECK(KRVx_Seconds(-1) * 0.25 == KRVx_Milliseconds(-250));
  // 1/3 s is 1333333333.33 ticks, which rounds to 1333333333.
  CHECK(KRVx_Seconds(1) / 3.0 == Parts(0, 1333333333u));
  // The sign of a zero divisor decides which infinity results.
  CHECK(KRVx_Seconds(1) / -0.0 == kNegInf);
  CHECK(KRVx_Seconds(1) / 0.0 == kInf);
  // Zero times an infinite factor gives infinity, not zero.
  CHECK(KRVx_ZeroDuration() * HUGE_VAL == kInf);
  CHECK(KRVx_Seconds(1) * -HUGE_VAL == kNegInf);
  // A finite factor that overflows the range saturates with the sign of the product.
  CHECK(KRVx_Seconds(1) * 1e300 == kInf);
  CHECK(KRVx_Seconds(-1) * 1e300 == kNegInf);
  // A NaN factor yields positive infinity.
  CHECK(KRVx_Seconds(1) * std::nan("") == kInf);
}

TEST_CASE("integer and floating division of durations") {
  KRVx_Duration rem;
  // The quotient truncates towards zero, so 7 / 2 leaves 1 s in rem.
  CHECK(KRVx_internal::IDivDuration(true, KRVx_Seconds(7), KRVx_Seconds(2), &rem) == 3);
  CHECK(rem == KRVx_Seconds(1));
  // The remainder keeps the dividend's sign: -7 = -3 × 2 - 1.
  CHECK(KRVx_internal::IDivDuration(true, KRVx_Seconds(-7), KRVx_Seconds(2), &rem) == -3);
  CHECK(rem == KRVx_Seconds(-1));
  // An infinite dividend saturates the quotient by the signs and passes itself through as the
  // remainder.
  CHECK(KRVx_internal::IDivDuration(true, kInf, KRVx_Seconds(-2), &rem) == kMin);
  CHECK(rem == kInf);
  // Dividing by zero saturates the same way an infinite dividend does.
  CHECK(KRVx_internal::IDivDuration(true, KRVx_Seconds(-1), KRVx_ZeroDuration(), &rem) == kMin);
  // A finite dividend over an infinity gives 0 and leaves all of it as the remainder.
  CHECK(KRVx_internal::IDivDuration(true, KRVx_Seconds(5), kNegInf, &rem) == 0);
  CHECK(rem == KRVx_Seconds(5));
  // kMax s is about 9.2e27 ns, far past 64 bits, so the saturating form clamps.
  CHECK(KRVx_internal::IDivDuration(true, KRVx_Seconds(kMax), KRVx_Nanoseconds(1), &rem) == kMax);
  CHECK(KRVx_internal::IDivDuration(true, KRVx_Seconds(kMin), KRVx_Nanoseconds(1), &rem) == kMin);
  // Without saturation the low 64 bits of the quotient come back.
  const __int128 exact = __int128{kMax} * 1000000000;
  // With false, the 128-bit quotient is cut to its low 64 bits, so the expected value takes the
  // exact product through the same narrowing.
  CHECK(KRVx_internal::IDivDuration(false, KRVx_Seconds(kMax), KRVx_Nanoseconds(1), &rem) ==
        static_cast<int64_t>(static_cast<uint64_t>(exact)));
  // Fast paths and the general path agree around their limits.
  for (int64_t s : {int64_t{0}, int64_t{9223372031}, int64_t{9223372032}, int64_t{9223372036}}) {
    const KRVx_Duration d = Parts(s, 3999999999u);
    // For these non-negative values, Ticks / 4 is the exact floor in nanoseconds.
    const __int128 expected = Ticks(d) / 4;
    CHECK(KRVx_ToInt64Nanoseconds(d) == (expected > kMax ? kMax : static_cast<int64_t>(expected)));
  }
  CHECK(KRVx_FDivDuration(KRVx_Seconds(3), KRVx_Seconds(2)) == 1.5);
  // A finite value over an infinity is 0.
  CHECK(KRVx_FDivDuration(KRVx_Seconds(3), kInf) == 0.0);
  // 0 / 0 gives positive HUGE_VAL rather than NaN, while a negative dividend over zero gives the
  // negative one.
  CHECK(KRVx_FDivDuration(KRVx_ZeroDuration(), KRVx_ZeroDuration()) == HUGE_VAL);
  CHECK(KRVx_FDivDuration(KRVx_Seconds(-1), KRVx_ZeroDuration()) == -HUGE_VAL);
  // Two negative operands give a positive quotient, even when one is infinite.
  CHECK(KRVx_FDivDuration(kNegInf, KRVx_Seconds(-1)) == HUGE_VAL);
  CHECK(KRVx_Seconds(7) % KRVx_Seconds(3) == KRVx_Seconds(1));
}

TEST_CASE("conversions round towards zero and rounding helpers pick their direction") {
  const KRVx_Duration d = KRVx_Microseconds(-1500);
  // -1.5 ms truncates to -1, not -2.
  CHECK(KRVx_ToInt64Milliseconds(d) == -1);
  CHECK(KRVx_ToInt64Microseconds(d) == -1500);
  CHECK(KRVx_ToInt64Nanoseconds(KRVx_Seconds(-1) / int64_t{4}) == -250000000);
  // -150 min is -2.5 h, which truncates to -2.
  CHECK(KRVx_ToInt64Hours(KRVx_Minutes(-150)) == -2);
  // The infinities convert to the 64-bit limits.
  CHECK(KRVx_ToInt64Minutes(kInf) == kMax);
  CHECK(KRVx_ToInt64Seconds(kNegInf) == kMin);
  CHECK(KRVx_ToDoubleMilliseconds(d) == -1.5);
  CHECK(KRVx_ToDoubleHours(KRVx_Minutes(90)) == 1.5);
  CHECK(KRVx_Trunc(d, KRVx_Milliseconds(1)) == KRVx_Milliseconds(-1));
  // Floor goes towards negative infinity, so -1.5 ms becomes -2 ms, while Ceil on the next line
  // gives -1 ms.
  CHECK(KRVx_Floor(d, KRVx_Milliseconds(1)) == KRVx_Milliseconds(-2));
  CHECK(KRVx_Ceil(d, KRVx_Milliseconds(1)) == KRVx_Milliseconds(-1));
  // A negative unit does not flip the direction: 1.5 ms still floors to 1 ms.
  CHECK(KRVx_Floor(KRVx_Microseconds(1500), KRVx_Milliseconds(-1)) == KRVx_Milliseconds(1));
  CHECK(KRVx_Ceil(KRVx_Microseconds(1500), KRVx_Milliseconds(1)) == KRVx_Milliseconds(2));
}

TEST_CASE("timespec and timeval conversions") {
  auto ts = [](KRVx_Duration d) {
    const timespec t = KRVx_ToTimespec(d);
    return std::pair<int64_t, long>(t.tv_sec, t.tv_nsec);
  };
  auto tv = [](KRVx_Duration d) {
    const timeval t = KRVx_ToTimeval(d);
    return std::pair<int64_t, long>(t.tv_sec, static_cast<long>(t.tv_usec));
  };
  // -0.25 ns rounds towards zero, to {0, 0}, rather than to a negative second.
  CHECK(ts(Parts(-1, 3999999999u)) == std::pair<int64_t, long>(0, 0));
  // Seconds floor while tv_nsec stays non-negative: -1.5 ms is -1 s plus 998500000 ns.
  CHECK(ts(KRVx_Microseconds(-1500)) == std::pair<int64_t, long>(-1, 998500000));
  CHECK(ts(KRVx_Nanoseconds(-1500)) == std::pair<int64_t, long>(-1, 999998500));
  // -1.5 µs truncates to -1 µs, which is -1 s plus 999999 µs.
  CHECK(tv(KRVx_Nanoseconds(-1500)) == std::pair<int64_t, long>(-1, 999999));
  // The infinite future maps to the largest seconds and the last nanosecond; the infinite past
  // maps to the smallest seconds and zero.
  CHECK(ts(kInf) == std::pair<int64_t, long>(kMax, 999999999));
  CHECK(ts(kNegInf) == std::pair<int64_t, long>(kMin, 0));
  CHECK(ts(KRVx_Milliseconds(2500)) == std::pair<int64_t, long>(2, 500000000));
  CHECK(KRVx_DurationFromTimespec(timespec{3, 5}) == KRVx_Seconds(3) + KRVx_Nanoseconds(5));
  // A negative tv_nsec is accepted and subtracts.
  CHECK(KRVx_DurationFromTimespec(timespec{3, -5}) == KRVx_Seconds(3) - KRVx_Nanoseconds(5));
  // An out-of-range tv_nsec carries into seconds.
  CHECK(KRVx_DurationFromTimespec(timespec{0, 2000000000}) == KRVx_Seconds(2));
  CHECK(KRVx_DurationFromTimeval(timeval{1, 999999}) == KRVx_Microseconds(1999999));
  CHECK(KRVx_DurationFromTimeval(timeval{1, -1}) == KRVx_Microseconds(999999));
}
