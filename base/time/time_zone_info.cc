/*
 * Loads zone information only for UTC and for fixed-offset names, and converts between absolute
 * times and civil fields in such zones. Load parses the name with FixedOffsetFromName and builds a
 * FixedZoneInfo. That object derives its abbreviation once, through FixedOffsetToName and
 * FixedOffsetToAbbr. LocalTime splits a time into whole seconds and a non-negative subsecond, then
 * lets gmtime_r break down the shifted seconds. TimeLocal goes the other way in 128-bit
 * arithmetic: it carries out-of-range fields upward, counts days with DaysFromCivil, and saturates
 * to the infinities past the 64-bit second range.
 */
#include "base/time/time_zone_info.h"

#include <cstdio>
#include <cstdlib>

#include "base/log_format.h"

namespace base {
namespace KRVx_internal {

namespace {

using int128 = __int128;

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// Floored division and its non-negative remainder.
int128 FloorDiv(int128 a, int128 b, int128* rem) {
  // C++ division truncates toward zero, so a negative remainder means the quotient is one too
  // high: -7 by 60 gives q 0, r -7, corrected to q -1, r 53. b must be positive, as every caller
  // here passes.
  int128 q = a / b;
  int128 r = a % b;
  if (r < 0) {
    --q;
    r += b;
  }
  *rem = r;
  return q;
}

// Days from 1970-01-01 to y-m-d of the proleptic Gregorian calendar, over 400-year eras of
// 146,097 days counted from 0000-03-01. m is 1-12; d may run beyond the month.
int128 DaysFromCivil(int128 y, int m, int128 d) {
  // January and February count as months 13 and 14 of the previous year, so the leap day falls at
  // the end of the shifted year.
  if (m <= 2) y -= 1;
  int128 yoe;
  const int128 era = FloorDiv(y, 400, &yoe);
  // The month term counts days since March 1: March gives (153*0+2)/5 = 0, and January gives
  // (153*10+2)/5 = 306.
  const int128 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int128 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The subtraction puts 1970-01-01 at 0: y 1969, era 4, yoe 369, doy 306 give doe 135080, and
  // 4*146097 + 135080 = 719468.
  return era * 146097 + doe - 719468;
}

KRVx_Time TimeFromSeconds(int128 seconds) {
  // Saturates instead of narrowing, so a civil date beyond the int64 second range maps to an
  // infinity.
  if (seconds > kInt64Max) return KRVx_InfiniteFuture();
  if (seconds < kInt64Min) return KRVx_InfinitePast();
  return KRVx_FromUnixSeconds(static_cast<int64_t>(seconds));
}

// Reads s[pos] and s[pos + 1] unchecked; the caller must have verified the length first.
bool ReadTwoDigits(const std::string& s, size_t pos, int* value) {
  if (s[pos] < '0' || s[pos] > '9' || s[pos + 1] < '0' || s[pos + 1] > '9') return false;
  *value = (s[pos] - '0') * 10 + (s[pos + 1] - '0');
  return true;
}

}  // namespace

TimeZoneInfo::~TimeZoneInfo() = default;

// Anything that is not UTC or a fixed offset writes one line to standard error and yields null.
std::unique_ptr<TimeZoneInfo> TimeZoneInfo::Load(const std::string& name) {
  int32_t offset = 0;
  if (FixedOffsetFromName(name, &offset)) return std::make_unique<FixedZoneInfo>(offset);
  fprintf(stderr, "%s: Failed to load time zone\n", name.c_str());
  return nullptr;
}

// The abbreviation is built once here, so LocalTime can hand out abbr_.c_str(), valid for the
// object's lifetime.
FixedZoneInfo::FixedZoneInfo(int32_t offset) : offset_(offset), abbr_(FixedOffsetToAbbr(offset)) {}

LocalTimeFields FixedZoneInfo::LocalTime(KRVx_Time t) const {
  LocalTimeFields f{};
  f.offset = offset_;
  f.is_dst = false;
  f.zone_abbr = abbr_.c_str();
  // The infinities have no civil fields; adding the offset to their seconds would overflow, so
  // they get the extreme fields of their direction.
  if (t == KRVx_InfiniteFuture()) {
    f.year = kInt64Max;
    f.month = 12;
    f.day = 31;
    f.hour = 23;
    f.minute = 59;
    f.second = 59;
    f.subsecond = KRVx_InfiniteDuration();
    f.weekday = 7;
    f.yearday = 365;
    return f;
  }
  if (t == KRVx_InfinitePast()) {
    f.year = kInt64Min;
    f.month = 1;
    f.day = 1;
    f.hour = 0;
    f.minute = 0;
    f.second = 0;
    f.subsecond = KRVx_NegativeInfiniteDuration();
    f.weekday = 1;
    f.yearday = 1;
    return f;
  }
  KRVx_Duration subsecond;
  int64_t s = KRVx_internal::IDivDuration(true, t - KRVx_UnixEpoch(), KRVx_Seconds(1), &subsecond);
  // Before the epoch the split can leave a negative remainder; this floors it into [0, 1 s). For
  // example, -0.5 s becomes second -1 plus 0.5 s.
  if (subsecond < KRVx_ZeroDuration()) {
    s -= 1;
    subsecond += KRVx_Seconds(1);
  }
  f.subsecond = subsecond;
  struct tm tm = {};
  int64_t local = 0;
  // An overflowing sum or a failing gmtime_r both lead to the fallback fields below.
  const bool fits = !__builtin_add_overflow(s, static_cast<int64_t>(offset_), &local);
  const time_t tt = static_cast<time_t>(local);
  if (fits && gmtime_r(&tt, &tm) != nullptr) {
    f.year = int64_t{tm.tm_year} + 1900;
    f.month = tm.tm_mon + 1;
    f.day = tm.tm_mday;
    f.hour = tm.tm_hour;
    f.minute = tm.tm_min;
    f.second = tm.tm_sec;
    // tm counts Sunday as 0; these fields run 1 to 7 with Sunday as 7.
    f.weekday = tm.tm_wday == 0 ? 7 : tm.tm_wday;
    f.yearday = tm.tm_yday + 1;
  } else {
    // Beyond what the platform's calendar can break down.
    f.year = 1970;
    f.month = 1;
    f.day = 1;
    f.hour = 0;
    f.minute = 0;
    f.second = 0;
    // 1970-01-01 was a Thursday, weekday 4.
    f.weekday = 4;
    f.yearday = 1;
  }
  return f;
}

LocalTimeLookup FixedZoneInfo::TimeLocal(int64_t year, int32_t month, int32_t day, int32_t hour,
                                         int32_t minute, int32_t second) const {
  // Each field is floored into range and its carry goes to the next larger field. For example,
  // 23:59:60 gives second 0 and carries a minute, then minute 0 and carries an hour, then hour 0
  // and one extra day.
  int128 sec, min, hr, mon0;
  const int128 carry_min = FloorDiv(second, 60, &sec);
  const int128 carry_hour = FloorDiv(int128{minute} + carry_min, 60, &min);
  const int128 carry_day = FloorDiv(int128{hour} + carry_hour, 24, &hr);
  const int128 carry_year = FloorDiv(int128{month} - 1, 12, &mon0);
  // A day outside its month alone is not a normalisation: it is how dates are counted on.
  const bool normalized = carry_min != 0 || carry_hour != 0 || carry_day != 0 || carry_year != 0;
  // Days count from the first of the normalised month, then the day and carried days are added, so
  // day 0 or day 32 simply crosses the month boundary.
  const int128 days = DaysFromCivil(int128{year} + carry_year, static_cast<int>(mon0) + 1, 1) +
                      (int128{day} - 1) + carry_day;
  // Subtracting the offset turns local seconds into UTC: at offset 19800, local midnight of
  // 1970-01-01 is -19800.
  const int128 seconds = ((days * 24 + hr) * 60 + min) * 60 + sec - offset_;
  const KRVx_Time t = TimeFromSeconds(seconds);
  // A fixed zone has no gaps or repeats, so all three candidate times are the same and the lookup
  // is unique.
  return LocalTimeLookup{t, t, t, LocalTimeLookup::kUnique, normalized};
}

bool FixedOffsetFromName(const std::string& name, int32_t* offset) {
  if (name == "UTC") {
    *offset = 0;
    return true;
  }
  static constexpr char kPrefix[] = "Fixed/UTC";
  // Length 18 is exactly the prefix plus sign plus "hh:mm:ss", which also keeps every
  // ReadTwoDigits call inside the string.
  if (name.size() != 18 || name.compare(0, 9, kPrefix) != 0) return false;
  const char sign = name[9];
  if ((sign != '+' && sign != '-') || name[12] != ':' || name[15] != ':') return false;
  int hours, minutes, seconds;
  if (!ReadTwoDigits(name, 10, &hours) || !ReadTwoDigits(name, 13, &minutes) ||
      !ReadTwoDigits(name, 16, &seconds)) {
    return false;
  }
  const int total = (hours * 60 + minutes) * 60 + seconds;
  // At most one day is accepted: 24:00:00 passes, 24:00:01 fails.
  if (total > 86400) return false;
  *offset = sign == '-' ? -total : total;
  return true;
}

std::string FixedOffsetToName(int32_t offset) {
  if (offset == 0) return "UTC";
  const char sign = offset < 0 ? '-' : '+';
  // Widened before negating, so the most negative int32 offset cannot overflow.
  int64_t magnitude = offset < 0 ? -int64_t{offset} : int64_t{offset};
  const int64_t seconds = magnitude % 60;
  magnitude /= 60;
  const int64_t minutes = magnitude % 60;
  // The hour is not limited to two digits: 360000 gives "Fixed/UTC+100:00:00".
  const int64_t hours = magnitude / 60;
  return KRVx_StringPrintf("%sUTC%c%02lld:%02lld:%02lld", "Fixed/", sign,
                           static_cast<long long>(hours), static_cast<long long>(minutes),
                           static_cast<long long>(seconds));
}

std::string FixedOffsetToAbbr(int32_t offset) {
  std::string abbr = FixedOffsetToName(offset);
  static constexpr char kPrefix[] = "Fixed/";
  if (abbr.compare(0, 6, kPrefix) == 0) {
    abbr.erase(0, 6);
    // Only the twelve-character form is shortened; a three-digit hour is left as it is.
    if (abbr.size() == 12) {  // UTC+hh:mm:ss
      abbr.erase(9, 1);       // UTC+hh:mmss
      abbr.erase(6, 1);       // UTC+hhmmss
      // Zero seconds, then zero minutes, are dropped, and a leading hour zero only when both went.
      // So 3600 gives "UTC+1", 19800 gives "UTC+0530" and 45 gives "UTC+000045".
      if (abbr.compare(8, 2, "00") == 0) {
        abbr.erase(8, 2);
        if (abbr.compare(6, 2, "00") == 0) {
          abbr.erase(6, 2);
          if (abbr[4] == '0') abbr.erase(4, 1);
        }
      }
    }
  }
  return abbr;
}

}  // namespace KRVx_internal
}  // namespace base
