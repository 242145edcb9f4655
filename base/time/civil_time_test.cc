/*
 * Tests the UTC field-to-seconds arithmetic, the zone lookup, and conversion to and from struct
 * tm. Fixed-zone cases cover field normalisation and saturation at both ends of the range. A
 * seeded random sweep compares ConvertUTC and FromTM against the C library's timegm.
 */
#include <doctest/doctest.h>

#include <ctime>
#include <limits>
#include <random>

#include "base/time/time_zone.h"

namespace civil_time_cases {

using namespace base;
using base::KRVx_internal::ConvertUTC;

TEST_CASE("ConvertUTC counts days linearly and carries months") {
  CHECK(ConvertUTC(1970, 1, 1, 0, 0, 0) == 0);
  CHECK(ConvertUTC(2000, 3, 1, 0, 0, 0) == 951868800);
  CHECK(ConvertUTC(1970, 13, 1, 0, 0, 0) == ConvertUTC(1971, 1, 1, 0, 0, 0));
  // Day 0 is the last day of the previous month, one day before the epoch.
  CHECK(ConvertUTC(1970, 1, 0, 0, 0, 0) == -86400);
  CHECK(ConvertUTC(1970, 0, 1, 0, 0, 0) == ConvertUTC(1969, 12, 1, 0, 0, 0));
  // 2100 is divisible by 100 but not by 400, so it has no 29 February; 2400 is divisible by 400
  // and does.
  CHECK(ConvertUTC(2100, 3, 1, 0, 0, 0) - ConvertUTC(2100, 2, 28, 0, 0, 0) == 86400);
  CHECK(ConvertUTC(2400, 3, 1, 0, 0, 0) - ConvertUTC(2400, 2, 28, 0, 0, 0) == 2 * 86400);
  // Extreme fields neither overflow nor wrap.
  const int32_t kMin32 = std::numeric_limits<int32_t>::min();
  // Every field at the int32 minimum stays negative, with no wraparound.
  CHECK(ConvertUTC(1970, kMin32, kMin32, kMin32, kMin32, kMin32) < 0);
  CHECK(ConvertUTC(std::numeric_limits<int64_t>::max(), 12, 31, 23, 59, 59) ==
        std::numeric_limits<int64_t>::max());
  // Agreement with the C library's inverse of its UTC conversion.
  std::mt19937 rng(7);
  // The fixed seed makes the sweep repeatable, and days up to 28 are valid in every month.
  std::uniform_int_distribution<int> year(1, 9999), month(1, 12), day(1, 28), hour(0, 23),
      minute(0, 59), second(0, 59);
  for (int i = 0; i < 500; ++i) {
    struct tm tm = {};
    tm.tm_year = year(rng) - 1900;
    tm.tm_mon = month(rng) - 1;
    tm.tm_mday = day(rng);
    tm.tm_hour = hour(rng);
    tm.tm_min = minute(rng);
    tm.tm_sec = second(rng);
    struct tm copy = tm;
    const time_t ref = timegm(&copy);
    CHECK(ConvertUTC(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                     tm.tm_sec) == ref);
    CHECK(KRVx_FromTM(tm, KRVx_UTCTimeZone()) == KRVx_FromTimeT(ref));
  }
}

TEST_CASE("TimeLocal in fixed zones normalises fields") {
  const KRVx_TimeZone plus_one = KRVx_FixedTimeZone(3600);
  // 01:00 in a zone one hour ahead is the epoch, and the time is unique, so pre, trans and post
  // agree.
  const LocalTimeLookup epoch = KRVx_ConvertDateTime(1970, 1, 1, 1, 0, 0, plus_one);
  CHECK(epoch.pre == KRVx_UnixEpoch());
  CHECK(epoch.trans == KRVx_UnixEpoch());
  CHECK(epoch.post == KRVx_UnixEpoch());
  CHECK(epoch.kind == LocalTimeLookup::kUnique);
  const LocalTimeFields f = KRVx_UnixEpoch().In(plus_one);
  CHECK(f.hour == 1);
  CHECK(f.zone_abbr == std::string("UTC+1"));

  const KRVx_TimeZone utc = KRVx_UTCTimeZone();
  // 29 February 2001 does not exist and rolls over to 1 March.
  const LocalTimeLookup feb29 = KRVx_ConvertDateTime(2001, 2, 29, 0, 0, 0, utc);
  CHECK(feb29.pre == KRVx_FromDateTime(2001, 3, 1, 0, 0, 0, utc));
  CHECK_FALSE(feb29.normalized);
  const LocalTimeLookup minute60 = KRVx_ConvertDateTime(2001, 3, 1, 10, 60, 0, utc);
  CHECK(minute60.pre == KRVx_FromDateTime(2001, 3, 1, 11, 0, 0, utc));
  CHECK(minute60.normalized);
  // Second -1 borrows back across the year boundary.
  const LocalTimeLookup negative = KRVx_ConvertDateTime(2001, 1, 1, 0, 0, -1, utc);
  CHECK(negative.pre == KRVx_FromDateTime(2000, 12, 31, 23, 59, 59, utc));
  CHECK(negative.normalized);
  // Years beyond the 64-bit second range saturate instead of wrapping.
  CHECK(KRVx_FromDateTime(std::numeric_limits<int64_t>::max(), 1, 1, 0, 0, 0, utc) ==
        KRVx_InfiniteFuture());
  // The minimum year also saturates in a non-UTC zone.
  CHECK(KRVx_FromDateTime(std::numeric_limits<int64_t>::min(), 1, 1, 0, 0, 0, plus_one) ==
        KRVx_InfinitePast());
  CHECK(KRVx_FromDateTime(2000, 3, 1, 0, 0, 0, utc) == KRVx_FromUnixSeconds(951868800));
  // 01:00 at UTC+1 is the same instant as 00:00 UTC.
  CHECK(KRVx_FromDateTime(2000, 3, 1, 1, 0, 0, plus_one) == KRVx_FromUnixSeconds(951868800));
}

TEST_CASE("ToTM and FromTM use the C library field conventions") {
  const KRVx_Time t = KRVx_FromUnixSeconds(951868800 + 3723);  // 2000-03-01 01:02:03, Wednesday
  const struct tm tm = KRVx_ToTM(t, KRVx_UTCTimeZone());
  CHECK(tm.tm_year == 100);
  CHECK(tm.tm_mon == 2);
  CHECK(tm.tm_mday == 1);
  CHECK(tm.tm_hour == 1);
  CHECK(tm.tm_min == 2);
  CHECK(tm.tm_sec == 3);
  // Wednesday is 3 with Sunday as 0; 31 + 29 days precede 1 March 2000, so tm_yday is 60.
  CHECK(tm.tm_wday == 3);
  CHECK(tm.tm_yday == 60);
  CHECK(tm.tm_isdst == 0);
  struct tm odd = {};
  odd.tm_year = 70;
  odd.tm_mon = std::numeric_limits<int>::max();
  odd.tm_mday = 1;
  // Month index 2^31 - 1 is 178956970 years and 7 months on; no overflow on the way.
  CHECK(KRVx_FromTM(odd, KRVx_UTCTimeZone()) ==
        KRVx_FromDateTime(1970 + 178956970, 8, 1, 0, 0, 0, KRVx_UTCTimeZone()));
  // The same fields read in a zone one hour ahead name an instant one hour earlier.
  CHECK(KRVx_FromTM(odd, KRVx_FixedTimeZone(3600)) ==
        KRVx_FromDateTime(1970 + 178956970, 8, 1, 0, 0, 0, KRVx_UTCTimeZone()) - KRVx_Hours(1));
}

}  // namespace civil_time_cases
