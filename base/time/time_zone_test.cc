/*
 * Tests fixed-offset zones: name parsing and printing, loading by name with the fallback to UTC,
 * the "localtime" zone taken from TZ, and civil fields against gmtime_r for random times. It also
 * checks behaviour at the infinite and largest finite times. The tests change process-wide state,
 * both the zone map and the TZ variable, and the TZ test puts back a TZ value that was set before.
 */
#include "base/time/time_zone.h"

#include <doctest/doctest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "base/log_test_util.h"
#include "base/time/time_zone_info.h"

namespace time_zone_cases {

using namespace base;
using base::KRVx_internal::FixedOffsetFromName;
using base::KRVx_internal::FixedOffsetToAbbr;
using base::KRVx_internal::FixedOffsetToName;

TEST_CASE("fixed offset names parse and print") {
  // Starts non-zero so the UTC check proves the offset was written.
  int32_t offset = 1;
  CHECK(FixedOffsetFromName("UTC", &offset));
  CHECK(offset == 0);
  CHECK(FixedOffsetFromName("Fixed/UTC+05:30:00", &offset));
  CHECK(offset == 19800);
  CHECK(FixedOffsetFromName("Fixed/UTC-24:00:00", &offset));
  CHECK(offset == -86400);
  // Each name fails for one reason: over 24 hours, a one-digit hour that breaks the length, a bad
  // sign, a wrong separator, a non-digit, the wrong prefix, an unknown zone, and the empty string.
  for (const char* bad :
       {"Fixed/UTC+24:00:01", "Fixed/UTC+5:30:00", "Fixed/UTC*05:30:00", "Fixed/UTC+05-30:00",
        "Fixed/UTC+0a:30:00", "Fixed/GMT+05:30:00", "Europe/Paris", ""}) {
    CAPTURE(bad);
    CHECK_FALSE(FixedOffsetFromName(bad, &offset));
  }
  CHECK(FixedOffsetToName(0) == "UTC");
  CHECK(FixedOffsetToName(-19845) == "Fixed/UTC-05:30:45");
  // Printing does not cap the hour, although parsing would reject this name.
  CHECK(FixedOffsetToName(360000) == "Fixed/UTC+100:00:00");
  const std::pair<int32_t, const char*> abbrs[] = {{3600, "UTC+1"},     {-18000, "UTC-5"},
                                                   {19800, "UTC+0530"}, {36000, "UTC+10"},
                                                   {45, "UTC+000045"},  {0, "UTC"}};
  for (const auto& [seconds, abbr] : abbrs) CHECK(FixedOffsetToAbbr(seconds) == abbr);
}

TEST_CASE("zones load by name and unknown names fall back to UTC once") {
  KRVx_TimeZone tz;
  CHECK(KRVx_LoadTimeZone("Fixed/UTC+05:30:00", &tz));
  CHECK(tz.Name() == "Fixed/UTC+05:30:00");
  CHECK(KRVx_FixedTimeZone(19800) == tz);
  // The abbreviation in the civil fields comes from the zone's offset, not its name.
  CHECK(KRVx_UnixEpoch().In(tz).zone_abbr == std::string("UTC+0530"));
  CHECK(KRVx_LoadTimeZone("UTC", &tz));
  CHECK(tz == KRVx_UTCTimeZone());
  CHECK(KRVx_UTCTimeZone().Name() == "UTC");
  CHECK(KRVx_FixedTimeZone(0) == KRVx_UTCTimeZone());

  // After clearing the map the first load is a fresh failure. Two loads must write exactly one
  // line, so the failed name is remembered.
  KRVx_internal::ClearTimeZoneMapTestOnly();
  bool first = true, second = true;
  const std::string written = base_test::CaptureStderr([&] {
    first = KRVx_LoadTimeZone("Europe/Paris", &tz);
    second = KRVx_LoadTimeZone("Europe/Paris", &tz);
  });
  CHECK_FALSE(first);
  CHECK_FALSE(second);
  CHECK(tz == KRVx_UTCTimeZone());
  CHECK(written == "Europe/Paris: Failed to load time zone\n");

  // An offset over 24 hours yields UTC, and the error names the generated fixed name; only the
  // presence of that line is checked.
  const std::string fixed_written =
      base_test::CaptureStderr([&] { CHECK(KRVx_FixedTimeZone(90000) == KRVx_UTCTimeZone()); });
  CHECK(fixed_written.find("Fixed/UTC+25:00:00: Failed to load time zone\n") != std::string::npos);
}

TEST_CASE("localtime follows TZ") {
  const char* previous = getenv("TZ");
  const std::string saved = previous != nullptr ? previous : "";
  KRVx_TimeZone tz;
  // The leading colon is stripped before loading, as the expected 3600-second zone shows.
  setenv("TZ", ":Fixed/UTC+01:00:00", 1);
  CHECK(KRVx_LoadTimeZone("localtime", &tz));
  CHECK(tz == KRVx_FixedTimeZone(3600));
  // An empty TZ gives UTC and counts as success.
  setenv("TZ", "", 1);
  CHECK(KRVx_LoadTimeZone("localtime", &tz));
  CHECK(tz == KRVx_UTCTimeZone());
  // With TZ unset, "localtime" fails; its error line is captured to keep the test output quiet.
  unsetenv("TZ");
  bool loaded = true;
  base_test::CaptureStderr([&] { loaded = KRVx_LoadTimeZone("localtime", &tz); });
  CHECK_FALSE(loaded);
  // Only a TZ that was set before is restored; otherwise it stays unset.
  if (previous != nullptr) setenv("TZ", saved.c_str(), 1);
}

TEST_CASE("civil fields in fixed zones agree with the C library") {
  // A fixed seed makes failures repeat with the same times.
  std::mt19937_64 rng(2024);
  std::uniform_int_distribution<int64_t> seconds(-62135596800, 253402300799);  // years 1-9999
  for (int32_t offset : {0, 3600, -18000, 19800, 86400, -86400}) {
    const KRVx_TimeZone tz = KRVx_FixedTimeZone(offset);
    for (int i = 0; i < 300; ++i) {
      const int64_t s = seconds(rng);
      // The 250 ms fraction checks that the subsecond is split off while the whole seconds stay
      // unchanged.
      const KRVx_Time t = KRVx_FromUnixSeconds(s) + KRVx_Milliseconds(250);
      const time_t local = static_cast<time_t>(s + offset);
      struct tm ref = {};
      REQUIRE(gmtime_r(&local, &ref) != nullptr);
      const LocalTimeFields f = t.In(tz);
      CAPTURE(s);
      CHECK(f.year == ref.tm_year + 1900);
      CHECK(f.month == ref.tm_mon + 1);
      CHECK(f.day == ref.tm_mday);
      CHECK(f.hour == ref.tm_hour);
      CHECK(f.minute == ref.tm_min);
      CHECK(f.second == ref.tm_sec);
      CHECK(f.weekday == (ref.tm_wday == 0 ? 7 : ref.tm_wday));
      CHECK(f.yearday == ref.tm_yday + 1);
      CHECK(f.subsecond == KRVx_Milliseconds(250));
      CHECK(f.offset == offset);
      // Back through the zone's civil lookup.
      const LocalTimeLookup back =
          KRVx_ConvertDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second, tz);
      // Converting back must drop the fraction, and fields already in range must not count as
      // normalised.
      CHECK(back.pre == KRVx_FromUnixSeconds(s));
      CHECK_FALSE(back.normalized);
      const struct tm as_tm = KRVx_ToTM(t, tz);
      CHECK(as_tm.tm_wday == ref.tm_wday);
      // ToTM and FromTM must round-trip to the whole second as well.
      CHECK(KRVx_FromTM(as_tm, tz) == KRVx_FromUnixSeconds(s));
    }
  }
}

