// Conversions between absolute times and civil fields.

#include <climits>
#include <limits>

#include "base/time/time_zone_info.h"

namespace base {

using KRVx_internal::TimeZoneImpl;

// Looks up the zone's shared info and lets it split this instant into local fields.
LocalTimeFields KRVx_Time::In(const KRVx_TimeZone& zone) const {
  return TimeZoneImpl::Get(zone)->info()->LocalTime(*this);
}

struct tm KRVx_ToTM(KRVx_Time t, KRVx_TimeZone tz) {
  const LocalTimeFields f = t.In(tz);
  struct tm tm = {};
  tm.tm_sec = f.second;
  tm.tm_min = f.minute;
  tm.tm_hour = f.hour;
  tm.tm_mday = f.day;
  // tm months count from 0 and years from 1900.
  tm.tm_mon = f.month - 1;
  // Saturates instead of overflowing int: years below INT_MIN + 1900 give INT_MIN, and years above
  // INT_MAX give INT_MAX - 1900.
  if (f.year < int64_t{INT_MIN} + 1900) {
    tm.tm_year = INT_MIN;
  } else if (f.year > INT_MAX) {
    tm.tm_year = INT_MAX - 1900;
  } else {
    tm.tm_year = static_cast<int>(f.year - 1900);
  }
  // A weekday of 7 becomes 0, and 0 to 6 pass through; the tests expect Wednesday to give 3.
  tm.tm_wday = f.weekday % 7;
  // yearday counts from 1, but tm_yday counts from 0; 1 March 2000 gives 60.
  tm.tm_yday = f.yearday - 1;
  tm.tm_isdst = f.is_dst ? 1 : 0;
  return tm;
}

KRVx_Time KRVx_FromTM(const struct tm& tm, KRVx_TimeZone tz) {
  // Widened first, so adding 1900 to any int year cannot overflow.
  int64_t year = int64_t{tm.tm_year} + 1900;
  int32_t month = tm.tm_mon;
  if (month == INT_MAX) {  // so that adding 1 cannot overflow
    month -= 12;
    year += 1;
  }
  month += 1;
  // UTC goes straight through ConvertUTC, which saturates on its own.
  if (TimeZoneImpl::IsUTC(tz)) {
    return KRVx_UnixEpoch() + KRVx_Seconds(KRVx_internal::ConvertUTC(
                                  year, month, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec));
  }
  const LocalTimeLookup lookup = TimeZoneImpl::Get(tz)->info()->TimeLocal(
      year, month, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  // A nonzero tm_isdst picks lookup.pre, and zero or negative picks lookup.post; for a unique
  // local time the tests show these are equal.
  return tm.tm_isdst != 0 ? lookup.pre : lookup.post;
}

LocalTimeLookup KRVx_ConvertDateTime(int64_t year, int32_t month, int32_t day, int32_t hour,
                                     int32_t minute, int32_t second, KRVx_TimeZone tz) {
  return TimeZoneImpl::Get(tz)->info()->TimeLocal(year, month, day, hour, minute, second);
}

KRVx_Time KRVx_FromDateTime(int64_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                            int32_t second, KRVx_TimeZone tz) {
  // Only years inside these bounds take the direct UTC path; others go through the zone lookup,
  // whose result the tests expect at InfiniteFuture or InfinitePast.
  if (TimeZoneImpl::IsUTC(tz) && year >= -292091936940 && year <= 292091940881) {
    return KRVx_UnixEpoch() +
           KRVx_Seconds(KRVx_internal::ConvertUTC(year, month, day, hour, minute, second));
  }
  return KRVx_ConvertDateTime(year, month, day, hour, minute, second, tz).pre;
}

namespace KRVx_internal {

int64_t ConvertUTC(int64_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                   int32_t second) {
  // 128-bit arithmetic leaves every field its full range; only the result saturates.
  using int128 = __int128;
  // Cumulative days before each month in a common year.
  static constexpr int kDaysBeforeMonth[12] = {0,   31,  59,  90,  120, 151,
                                               181, 212, 243, 273, 304, 334};
  // C++ division truncates toward zero; this rounds down instead, for example -1/12 gives 0
  // remainder -1, corrected to -1.
  auto floor_div = [](int128 a, int128 b) {
    int128 q = a / b;
    if (a % b < 0) --q;
    return q;
  };
  // Months carry into years: month 0 gives m0 = -1, year - 1 and index 11, and month 13 gives year
  // + 1 and index 0.
  const int128 m0 = int128{month} - 1;
  const int128 y = int128{year} + floor_div(m0, 12);
  const int month_index = static_cast<int>(m0 - floor_div(m0, 12) * 12);
  // Leap days from 1970 up to the year that holds the February before the date.
  const int128 feb_year = month_index >= 2 ? y : y - 1;
  auto leaps = [&](int128 yr) {
    // Gregorian leap years up to yr. For 1 March 2000, leaps(2000) = 485 and leaps(1969) = 477, so
    // 8 leap days; 365×30 + 59 + 0 + 8 = 11017 days, or 951868800 s.
    return floor_div(yr, 4) - floor_div(yr, 100) + floor_div(yr, 400);
  };
  const int128 days = 365 * (y - 1970) + kDaysBeforeMonth[month_index] + (int128{day} - 1) +
                      (leaps(feb_year) - leaps(1969));
  const int128 seconds = ((days * 24 + hour) * 60 + minute) * 60 + second;
  // Saturate rather than wrap when the 128-bit total leaves the 64-bit range.
  if (seconds > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (seconds < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(seconds);
}

}  // namespace KRVx_internal
}  // namespace base
