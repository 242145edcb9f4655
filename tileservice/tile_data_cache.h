#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/value.h"
#include "tileservice/cacheable_tile_data.h"

namespace platform {
class DispatchQueue;
}

// The protocols of the tile data caches: the persistent cache of a tile type, the no-op cache
// of a service without one, and (for the read side) the adapter of the application's cache.
// Every operation returns at once; completions arrive asynchronously on the cache's callback
// queue, inside the dispatch group that waitForQueueWithTimeout waits on.

// (found, bytes, isTileStoreData, perTileEpoch, serverPerTileEpoch, validationTime). A found
// tile may hold no bytes (an empty tile or an announced epoch only).
using KRVTileDataCacheLoadCompletion =
    std::function<void(bool found, const std::optional<platform::Data>& data, bool isTileStoreData,
                       int32_t perTileEpoch, int32_t serverPerTileEpoch, int64_t validationTime)>;
// Called for each cached tile of a check: (coords, perTileEpoch, validationTime) → pass.
using KRVTileDataCacheCheckPredicate = std::function<bool(
    const KRVTileCoordsPtr& coords, int32_t perTileEpoch, int64_t validationTime)>;
// (allPassed, the coordinates without a cached tile; nullopt when none is missing).
using KRVTileDataCacheCheckCompletion =
    std::function<void(bool allPassed, const std::optional<KRVTileCoordsSet>& missing)>;
using KRVTileDataCacheBoolCompletion = std::function<void(bool)>;
using KRVTileDataCacheCompletion = std::function<void()>;

// The read side: what the tile services ask of an offline source.
class KRVOfflineTileDataCache {
 public:
  virtual ~KRVOfflineTileDataCache() = default;

  // Hands the block to the callback queue once everything queued before it has run.
  virtual void runWhenStarted(KRVTileDataCacheCompletion block) = 0;
  virtual void checkTileCoordsSet(const KRVTileCoordsSet& coordsSet,
                                  KRVTileDataCacheCheckPredicate predicate,
                                  KRVTileDataCacheCheckCompletion completion) = 0;
  // dataVersion is not used by the caches of this system.
  virtual void loadTileForTileCoords(const KRVTileCoordsPtr& coords, int32_t dataVersion,
                                     KRVTileDataCacheLoadCompletion completion) = 0;
  virtual void deleteTileWithCoords(const KRVTileCoordsPtr& coords,
                                    KRVTileDataCacheBoolCompletion completion) = 0;
  virtual void deleteTileCoordsSet(const KRVTileCoordsSet& coordsSet,
                                   KRVTileDataCacheBoolCompletion completion) = 0;
  virtual void deleteTileDataCacheWithCompletionHandler(KRVTileDataCacheCompletion completion) = 0;
  // Blocks until the dispatch group is empty or the time-out (seconds, counted in whole
  // milliseconds) has passed; true when it emptied in time.
  virtual bool waitForQueueWithTimeout(double seconds) = 0;
  virtual void setCallbackQueue(std::shared_ptr<platform::DispatchQueue> queue) = 0;
  virtual std::shared_ptr<platform::DispatchQueue> callbackQueue() const = 0;
};

// The whole protocol of a tile data cache.
class KRVTileDataCache : public KRVOfflineTileDataCache {
 public:
  // Optional: a cache that needs a start answers true and later delivers (started); one that
  // does not answers false and never calls the completion.
  virtual bool startWithCompletionHandler(KRVTileDataCacheBoolCompletion completion) {
    (void)completion;
    return false;
  }
  // Optional: deletes every stored tile of the store whose type is not in keptTypes. False
  // when the cache has no such operation (the completion is then never called).
  virtual bool deleteTileDataCachesExceptTypes(const std::set<int32_t>& keptTypes,
                                               KRVTileDataCacheCompletion completion) {
    (void)keptTypes;
    (void)completion;
    return false;
  }

  virtual void storeCacheableTileDatas(
      const std::vector<std::shared_ptr<const KRVCacheableTileData>>& datas,
      KRVTileDataCacheBoolCompletion completion) = 0;
  // One full record, stored as a one-element list.
  void storeTileCoords(const KRVTileCoordsPtr& coords, int64_t validationTime, int32_t perTileEpoch,
                       int32_t serverPerTileEpoch, int32_t dataVersion, platform::Data data,
                       KRVTileDataCacheBoolCompletion completion) {
    storeCacheableTileDatas({KRVCacheableTileData::cacheableDataWithCoords(
                                coords, validationTime, perTileEpoch, serverPerTileEpoch,
                                dataVersion, std::move(data))},
                            std::move(completion));
  }
  virtual void updateTileCoords(const KRVTileCoordsPtr& coords, int64_t validationTime,
                                KRVTileDataCacheBoolCompletion completion) = 0;
  virtual void touchTileForTileCoords(const KRVTileCoordsPtr& coords) = 0;
  // Negative: tiles never expire.
  virtual void setExpirationPeriodMS(int64_t periodMS) = 0;
  virtual void setReservationsAreInitialized() = 0;
  virtual void reserveTileCoordsSet(const KRVTileCoordsSet& coordsSet, const void* client) = 0;
  virtual void cancelReservationForClient(const void* client) = 0;
  // The in-memory property map; nullopt for a missing key.
  virtual std::optional<platform::Value> propertyForKey(const std::string& key) = 0;
  // nullopt removes the key.
  virtual void setProperty(const std::optional<platform::Value>& value, const std::string& key) = 0;
};
