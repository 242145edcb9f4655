/*
 * Checks Time conversions. Unix counts floor towards negative infinity and saturate at the
 * infinities. Platform structs and floating forms round-trip, universal counts start at year 1,
 * and Now falls between direct clock reads.
 */
#include "base/time/time.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>

namespace time_cases {

using namespace base;

namespace {
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
}  // namespace

TEST_CASE("unix counts round towards negative infinity") {
  const KRVx_Time before = KRVx_UnixEpoch() - KRVx_Microseconds(1500);
  // -1.5 ms floors to -2 ms and to -1 s, while the micro- and nanosecond counts are exact.
  CHECK(KRVx_ToUnixMillis(before) == -2);
  CHECK(KRVx_ToUnixMicros(before) == -1500);
  CHECK(KRVx_ToUnixNanos(before) == -1500000);
  CHECK(KRVx_ToUnixSeconds(before) == -1);
  // Even 1 ns before the epoch floors to -1 ms.
  CHECK(KRVx_ToUnixMillis(KRVx_UnixEpoch() - KRVx_Nanoseconds(1)) == -1);
  // The extreme nanosecond counts round-trip unchanged.
  CHECK(KRVx_ToUnixNanos(KRVx_FromUnixNanos(kInt64Min)) == kInt64Min);
  CHECK(KRVx_ToUnixNanos(KRVx_FromUnixNanos(kInt64Max)) == kInt64Max);
  CHECK(KRVx_ToUnixMillis(KRVx_FromUnixMillis(123456789012)) == 123456789012);
  CHECK(KRVx_ToUnixMicros(KRVx_InfiniteFuture()) == kInt64Max);
  CHECK(KRVx_ToUnixMicros(KRVx_InfinitePast()) == kInt64Min);
  CHECK(KRVx_ToUnixSeconds(KRVx_InfiniteFuture()) == kInt64Max);
  // Above the fast path's limit the general path answers.
  const KRVx_Time far = KRVx_FromUnixSeconds(int64_t{1} << 33) + KRVx_Nanoseconds(7);
  CHECK(KRVx_ToUnixNanos(far) == (int64_t{1} << 33) * 1000000000 + 7);
  // 2^40 s is about 1.1e21 ns, so the count saturates.
  CHECK(KRVx_ToUnixNanos(KRVx_FromUnixSeconds(int64_t{1} << 40)) == kInt64Max);
}

TEST_CASE("times convert to and from platform and numeric forms") {
  const KRVx_Time t = KRVx_FromUnixMillis(-1500);
  const timespec ts = KRVx_ToTimespec(t);
  CHECK(ts.tv_sec == -2);
  CHECK(ts.tv_nsec == 500000000);
  const timeval tv = KRVx_ToTimeval(t);
  CHECK(tv.tv_sec == -2);
  CHECK(tv.tv_usec == 500000);
  CHECK(KRVx_ToTimeT(t) == -2);
  CHECK(KRVx_TimeFromTimespec(ts) == t);
  CHECK(KRVx_TimeFromTimeval(tv) == t);
  CHECK(KRVx_FromTimeT(-2) + KRVx_Milliseconds(500) == t);
  CHECK(KRVx_ToTimespec(KRVx_InfiniteFuture()).tv_nsec == 999999999);
  CHECK(KRVx_ToTimespec(KRVx_InfinitePast()).tv_sec == kInt64Min);
  CHECK(KRVx_ToUDate(t) == -1500.0);
  CHECK(KRVx_FromUDate(-1500.0) == t);
  CHECK(KRVx_ToWallTime(t) == -1.5);
  CHECK(KRVx_FromWallTime(-1.5) == t);
  CHECK(KRVx_ToWallTime(KRVx_InfiniteFuture()) == HUGE_VAL);
  CHECK(KRVx_ToWallTime(KRVx_InfinitePast()) == -HUGE_VAL);
}

TEST_CASE("universal counts are 100 ns since year 1") {
  // 62135596800 s times 1e7 hundred-nanosecond units.
  CHECK(KRVx_ToUniversal(KRVx_UnixEpoch()) == 621355968000000000);
  CHECK(KRVx_FromUniversal(0) == KRVx_UniversalEpoch());
  CHECK(KRVx_FromUniversal(621355968000000000) == KRVx_UnixEpoch());
  // One nanosecond before year 1 floors to -1, not 0.
  CHECK(KRVx_ToUniversal(KRVx_UniversalEpoch() - KRVx_Nanoseconds(1)) == -1);
  CHECK(KRVx_ToUniversal(KRVx_InfiniteFuture()) == kInt64Max);
  CHECK(KRVx_ToUniversal(KRVx_InfinitePast()) == kInt64Min);
}

TEST_CASE("now follows the calendar clock") {
  timespec before{};
  clock_gettime(CLOCK_REALTIME, &before);
  const KRVx_Time now = KRVx_Now();
  timespec after{};
  clock_gettime(CLOCK_REALTIME, &after);
  // Now must lie between two clock readings taken just before and just after it.
  CHECK(KRVx_TimeFromTimespec(before) <= now);
  CHECK(now <= KRVx_TimeFromTimespec(after));
}

}  // namespace time_cases
