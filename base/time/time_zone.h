#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "base/time/time.h"

// Time zones and civil time. Only UTC and fixed offsets from it can be loaded: "UTC",
// "Fixed/UTC+hh:mm:ss" or "Fixed/UTC-hh:mm:ss", and "localtime", which follows TZ. Zones are
// loaded once by name into a process-wide registry and shared from then on.

namespace base {

// The broken-down form of a time in a zone.
struct LocalTimeFields {
  int64_t year;
  int32_t month;            // 1-12
  int32_t day;              // 1-31
  int32_t hour;             // 0-23
  int32_t minute;           // 0-59
  int32_t second;           // 0-59
  KRVx_Duration subsecond;  // [0, 1 s); the infinities for the infinite future and past
  int32_t weekday;          // 1 = Monday … 7 = Sunday
  int32_t yearday;          // 1-366
  int32_t offset;           // seconds east of UTC
  bool is_dst;
  const char* zone_abbr;  // lives as long as the zone
};

// The result of converting a civil time in a zone.
struct LocalTimeLookup {
  static constexpr int32_t kUnique = 0;
  KRVx_Time pre;    // before a transition
  KRVx_Time trans;  // at it
  KRVx_Time post;   // after it
  int32_t kind;
  bool normalized;  // the fields were out of range and carried
};

namespace KRVx_internal {
class TimeZoneImpl;
}  // namespace KRVx_internal

class KRVx_TimeZone {
 public:
  // UTC.
  constexpr KRVx_TimeZone() = default;
  explicit constexpr KRVx_TimeZone(const KRVx_internal::TimeZoneImpl* impl) : impl_(impl) {}

  std::string Name() const;
  const KRVx_internal::TimeZoneImpl* impl() const { return impl_; }

  friend bool operator==(KRVx_TimeZone a, KRVx_TimeZone b);

 private:
  const KRVx_internal::TimeZoneImpl* impl_ = nullptr;
};

// True when the name named a real zone; otherwise *tz is UTC and a line goes to standard error
// the first time the name is tried.
bool KRVx_LoadTimeZone(const std::string& name, KRVx_TimeZone* tz);
// The zone of the offset, or UTC when the offset cannot be named (beyond 24 hours).
KRVx_TimeZone KRVx_FixedTimeZone(int seconds);
KRVx_TimeZone KRVx_UTCTimeZone();

struct tm KRVx_ToTM(KRVx_Time t, KRVx_TimeZone tz);
KRVx_Time KRVx_FromTM(const struct tm& tm, KRVx_TimeZone tz);
LocalTimeLookup KRVx_ConvertDateTime(int64_t year, int32_t month, int32_t day, int32_t hour,
                                     int32_t minute, int32_t second, KRVx_TimeZone tz);
KRVx_Time KRVx_FromDateTime(int64_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                            int32_t second, KRVx_TimeZone tz);

namespace KRVx_internal {

// Seconds since the epoch of a UTC civil time; out-of-range fields carry. Saturates at the
// 64-bit limits.
int64_t ConvertUTC(int64_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                   int32_t second);

// Empties the registry so that names load again; the zones themselves stay valid.
void ClearTimeZoneMapTestOnly();

}  // namespace KRVx_internal
}  // namespace base
