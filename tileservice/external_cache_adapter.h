#pragma once

#include <memory>

#include "tileservice/cache_work_queue.h"
#include "tileservice/external_cache.h"
#include "tileservice/tile_data_cache.h"

class KRVx_TVBEpochResources;

// Speaks the system's loader protocols over the application's cache: the offline tile data
// cache of the tile services, the images of the server resources, the epoch resources and style
// tables of the style table service. It translates coordinates and answers, and never stores or
// deletes anything in the application's cache.
//
// One adapter serves every tile service, and each sets its completion queue on it: the queue set
// last carries every check and load.
class KRVExternalCacheAdapter : public KRVOfflineTileDataCache {
 public:
  // A tile from the application's cache never needs validation: half the far future.
  static constexpr int64_t kExternalTileValidationTime = INT64_MAX / 2;

  // Callback queue: the main queue until set.
  explicit KRVExternalCacheAdapter(std::shared_ptr<KRVExternalCache> externalCache);

  void runWhenStarted(KRVTileDataCacheCompletion block) override;
  // The predicate sees (coords, -1, -1); the completion runs wherever the application's cache
  // calls its own.
  void checkTileCoordsSet(const KRVTileCoordsSet& coordsSet,
                          KRVTileDataCacheCheckPredicate predicate,
                          KRVTileDataCacheCheckCompletion completion) override;
  void loadTileForTileCoords(const KRVTileCoordsPtr& coords, int32_t dataVersion,
                             KRVTileDataCacheLoadCompletion completion) override;
  // Deletions delete nothing: they answer false (or just complete).
  void deleteTileWithCoords(const KRVTileCoordsPtr& coords,
                            KRVTileDataCacheBoolCompletion completion) override;
  void deleteTileCoordsSet(const KRVTileCoordsSet& coordsSet,
                           KRVTileDataCacheBoolCompletion completion) override;
  void deleteTileDataCacheWithCompletionHandler(KRVTileDataCacheCompletion completion) override;
  // Waits for the adapter's own deliveries; the application cache's completions are not in it.
  bool waitForQueueWithTimeout(double seconds) override;
  // Also sets the application cache's callback queue.
  void setCallbackQueue(std::shared_ptr<platform::DispatchQueue> queue) override;
  std::shared_ptr<platform::DispatchQueue> callbackQueue() const override;

  std::shared_ptr<platform::Image> imageForStringURL(const std::string& url, bool isImageLayer);
  // The parsed message; null when the cache has none or its bytes do not parse.
  std::shared_ptr<KRVx_TVBEpochResources> epochResourcesForEpoch(int32_t epoch);
  std::optional<platform::Data> styleTableForURLString(const std::string& url);

  const std::shared_ptr<KRVExternalCache>& externalCache() const { return externalCache_; }

 private:
  const std::shared_ptr<KRVExternalCache> externalCache_;
  KRVCacheWorkQueue queue_;
};