TEST_CASE("local time of the edges of the time line") {
  // Half a second before the epoch tests the floored split: second 59 of the previous day plus 500
  // ms, not second 0 and -500 ms.
  const LocalTimeFields before = (KRVx_UnixEpoch() - KRVx_Milliseconds(500)).In(KRVx_UTCTimeZone());
  CHECK(before.year == 1969);
  CHECK(before.month == 12);
  CHECK(before.day == 31);
  CHECK(before.hour == 23);
  CHECK(before.minute == 59);
  CHECK(before.second == 59);
  CHECK(before.subsecond == KRVx_Milliseconds(500));
  // 1969-12-31 was a Wednesday, weekday 3.
  CHECK(before.weekday == 3);
  CHECK(before.yearday == 365);
  // The infinities have fixed extreme fields in every zone; nothing overflows.
  for (int32_t offset : {0, 86400, -86400}) {
    const KRVx_TimeZone tz = KRVx_FixedTimeZone(offset);
    const LocalTimeFields future = KRVx_InfiniteFuture().In(tz);
    CHECK(future.year == std::numeric_limits<int64_t>::max());
    CHECK(future.month == 12);
    CHECK(future.second == 59);
    CHECK(future.subsecond == KRVx_InfiniteDuration());
    const LocalTimeFields past = KRVx_InfinitePast().In(tz);
    CHECK(past.year == std::numeric_limits<int64_t>::min());
    CHECK(past.day == 1);
    CHECK(past.subsecond == KRVx_NegativeInfiniteDuration());
    // The largest finite times cannot take the offset either; the fallback fields answer.
    const LocalTimeFields edge =
        KRVx_Time::FromUnixDuration(KRVx_Seconds(std::numeric_limits<int64_t>::max())).In(tz);
    CHECK(edge.year == 1970);
  }
  const struct tm future_tm = KRVx_ToTM(KRVx_InfiniteFuture(), KRVx_UTCTimeZone());
  // The infinities clamp tm_year to the int range, with 1900 subtracted only in the future
  // direction.
  CHECK(future_tm.tm_year == std::numeric_limits<int>::max() - 1900);
  const struct tm past_tm = KRVx_ToTM(KRVx_InfinitePast(), KRVx_UTCTimeZone());
  CHECK(past_tm.tm_year == std::numeric_limits<int>::min());
}

}  // namespace time_zone_cases
