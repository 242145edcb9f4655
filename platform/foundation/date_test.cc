/*
 * Tests Date's arithmetic against a manual time source and its two text forms. Each ISO case must
 * format to its text and parse back to the same seconds, the HTTP example must be read back from
 * all three forms, and malformed or impossible texts must parse to nothing.
 */
#include "platform/foundation/date.h"

#include <doctest/doctest.h>

#include "platform/foundation/time_source.h"

namespace platform {
namespace {

TEST_CASE("Date arithmetic and the time source") {
  Date reference = Date::fromTimeIntervalSinceReferenceDate(0);
  CHECK(reference.timeIntervalSince1970() == 978307200.0);
  Date later = reference + 90.5;
  CHECK(later - reference == 90.5);
  CHECK(later.timeIntervalSinceReferenceDate() == 90.5);
  CHECK(reference < later);
  CHECK(later.dateByAddingTimeInterval(-90.5) == reference);
  CHECK(Date::distantPast() < Date(-1e10));
  CHECK(Date(6e10) < Date::distantFuture());

  ManualTimeScope time(1000.0, 5.0);
  // now() reads the manual clock, so advancing it by 10 leaves a deadline 30 seconds out only 20
  // seconds away.
  CHECK(Date::now() == Date(1000.0));
  Date deadline = Date::now() + 30;
  time.advanceSeconds(10);
  CHECK(deadline.timeIntervalSinceNow() == 20.0);
}

TEST_CASE("Date ISO 8601 texts") {
  struct Case {
    double seconds;
    const char* text;
  };
  // The cases cover the epoch, the reference date, a leap day, a negative time that must land on
  // the previous day, a fraction written as milliseconds, and the last second that has a
  // four-digit year.
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {978307200, "2001-01-01T00:00:00Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {1700000000.25, "2023-11-14T22:13:20.250Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    CHECK(Date(c.seconds).ISO8601String() == c.text);
    CHECK(Date::fromISO8601String(c.text) == Date(c.seconds));
  }
  CHECK(Date::fromISO8601String("2001-01-01T02:30:00+02:30") == Date(978307200));
  CHECK(Date::fromISO8601String("2000-12-31T21:00:00-03:00") == Date(978307200));
  // 1e15 seconds is past year 9999, so there is no text.
  CHECK(Date(1e15).ISO8601String().empty());
  // Each bad text breaks a different rule: empty, a non-leap February 29, hour 24, a space for T,
  // no zone, trailing text, a one-digit month and a dot with no digits.
  for (const char* bad : {"", "2001-02-29T00:00:00Z", "2001-01-01T24:00:00Z",
                          "2001-01-01 00:00:00Z", "2001-01-01T00:00:00", "2001-01-01T00:00:00Zjunk",
                          "2001-1-01T00:00:00Z", "2001-01-01T00:00:00.Z"}) {
    CAPTURE(bad);
    CHECK_FALSE(Date::fromISO8601String(bad));
  }
}

TEST_CASE("Date HTTP texts in all three forms") {
  // The example date of RFC 7231, 1994-11-06 08:49:37 UTC.
  const Date example(784111777);
  CHECK(example.HTTPDateString() == "Sun, 06 Nov 1994 08:49:37 GMT");
  for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                           "Sun Nov  6 08:49:37 1994", "  Sun, 06 Nov 1994 08:49:37 GMT\r\n"}) {
    CAPTURE(text);
    CHECK(Date::fromHTTPDateString(text) == example);
  }
  CHECK(Date::fromHTTPDateString("Thu, 01 Jan 1970 00:00:00 GMT") == Date(0));
  CHECK(Date::fromHTTPDateString("Wednesday, 01-Jan-31 00:00:00 GMT") == Date(1924992000));
  // "0" and "-1" match no form, 31 Nov is impossible, PST is not GMT, Xyz is no month, and asctime
  // needs a four-digit year.
  for (const char* bad :
       {"", "0", "-1", "Sun, 31 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 PST",
        "Sun, 06 Xyz 1994 08:49:37 GMT", "Sun Nov  6 08:49:37 94"}) {
    CAPTURE(bad);
    CHECK_FALSE(Date::fromHTTPDateString(bad));
  }
}

}  // namespace
}  // namespace platform
