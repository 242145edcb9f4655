#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

// The in-memory properties of a tile data cache, read and written on callers' threads. A cache
// that loads stored properties at start-up tracks the keys written before that, so the load
// cannot bring back older values over them.
class KRVCachePropertyMap {
 public:
  using Writes = std::map<std::string, std::optional<platform::Value>>;

  explicit KRVCachePropertyMap(bool tracksWritesBeforeLoad) : tracking_(tracksWritesBeforeLoad) {}

  std::optional<platform::Value> valueForKey(const std::string& key) const;
  // nullopt removes the key.
  void setValue(const std::optional<platform::Value>& value, const std::string& key);
  // Replaces the values by the stored ones (nothing when the store could not be read) with the
  // keys written before the load on top; answers those writes, and stops tracking.
  Writes load(const std::optional<std::map<std::string, platform::Value>>& stored);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, platform::Value> values_;
  bool tracking_;
  Writes writesBeforeLoad_;
};
