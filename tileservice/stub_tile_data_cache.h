/*
 * Declares the stub data cache. Loads, checks, stores, updates, deletions and properties are
 * defined out of line and answer through queue_. Touching, expiration and reservation calls are
 * inline no-ops that keep no state. The private DeliverFailure gives the store, update and delete
 * paths a single failure route.
 */
#pragma once

#include <string>

#include "tileservice/cache_property_map.h"
#include "tileservice/cache_work_queue.h"
#include "tileservice/tile_data_cache.h"

// The tile data cache of a tile service without a disk or offline cache: it stores nothing,
// answers every load as missing and every store, update and deletion as failed, and keeps
// properties in memory only. Completions arrive asynchronously on its callback queue.
class KRVStubTileDataCache : public KRVTileDataCache {
 public:
  KRVStubTileDataCache();

  void runWhenStarted(KRVTileDataCacheCompletion block) override;
  void checkTileCoordsSet(const KRVTileCoordsSet& coordsSet,
                          KRVTileDataCacheCheckPredicate predicate,
                          KRVTileDataCacheCheckCompletion completion) override;
  void loadTileForTileCoords(const KRVTileCoordsPtr& coords, int32_t dataVersion,
                             KRVTileDataCacheLoadCompletion completion) override;
  void storeCacheableTileDatas(
      const std::vector<std::shared_ptr<const KRVCacheableTileData>>& datas,
      KRVTileDataCacheBoolCompletion completion) override;
  void updateTileCoords(const KRVTileCoordsPtr& coords, int64_t validationTime,
                        KRVTileDataCacheBoolCompletion completion) override;
  // Touching and expiration settings are ignored because no tile is ever held.
  void touchTileForTileCoords(const KRVTileCoordsPtr&) override {}
  void setExpirationPeriodMS(int64_t) override {}
  void setReservationsAreInitialized() override {}
  // Reservations are accepted and kept nowhere, so cancelling them for a client has nothing to
  // undo.
  void reserveTileCoordsSet(const KRVTileCoordsSet&, const void*) override {}
  void cancelReservationForClient(const void*) override {}
  void deleteTileWithCoords(const KRVTileCoordsPtr& coords,
                            KRVTileDataCacheBoolCompletion completion) override;
  void deleteTileCoordsSet(const KRVTileCoordsSet& coordsSet,
                           KRVTileDataCacheBoolCompletion completion) override;
  void deleteTileDataCacheWithCompletionHandler(KRVTileDataCacheCompletion completion) override;
  std::optional<platform::Value> propertyForKey(const std::string& key) override;
  void setProperty(const std::optional<platform::Value>& value, const std::string& key) override;
  bool waitForQueueWithTimeout(double seconds) override;
  void setCallbackQueue(std::shared_ptr<platform::DispatchQueue> queue) override;
  std::shared_ptr<platform::DispatchQueue> callbackQueue() const override;

 private:
  // Skips null completions and otherwise posts false through queue_.
  void DeliverFailure(const KRVTileDataCacheBoolCompletion& completion);

  // The only path completions take. Its callback queue is what setCallbackQueue writes and
  // callbackQueue reads.
  KRVCacheWorkQueue queue_;
  // Holds the properties in memory, so they are lost with the object.
  KRVCachePropertyMap properties_{false};
};
