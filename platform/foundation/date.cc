// UTC texts of dates, computed with the proleptic Gregorian calendar of <chrono> rather than
// gmtime/strftime, so neither the host's time zone nor its locale can change them.
#include "platform/foundation/date.h"

#include <chrono>
#include <cmath>
#include <cstdint>

#include "platform/foundation/text.h"
#include "platform/foundation/time_source.h"

namespace platform {
namespace {

using namespace std::chrono;

// Indexed by weekday's c_encoding, where 0 is Sunday, so the list must start with Sun.
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Indexed by month minus 1 when writing, and searched in this order when reading a three-letter
// month name.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Dates outside years 1 to 9999 have no four-digit text.
constexpr double kFirstTextSecond = -62135596800.0;  // 0001-01-01
constexpr double kEndTextSecond = 253402300800.0;    // 10000-01-01

// Broken-down UTC fields of one whole second; weekday runs from 0 (Sunday) to 6.
struct Fields {
  int year, month, day, hour, minute, second, weekday;
};

// floor<days> rounds toward the past, so negative times land on the right day: -1 gives day -1
// (1969-12-31) and a secondOfDay of -1 + 86400 = 86399, which reads 23:59:59. Callers pass only
// seconds inside years 1 to 9999.
Fields FieldsOf(int64_t seconds) {
  sys_days day = floor<days>(sys_seconds(std::chrono::seconds(seconds)));
  int64_t secondOfDay =
      seconds - duration_cast<std::chrono::seconds>(day.time_since_epoch()).count();
  year_month_day ymd(day);
  return Fields{static_cast<int>(ymd.year()),
                static_cast<int>(static_cast<unsigned>(ymd.month())),
                static_cast<int>(static_cast<unsigned>(ymd.day())),
                static_cast<int>(secondOfDay / 3600),
                static_cast<int>(secondOfDay / 60 % 60),
                static_cast<int>(secondOfDay % 60),
                static_cast<int>(weekday(day).c_encoding())};
}

// Seconds since 1970 of a UTC calendar time; nothing for an impossible date or time.
std::optional<int64_t> SecondsOf(int year, int month, int day, int hour, int minute, int second) {
  // Builds the date first so that ok() rejects month 0 or 13 and days past the month's end, such
  // as 2001-02-29, while 2000-02-29 passes.
  year_month_day ymd{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                     std::chrono::day(static_cast<unsigned>(day))};
  // Second 60 is let through so a leap second can be read; hour 24 is refused.
  if (!ymd.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 60) {
    return std::nullopt;
  }
  // A leap second reads as the last second of its minute.
  if (second == 60) second = 59;
  // Days since 1970 in the civil calendar: 2001-01-01 is day 11323, and 11323 × 86400 gives
  // 978307200.
  int64_t days = sys_days(ymd).time_since_epoch().count();
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

// Reads exactly n digits at text[*pos].
std::optional<int> Digits(std::string_view text, size_t* pos, size_t n) {
  // Fails without moving *pos when fewer than n characters remain or any of them is not a digit;
  // *pos moves only on success.
  if (text.size() - *pos < n) return std::nullopt;
  int value = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = text[*pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  *pos += n;
  return value;
}

// Advances past literal only when it matches exactly at *pos; substr stops at the text's end, so a
// short remainder simply fails.
bool Literal(std::string_view text, size_t* pos, std::string_view literal) {
  if (text.substr(*pos, literal.size()) != literal) return false;
  *pos += literal.size();
  return true;
}

// Tries each name in calendar order and returns 1 to 12; matching is case-sensitive, so "nov"
// fails.
std::optional<int> MonthNamed(std::string_view text, size_t* pos) {
  for (int m = 0; m < 12; ++m) {
    if (Literal(text, pos, kMonths[m])) return m + 1;
  }
  return std::nullopt;
}

// "HH:MM:SS"
bool Clock(std::string_view text, size_t* pos, int* hour, int* minute, int* second) {
  // Each part must be exactly two digits; their ranges are checked later by SecondsOf.
  auto h = Digits(text, pos, 2);
  if (!h || !Literal(text, pos, ":")) return false;
  auto m = Digits(text, pos, 2);
  if (!m || !Literal(text, pos, ":")) return false;
  auto s = Digits(text, pos, 2);
  if (!s) return false;
  *hour = *h, *minute = *m, *second = *s;
  return true;
}

// The fixed length of 29 and the ", " at offset 3 turn away the other two forms early; the weekday
// text before the comma is skipped.
std::optional<Date> ParseIMFFixdate(std::string_view text) {
  // "Sun, 06 Nov 1994 08:49:37 GMT"
  size_t pos = 0;
  if (text.size() != 29 || text.substr(3, 2) != ", ") return std::nullopt;
  pos = 5;
  auto day = Digits(text, &pos, 2);
  if (!day || !Literal(text, &pos, " ")) return std::nullopt;
  auto month = MonthNamed(text, &pos);
  if (!month || !Literal(text, &pos, " ")) return std::nullopt;
  auto year = Digits(text, &pos, 4);
  int hour, minute, second;
  // pos must end exactly at the text's end, so any trailing characters fail the parse.
  if (!year || !Literal(text, &pos, " ") || !Clock(text, &pos, &hour, &minute, &second) ||
      !Literal(text, &pos, " GMT") || pos != text.size()) {
    return std::nullopt;
  }
  auto seconds = SecondsOf(*year, *month, *day, hour, minute, second);
  // An impossible date such as 31 Nov fails here even though every field was read.
  return seconds ? std::optional(Date(static_cast<double>(*seconds))) : std::nullopt;
}

// The weekday is whatever comes before the first ", ", so a full weekday name of any length fits.
std::optional<Date> ParseRFC850(std::string_view text) {
  // "Sunday, 06-Nov-94 08:49:37 GMT"; two-digit years of 70 and later are in the 1900s.
  size_t comma = text.find(", ");
  if (comma == std::string_view::npos) return std::nullopt;
  size_t pos = comma + 2;
  auto day = Digits(text, &pos, 2);
  if (!day || !Literal(text, &pos, "-")) return std::nullopt;
  auto month = MonthNamed(text, &pos);
  if (!month || !Literal(text, &pos, "-")) return std::nullopt;
  auto year = Digits(text, &pos, 2);
  int hour, minute, second;
  if (!year || !Literal(text, &pos, " ") || !Clock(text, &pos, &hour, &minute, &second) ||
      !Literal(text, &pos, " GMT") || pos != text.size()) {
    return std::nullopt;
  }
  // Two-digit years map to 1970–2069: "94" gives 1994 and "31" gives 2031.
  int fullYear = *year + (*year >= 70 ? 1900 : 2000);
  auto seconds = SecondsOf(fullYear, *month, *day, hour, minute, second);
  return seconds ? std::optional(Date(static_cast<double>(*seconds))) : std::nullopt;
}

// This form names no zone and is read as UTC; the day is either a space and one digit ("Nov  6")
// or two digits.
std::optional<Date> ParseAsctime(std::string_view text) {
  // "Sun Nov  6 08:49:37 1994"
  if (text.size() != 24 || text[3] != ' ') return std::nullopt;
  size_t pos = 4;
  auto month = MonthNamed(text, &pos);
  if (!month || !Literal(text, &pos, " ")) return std::nullopt;
  std::optional<int> day;
  // With the length fixed at 24, pos is 8 here and lies inside the text.
  if (text[pos] == ' ') {
    ++pos;
    day = Digits(text, &pos, 1);
  } else {
    day = Digits(text, &pos, 2);
  }
  int hour, minute, second;
  if (!day || !Literal(text, &pos, " ") || !Clock(text, &pos, &hour, &minute, &second) ||
      !Literal(text, &pos, " ")) {
    return std::nullopt;
  }
  auto year = Digits(text, &pos, 4);
  if (!year || pos != text.size()) return std::nullopt;
  auto seconds = SecondsOf(*year, *month, *day, hour, minute, second);
  return seconds ? std::optional(Date(static_cast<double>(*seconds))) : std::nullopt;
}

}  // namespace

Date Date::now() { return Date(WallClockSeconds()); }

std::string Date::ISO8601String() const {
  // Written as a negated range test so that NaN, which fails every comparison, also gives the
  // empty string, as do dates outside years 1 to 9999.
  if (!(seconds_ >= kFirstTextSecond && seconds_ < kEndTextSecond)) return std::string();
  double whole = std::floor(seconds_);
  // Milliseconds are truncated, not rounded. The 1e-6 nudge keeps a fraction stored just under a
  // whole millisecond from losing one: 0.25 gives 250.000001, which floors to 250.
  int millis = static_cast<int>(std::floor((seconds_ - whole) * 1000.0 + 1e-6));
  // Keeps a fraction within 1e-9 of the next second from writing 1000.
  if (millis > 999) millis = 999;
  Fields f = FieldsOf(static_cast<int64_t>(whole));
  std::string text = StringPrintf("%04d-%02d-%02dT%02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                                  f.minute, f.second);
  // Whole seconds get no fraction, so 0 writes "1970-01-01T00:00:00Z".
  if (millis > 0) text += StringPrintf(".%03d", millis);
  return text + "Z";
}

std::optional<Date> Date::fromISO8601String(std::string_view text) {
  size_t pos = 0;
  auto year = Digits(text, &pos, 4);
  if (!year || !Literal(text, &pos, "-")) return std::nullopt;
  auto month = Digits(text, &pos, 2);
  if (!month || !Literal(text, &pos, "-")) return std::nullopt;
  auto day = Digits(text, &pos, 2);
  int hour, minute, second;
  if (!day || !Literal(text, &pos, "T") || !Clock(text, &pos, &hour, &minute, &second)) {
    return std::nullopt;
  }
  double fraction = 0;
  if (Literal(text, &pos, ".")) {
    size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    // One to nine fraction digits are required; "00.Z" fails here.
    if (pos == start || pos - start > 9) return std::nullopt;
    fraction = *ParseDouble("0." + std::string(text.substr(start, pos - start)));
  }
  int offset = 0;
  // A text with no zone fails: it must end in Z or ±HH:MM.
  if (!Literal(text, &pos, "Z")) {
    if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return std::nullopt;
    int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    auto offsetHours = Digits(text, &pos, 2);
    if (!offsetHours || !Literal(text, &pos, ":")) return std::nullopt;
    auto offsetMinutes = Digits(text, &pos, 2);
    if (!offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59) return std::nullopt;
    // Local time minus the offset is UTC: "+02:30" gives an offset of 9000, so 02:30 local is
    // 00:00 UTC.
    offset = sign * (*offsetHours * 3600 + *offsetMinutes * 60);
  }
  if (pos != text.size()) return std::nullopt;
  auto seconds = SecondsOf(*year, *month, *day, hour, minute, second);
  if (!seconds) return std::nullopt;
  // The fraction is added only after the whole fields pass the calendar checks.
  return Date(static_cast<double>(*seconds - offset) + fraction);
}

std::string Date::HTTPDateString() const {
  // The same range test as ISO8601String, so NaN and dates outside years 1 to 9999 give "".
  if (!(seconds_ >= kFirstTextSecond && seconds_ < kEndTextSecond)) return std::string();
  // The fraction is floored, so 1.9 seconds writes the :01 second.
  Fields f = FieldsOf(static_cast<int64_t>(std::floor(seconds_)));
  return StringPrintf("%s, %02d %s %04d %02d:%02d:%02d GMT", kWeekdays[f.weekday], f.day,
                      kMonths[f.month - 1], f.year, f.hour, f.minute, f.second);
}

std::optional<Date> Date::fromHTTPDateString(std::string_view text) {
  // Surrounding whitespace, such as the CRLF of a header line, is trimmed before any form is
  // tried.
  text = TrimWhitespace(text);
  // The forms are tried in turn; each one's length and separator checks keep it from accepting the
  // others.
  if (auto date = ParseIMFFixdate(text)) return date;
  if (auto date = ParseRFC850(text)) return date;
  return ParseAsctime(text);
}

}  // namespace platform
