/*
 * Parses a POSIX TZ rule into a PosixTimeZone. Each helper takes the current position and returns
 * the position after what it consumed, or null on failure. ParseOffset and ParseDateTime pass a
 * null input straight through, so ParsePosixSpec can chain them and test once. The order is the
 * standard abbreviation and offset, then optionally the DST abbreviation, its offset and two
 * transitions, and the whole text must be consumed.
 */
#include "base/time/posix_time_zone.h"

#include <cstring>

namespace base {
namespace KRVx_internal {

namespace {

// A run of digits that fits in 32 bits and lies in [min, max]; null on failure.
const char* ParseInt(const char* p, int min, int max, int* vp) {
  int value = 0;
  const char* start = p;
  while (*p >= '0' && *p <= '9') {
    const int digit = *p - '0';
    // This rejects a digit before value × 10 + digit could pass INT32_MAX, so a long run such as
    // eleven nines fails instead of wrapping.
    if (value > (INT32_MAX - digit) / 10) return nullptr;
    value = value * 10 + digit;
    ++p;
  }
  // An empty run fails, so a required number cannot be skipped.
  if (p == start || value < min || value > max) return nullptr;
  *vp = value;
  return p;
}

// [+|-]hh[:mm[:ss]], hours in [min_hour, max_hour]. With sign -1 the text counts west.
const char* ParseOffset(const char* p, int min_hour, int max_hour, int sign, int32_t* offset) {
  if (p == nullptr) return nullptr;
  if (*p == '+' || *p == '-') {
    // A leading minus flips the caller's sign. With sign -1, "5" gives -18000 and "-3:30" gives
    // +12600 seconds east.
    if (*p == '-') sign = -sign;
    ++p;
  }
  int hours = 0, minutes = 0, seconds = 0;
  p = ParseInt(p, min_hour, max_hour, &hours);
  if (p == nullptr) return nullptr;
  if (*p == ':') {
    p = ParseInt(p + 1, 0, 59, &minutes);
    if (p == nullptr) return nullptr;
    if (*p == ':') {
      p = ParseInt(p + 1, 0, 59, &seconds);
      if (p == nullptr) return nullptr;
    }
  }
  *offset = sign * ((hours * 60 + minutes) * 60 + seconds);
  return p;
}

const char* ParseAbbr(const char* p, std::string* abbr) {
  const char* op = p;
  // The quoted form takes anything up to '>', digits and signs included; a missing '>' fails.
  if (*p == '<') {
    while (*++p != '>') {
      if (*p == '\0') return nullptr;
    }
    abbr->assign(op + 1, static_cast<size_t>(p - op) - 1);
    return p + 1;
  }
  while (*p != '\0') {
    if (strchr("-+,", *p) != nullptr || (*p >= '0' && *p <= '9')) break;
    ++p;
  }
  // An unquoted name stops at a digit, sign or comma and needs at least three characters, so "ES5"
  // fails.
  if (p - op < 3) return nullptr;
  abbr->assign(op, static_cast<size_t>(p - op));
  return p;
}

// [,date][/time]
const char* ParseDateTime(const char* p, PosixTransition* res) {
  // Without a comma the date fields are left unchanged, and only the time is set.
  if (p != nullptr && *p == ',') {
    ++p;
    if (*p == 'M') {
      int month = 0, week = 0, weekday = 0;
      if ((p = ParseInt(p + 1, 1, 12, &month)) != nullptr && *p == '.' &&
          (p = ParseInt(p + 1, 1, 5, &week)) != nullptr && *p == '.' &&
          (p = ParseInt(p + 1, 0, 6, &weekday)) != nullptr) {
        res->date_kind = PosixTransition::M;
        res->date.mwd.month = static_cast<int8_t>(month);
        res->date.mwd.week = static_cast<int8_t>(week);
        res->date.mwd.weekday = static_cast<int8_t>(weekday);
      } else {
        return nullptr;
      }
    } else if (*p == 'J') {
      int day = 0;
      if ((p = ParseInt(p + 1, 1, 365, &day)) == nullptr) return nullptr;
      res->date_kind = PosixTransition::J;
      res->date.day = static_cast<int16_t>(day);
    } else {
      int day = 0;
      // A plain number is a zero-based day, 0-365.
      if ((p = ParseInt(p, 0, 365, &day)) == nullptr) return nullptr;
      res->date_kind = PosixTransition::N;
      res->date.day = static_cast<int16_t>(day);
    }
  }
  if (p == nullptr) return nullptr;
  // The time is reset to 02:00 first, so an absent /time gives 7200 seconds.
  res->time_offset = 2 * 60 * 60;  // default 02:00:00
  if (*p == '/') {
    // Transition times may be negative and may reach 167 hours.
    p = ParseOffset(p + 1, -167, 167, 1, &res->time_offset);
  }
  return p;
}

}  // namespace

bool ParsePosixSpec(const std::string& spec, PosixTimeZone* res) {
  const char* p = spec.c_str();
  // Text with a leading ':' is refused.
  if (*p == ':') return false;
  p = ParseAbbr(p, &res->std_abbr);
  p = ParseOffset(p, 0, 24, -1, &res->std_offset);
  if (p == nullptr) return false;
  if (*p == '\0') return true;
  p = ParseAbbr(p, &res->dst_abbr);
  if (p == nullptr) return false;
  // DST defaults to one hour east of standard. An explicit offset overrides it unless the rules
  // begin right after the abbreviation.
  res->dst_offset = res->std_offset + 60 * 60;  // default
  // With no comma here an offset is required, so "EST5EDT" fails, because ParseInt sees no digits.
  if (*p != ',') p = ParseOffset(p, 0, 24, -1, &res->dst_offset);
  p = ParseDateTime(p, &res->dst_start);
  p = ParseDateTime(p, &res->dst_end);
  return p != nullptr && *p == '\0';
}

}  // namespace KRVx_internal
}  // namespace base
