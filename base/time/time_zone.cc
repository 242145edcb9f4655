/*
 * Keeps a process-wide registry from zone names to TimeZoneImpl objects and hands out
 * KRVx_TimeZone handles that hold an impl pointer, where null means UTC. Lookup takes a reader
 * lock for the common hit, then a writer lock to check again and load. A name that fails to load
 * is recorded as the UTC impl, so later lookups return false without loading again. Loaded impls
 * are never freed, so handles stay valid after the map is cleared, and the UTC impl is built once,
 * on first use, outside the map.
 */
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "base/logging.h"
#include "base/synchronization/mutex.h"
#include "base/time/time_zone_info.h"

namespace base {
namespace KRVx_internal {

namespace {

// A zero-filled static lock: usable before any constructor and never torn down at exit.
constinit KRVx_Mutex time_zone_mutex(KRVx_kLinkerInitialized);
// Name → implementation; a name that failed maps to the UTC implementation.
std::map<std::string, TimeZoneImpl*>* time_zone_map = nullptr;
// Every implementation ever made, so that they outlive a test-only clear of the map.
std::vector<TimeZoneImpl*>* all_time_zones = nullptr;

OrvaneOnceType utc_once{KRVx_kOnceInit};
TimeZoneImpl* utc_time_zone = nullptr;

constexpr char kFile[] = "base/time/time_zone.cc";

void InitUTCImpl() {
  auto* utc_impl = new TimeZoneImpl("UTC");
  // A failed UTC load is fatal, since every failed name falls back to this impl.
  KRVx_RAW_CHECK_AT(utc_impl->LoadTimeZoneInfo(), kFile, 42, "UTC should not fail");
  KRVx_RAW_CHECK_AT(utc_time_zone == nullptr, kFile, 43, "UTC should not (yet) exist");
  utc_time_zone = utc_impl;
}

}  // namespace

bool TimeZoneImpl::LoadTimeZoneInfo() {
  // Each impl may be loaded at most once; a second call is fatal.
  KRVx_RAW_CHECK_AT(info_ == nullptr, kFile, 156, "Unexpected LoadTimeZoneInfo() call");
  info_ = TimeZoneInfo::Load(name_);
  return info_ != nullptr;
}

const TimeZoneImpl* TimeZoneImpl::UTCImpl() {
  KRVx_OrvaneOnceInit(&utc_once, &InitUTCImpl);
  return utc_time_zone;
}

const TimeZoneImpl* TimeZoneImpl::Get(KRVx_TimeZone tz) {
  // A default handle has no impl and stands for UTC.
  return tz.impl() != nullptr ? tz.impl() : UTCImpl();
}

bool TimeZoneImpl::IsUTC(KRVx_TimeZone tz) {
  // A name that failed to load also maps to the UTC impl, so its handle counts as UTC here.
  return tz.impl() == nullptr || tz.impl() == UTCImpl();
}

void ClearTimeZoneMapTestOnly() {
  WriterMutexLock lock(&time_zone_mutex);
  if (time_zone_map != nullptr) time_zone_map->clear();
}

}  // namespace KRVx_internal

using KRVx_internal::TimeZoneImpl;

std::string KRVx_TimeZone::Name() const { return TimeZoneImpl::Get(*this)->name(); }

bool operator==(KRVx_TimeZone a, KRVx_TimeZone b) {
  // Comparing resolved impls makes a default handle equal to one loaded as "UTC".
  return TimeZoneImpl::Get(a) == TimeZoneImpl::Get(b);
}

KRVx_TimeZone KRVx_UTCTimeZone() { return KRVx_TimeZone(); }

bool KRVx_LoadTimeZone(const std::string& name, KRVx_TimeZone* tz) {
  if (name == "localtime") {
    // For "localtime", TZ chooses the zone. A leading ':' is dropped and an empty value means UTC.
    // A TZ of "localtime" itself, or an unset TZ, falls through to load the name directly instead
    // of recursing.
    if (const char* value = getenv("TZ"); value != nullptr) {
      if (*value == ':') ++value;
      if (*value == '\0') return KRVx_LoadTimeZone("UTC", tz);
      if (strcmp(value, "localtime") != 0) return KRVx_LoadTimeZone(value, tz);
    }
  }
  const TimeZoneImpl* const utc = TimeZoneImpl::UTCImpl();
  if (name == "UTC") {
    *tz = KRVx_TimeZone(utc);
    return true;
  }
  {
    ReaderMutexLock lock(&KRVx_internal::time_zone_mutex);
    if (KRVx_internal::time_zone_map != nullptr) {
      auto it = KRVx_internal::time_zone_map->find(name);
      if (it != KRVx_internal::time_zone_map->end()) {
        *tz = KRVx_TimeZone(it->second);
        // A cached failure maps to UTC and reports false.
        return it->second != utc;
      }
    }
  }
  // The reader lock was released, so another thread may have loaded the name by now; check again
  // under the writer lock.
  WriterMutexLock lock(&KRVx_internal::time_zone_mutex);
  auto*& map = KRVx_internal::time_zone_map;
  if (map == nullptr) map = new std::map<std::string, TimeZoneImpl*>();
  auto it = map->find(name);
  if (it != map->end()) {  // loaded by another thread meanwhile
    *tz = KRVx_TimeZone(it->second);
    return it->second != utc;
  }
  auto* impl = new TimeZoneImpl(name);
  if (!impl->LoadTimeZoneInfo()) {
    // The failed impl is freed and the name is cached as UTC.
    delete impl;
    (*map)[name] = const_cast<TimeZoneImpl*>(utc);
    *tz = KRVx_TimeZone(utc);
    return false;
  }
  auto*& all = KRVx_internal::all_time_zones;
  if (all == nullptr) all = new std::vector<TimeZoneImpl*>();
  // Recording the impl here as well lets it outlive a clear of the map.
  all->push_back(impl);
  (*map)[name] = impl;
  *tz = KRVx_TimeZone(impl);
  return true;
}

KRVx_TimeZone KRVx_FixedTimeZone(int seconds) {
  KRVx_TimeZone tz;
  // The success flag is ignored, because on failure tz is already UTC.
  KRVx_LoadTimeZone(KRVx_internal::FixedOffsetToName(seconds), &tz);
  return tz;
}

}  // namespace base
