/*
 * Checks that rule texts parse into the expected offsets, abbreviations and transitions, and that
 * malformed texts are refused.
 */
#include "base/time/posix_time_zone.h"

#include <doctest/doctest.h>

using base::KRVx_internal::ParsePosixSpec;
using base::KRVx_internal::PosixTimeZone;
using base::KRVx_internal::PosixTransition;

TEST_CASE("POSIX rule texts parse into offsets and transitions") {
  PosixTimeZone tz;
  REQUIRE(ParsePosixSpec("EST5EDT,M3.2.0,M11.1.0", &tz));
  CHECK(tz.std_abbr == "EST");
  // The text counts west, so 5 hours becomes -18000 seconds east, and DST defaults to one hour
  // later, -14400.
  CHECK(tz.std_offset == -18000);
  CHECK(tz.dst_abbr == "EDT");
  CHECK(tz.dst_offset == -14400);
  CHECK(tz.dst_start.date_kind == PosixTransition::M);
  CHECK(tz.dst_start.date.mwd.month == 3);
  CHECK(tz.dst_start.date.mwd.week == 2);
  CHECK(tz.dst_start.date.mwd.weekday == 0);
  CHECK(tz.dst_start.time_offset == 7200);
  CHECK(tz.dst_end.date.mwd.month == 11);

  PosixTimeZone other;
  // Quoted abbreviations may hold digits and signs, and /24 and a negative time are both valid
  // transition times.
  REQUIRE(ParsePosixSpec("<+0330>-3:30<+0430>,J79/24,J263/-1:30:15", &other));
  CHECK(other.std_abbr == "+0330");
  CHECK(other.std_offset == 12600);
  CHECK(other.dst_offset == 12600 + 3600);
  CHECK(other.dst_start.date_kind == PosixTransition::J);
  CHECK(other.dst_start.date.day == 79);
  CHECK(other.dst_start.time_offset == 86400);
  CHECK(other.dst_end.time_offset == -(3600 + 1800 + 15));

  PosixTimeZone zero_based;
  // Without J or M the days are zero-based, so 0 and 365 both parse, and 167 hours is the largest
  // time.
  REQUIRE(ParsePosixSpec("AAA-1BBB-2,0,365/167", &zero_based));
  CHECK(zero_based.std_offset == 3600);
  CHECK(zero_based.dst_offset == 7200);
  CHECK(zero_based.dst_start.date_kind == PosixTransition::N);
  CHECK(zero_based.dst_end.date.day == 365);
  CHECK(zero_based.dst_end.time_offset == 167 * 3600);

  PosixTimeZone plain;
  CHECK(ParsePosixSpec("UTC0", &plain));
  // A DST offset with no rules still parses.
  CHECK(ParsePosixSpec("EST5EDT4", &plain));
  CHECK(plain.dst_offset == -14400);

  // These include DST with neither an offset nor rules, month 13, week 6, Julian day 0, trailing
  // text, a 168-hour time and a number past 32 bits.
  for (const char* bad : {"EST5EDT", "ES5", ":EST5", "EST", "EST25", "<EST5", "EST5EDT,M13.1.0",
                          "EST5EDT,M3.6.0,M11.1.0", "EST5EDT,J0,J365", "EST5EDT,M3.2.0,M11.1.0x",
                          "EST5EDT,M3.2.0/168,M11.1.0", "EST99999999999"}) {
    CAPTURE(bad);
    PosixTimeZone res;
    CHECK_FALSE(ParsePosixSpec(bad, &res));
  }
}
