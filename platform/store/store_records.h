#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/date.h"
#include "platform/foundation/value.h"

namespace platform {

// The metadata records of a cache store. Their bytes are not part of them: a connection reads
// and writes those apart (StoreConnection::tileData and friends), so that a cache can hold every
// record of its type in memory without holding any bytes. id is the store's key of the record,
// given by the insert calls.

// One cached tile.
struct CachedTileRecord {
  int64_t id = 0;
  int32_t type = 0;  // tile flags of the owning cache
  int32_t zoom = 0;
  int32_t xCoord = 0;
  int32_t yCoord = 0;
  Date touched;                // last use, wall clock
  int64_t validationTime = 0;  // milliseconds since 1970
  int32_t perTileEpoch = -1;   // -1: the record holds no bytes
  int32_t serverPerTileEpoch = -1;
  std::optional<int64_t> size;  // empty when the record holds no bytes

  bool operator==(const CachedTileRecord&) const = default;
};

// One named property of one tile cache. The value is a Boolean, an integer, a double or a text;
// the store keeps it in a column of its own type and restores nothing else.
struct CachePropertyRecord {
  int64_t id = 0;
  int32_t type = 0;
  std::string name;
  Value value;

  bool operator==(const CachePropertyRecord&) const = default;
};

// One named object of one object cache.
struct CachedObjectRecord {
  int64_t id = 0;
  int32_t type = 0;
  std::string name;
  int32_t version = 0;
  Date updatedDate;

  bool operator==(const CachedObjectRecord&) const = default;
};

}  // namespace platform
