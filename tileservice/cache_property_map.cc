/*
 * Keeps a cache's properties in one mutex-guarded map. While tracking, each write also records the
 * latest value per key, with nullopt standing for a removal. load puts the stored map in place,
 * replays those writes over it, stops tracking and hands the writes back.
 */
#include "tileservice/cache_property_map.h"

namespace {

void Apply(std::map<std::string, platform::Value>& values, const std::string& key,
           const std::optional<platform::Value>& value) {
  if (value) {
    values[key] = *value;
  } else {
    values.erase(key);
  }
}

}  // namespace

std::optional<platform::Value> KRVCachePropertyMap::valueForKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void KRVCachePropertyMap::setValue(const std::optional<platform::Value>& value,
                                   const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  Apply(values_, key, value);
  if (tracking_) writesBeforeLoad_[key] = value;
}

KRVCachePropertyMap::Writes KRVCachePropertyMap::load(
    const std::optional<std::map<std::string, platform::Value>>& stored) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stored) {
    values_ = *stored;
    // For example, stored {A:1} with a removal of A and a write B=2 before the load ends as {B:2}.
    for (const auto& [key, value] : writesBeforeLoad_) Apply(values_, key, value);
  }
  // When the store could not be read, the written values stand as they are, and tracking still
  // stops.
  tracking_ = false;
  Writes writes = std::move(writesBeforeLoad_);
  // clear gives the moved-from map a known empty state.
  writesBeforeLoad_.clear();
  return writes;
}
