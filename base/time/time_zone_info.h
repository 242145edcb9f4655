#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/time/time_zone.h"

namespace base {
namespace KRVx_internal {

// What a loaded zone knows. Immutable after loading, so it is read without locks.
class TimeZoneInfo {
 public:
  virtual ~TimeZoneInfo();
  virtual std::string Description() const = 0;
  virtual KRVx_Time PrevTransition(KRVx_Time t) const = 0;
  virtual KRVx_Time NextTransition(KRVx_Time t) const = 0;
  virtual LocalTimeFields LocalTime(KRVx_Time t) const = 0;
  virtual LocalTimeLookup TimeLocal(int64_t year, int32_t month, int32_t day, int32_t hour,
                                    int32_t minute, int32_t second) const = 0;

  // The information of UTC or of a fixed-offset name; null (after a line on standard error) for
  // anything else.
  static std::unique_ptr<TimeZoneInfo> Load(const std::string& name);
};

class FixedZoneInfo : public TimeZoneInfo {
 public:
  explicit FixedZoneInfo(int32_t offset);

  std::string Description() const override { return abbr_; }
  KRVx_Time PrevTransition(KRVx_Time) const override { return KRVx_InfinitePast(); }
  KRVx_Time NextTransition(KRVx_Time) const override { return KRVx_InfiniteFuture(); }
  LocalTimeFields LocalTime(KRVx_Time t) const override;
  LocalTimeLookup TimeLocal(int64_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                            int32_t second) const override;

  int32_t offset() const { return offset_; }

 private:
  int32_t offset_;  // seconds east of UTC
  std::string abbr_;
};

// "UTC" gives 0; otherwise exactly "Fixed/UTC" + sign + "hh:mm:ss", at most 24 hours.
bool FixedOffsetFromName(const std::string& name, int32_t* offset);
// 0 gives "UTC"; otherwise "Fixed/UTC+hh:mm:ss".
std::string FixedOffsetToName(int32_t offset);
// "UTC+1", "UTC-5", "UTC+0530", "UTC+000045", "UTC".
std::string FixedOffsetToAbbr(int32_t offset);

}  // namespace KRVx_internal
}  // namespace base

namespace base {
namespace KRVx_internal {

// A loaded zone: its name and information. Lives for the rest of the process.
class TimeZoneImpl {
 public:
  explicit TimeZoneImpl(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  const TimeZoneInfo* info() const { return info_.get(); }
  // Loads the information once; answers whether the name named a zone.
  bool LoadTimeZoneInfo();

  // The implementation behind a zone; UTC's for the null zone.
  static const TimeZoneImpl* Get(KRVx_TimeZone tz);
  static bool IsUTC(KRVx_TimeZone tz);
  static const TimeZoneImpl* UTCImpl();

 private:
  std::string name_;
  std::unique_ptr<TimeZoneInfo> info_;
};

}  // namespace KRVx_internal
}  // namespace base
