#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/krv_lru_cache.h"
#include "platform/foundation/notification_center.h"
#include "tiles/tile.h"
#include "tileservice/cacheable_tile_data.h"

// The decoded tiles a tile service keeps in memory: a bounded LRU of tiles by coordinates with
// client reservations, plus the coordinates the server reported as having no tile, answered with
// the not-found marker until removeAllObjects. Every call takes the cache's lock, so any thread
// may call it; the update predicate runs under that lock and must not call back into the cache.
class KRVTileMemCache {
 public:
  // (existing, new) → whether the new tile may replace the existing one.
  using UpdatePredicate = std::function<bool(const std::shared_ptr<KRVTile>& existing,
                                             const std::shared_ptr<KRVTile>& incoming)>;

  // A capacity of 0 keeps no tiles at all (only not-found marks). With the flag set, memory
  // warnings drop every unreserved tile.
  KRVTileMemCache(uint64_t maxCount, bool removeUnreservedOnMemoryWarnings,
                  std::shared_ptr<KRVTile> notFoundMarker, UpdatePredicate updatePredicate);
  ~KRVTileMemCache();
  KRVTileMemCache(const KRVTileMemCache&) = delete;
  KRVTileMemCache& operator=(const KRVTileMemCache&) = delete;

  // Stores the tile, unless the predicate keeps the existing one (which still counts as used).
  void setObject(std::shared_ptr<KRVTile> object, const KRVTileCoordsPtr& key);
  // The marker for a key marked not found; else the tile (made the most recent), or null.
  std::shared_ptr<KRVTile> objectForKey(const KRVTileCoordsPtr& key);
  // The removed tile or null; not-found marks stay.
  std::shared_ptr<KRVTile> removeObjectForKey(const KRVTileCoordsPtr& key);
  void markKeyAsNotFound(const KRVTileCoordsPtr& key);
  // Drops every tile, every reservation and every not-found mark.
  void removeAllObjects();
  // Drops the unreserved tiles; reservations and not-found marks stay.
  void removeAllUnreservedObjects();
  // Replaces or drops a client's reserved keys; the LRU then trims itself to its capacity.
  void reserveSet(const KRVTileCoordsSet& keys, const void* client);
  void cancelReservationForClient(const void* client);

  size_t count() const;
  // "KRVTileMemCache 0x…: lru: <count>, notFound: <count>"
  std::string description() const;

 private:
  // Coordinates compared by value, for the LRU's map.
  struct Key {
    KRVTileCoordsPtr coords;
    bool operator==(const Key& other) const { return KRVTileCoordsEqual()(coords, other.coords); }
  };
  struct KeyHash {
    size_t operator()(const Key& key) const { return KRVTileCoordsHash()(key.coords); }
  };
  using LRU = KRVLRUCache<Key, KRVTile, KeyHash>;

  mutable std::mutex mutex_;
  std::shared_ptr<LRU> lru_;  // null for a capacity of 0
  std::optional<KRVTileCoordsSet> notFound_;
  const std::shared_ptr<KRVTile> notFoundMarker_;
  const UpdatePredicate updatePredicate_;
  platform::NotificationObserverToken memoryWarningObserver_ = 0;
};
