#pragma once

#include <cstdint>
#include <string>

// The POSIX TZ rule text ("EST5EDT,M3.2.0,M11.1.0"). No loader uses it yet; it is kept so a
// rule-based zone can be added without a new parser.

namespace base {
namespace KRVx_internal {

struct PosixTransition {
  enum DateKind : int32_t { J = 0, N = 1, M = 2 };
  // J: Julian day 1-365 never counting 29 February; N: zero-based day 0-365 that does;
  // M: month 1-12, week 1-5 (5 = the last), weekday 0-6 (0 = Sunday).
  int32_t date_kind = M;
  union {
    int16_t day;
    struct {
      int8_t month;
      int8_t week;
      int8_t weekday;
    } mwd;
  } date = {0};
  int32_t time_offset = 7200;  // seconds after midnight local time
};

struct PosixTimeZone {
  std::string std_abbr;
  int32_t std_offset = 0;  // seconds east of UTC
  std::string dst_abbr;
  int32_t dst_offset = 0;
  PosixTransition dst_start;
  PosixTransition dst_end;
};

// False for any text that is not a complete rule; *res is then unspecified.
bool ParsePosixSpec(const std::string& spec, PosixTimeZone* res);

}  // namespace KRVx_internal
}  // namespace base
