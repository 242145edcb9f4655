/*
 * Implements the tile data cache interface with nothing behind it. Checks and loads report a miss,
 * and store, update and single or set deletions report failure. The start block and the delete-all
 * completion are simply run. Every answer goes through queue_, so it arrives asynchronously on
 * whichever callback queue has been set, and properties live only in properties_.
 */
#include "tileservice/stub_tile_data_cache.h"

#include "platform/foundation/dispatch_queue.h"
#include "tiles/tile_type_expirations.h"

// queue_ is given an empty label and does its work on the global dispatch queue.
KRVStubTileDataCache::KRVStubTileDataCache() : queue_("", platform::DispatchQueue::global()) {}

// A null completion is skipped; any other is handed false through the queue. This is the shared
// failure route for store, update and both deletions.
void KRVStubTileDataCache::DeliverFailure(const KRVTileDataCacheBoolCompletion& completion) {
  if (completion) queue_.deliver([completion] { completion(false); });
}

// With nothing to start, the block is handed straight to the queue.
void KRVStubTileDataCache::runWhenStarted(KRVTileDataCacheCompletion block) {
  queue_.deliver(std::move(block));
}

void KRVStubTileDataCache::checkTileCoordsSet(const KRVTileCoordsSet&,
                                              KRVTileDataCacheCheckPredicate,
                                              KRVTileDataCacheCheckCompletion completion) {
  // The check always reports false with no coordinate set.
  if (completion) queue_.deliver([completion] { completion(false, std::nullopt); });
}

void KRVStubTileDataCache::loadTileForTileCoords(const KRVTileCoordsPtr&, int32_t,
                                                 KRVTileDataCacheLoadCompletion completion) {
  // A null completion is skipped. Otherwise the load reports not found, with -1 in both numeric
  // fields and an invalid timing-clock time.
  if (!completion) return;
  queue_.deliver([completion] {
    completion(false, std::nullopt, false, -1, -1, kKRVTimingClock_InvalidTime);
  });
}

void KRVStubTileDataCache::storeCacheableTileDatas(
    const std::vector<std::shared_ptr<const KRVCacheableTileData>>&,
    KRVTileDataCacheBoolCompletion completion) {
  DeliverFailure(completion);
}

void KRVStubTileDataCache::updateTileCoords(const KRVTileCoordsPtr&, int64_t,
                                            KRVTileDataCacheBoolCompletion completion) {
  DeliverFailure(completion);
}

void KRVStubTileDataCache::deleteTileWithCoords(const KRVTileCoordsPtr&,
                                                KRVTileDataCacheBoolCompletion completion) {
  DeliverFailure(completion);
}

void KRVStubTileDataCache::deleteTileCoordsSet(const KRVTileCoordsSet&,
                                               KRVTileDataCacheBoolCompletion completion) {
  DeliverFailure(completion);
}

void KRVStubTileDataCache::deleteTileDataCacheWithCompletionHandler(
    KRVTileDataCacheCompletion completion) {
  // There is nothing to delete, so the completion is simply delivered.
  queue_.deliver(std::move(completion));
}

std::optional<platform::Value> KRVStubTileDataCache::propertyForKey(const std::string& key) {
  return properties_.valueForKey(key);
}

void KRVStubTileDataCache::setProperty(const std::optional<platform::Value>& value,
                                       const std::string& key) {
  properties_.setValue(value, key);
}

// Whether the wait finishes in time is decided by queue_ alone.
bool KRVStubTileDataCache::waitForQueueWithTimeout(double seconds) {
  return queue_.waitForQueueWithTimeout(seconds);
}

void KRVStubTileDataCache::setCallbackQueue(std::shared_ptr<platform::DispatchQueue> queue) {
  queue_.setCallbackQueue(std::move(queue));
}

std::shared_ptr<platform::DispatchQueue> KRVStubTileDataCache::callbackQueue() const {
  return queue_.callbackQueue();
}
