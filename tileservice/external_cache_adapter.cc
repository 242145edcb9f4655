/*
 * Adapts the application's cache to the offline tile data cache interface. Checks and loads
 * translate the caller's coordinates into fresh external coordinates, and translate the answers
 * back, so the completions of those two calls run on the application's callback queue. Deletions
 * and start-up touch nothing: they only complete through the adapter's own work queue, whose group
 * waitForQueueWithTimeout waits on. Setting the callback queue sets it on both, so both kinds of
 * answer arrive on the same queue.
 */
#include "tileservice/external_cache_adapter.h"

#include <exception>
#include <unordered_map>

#include "platform/foundation/dispatch_queue.h"
#include "proto/messages/paint_parameters.pb.h"
#include "tiles/tile_type_expirations.h"

// An empty label gives the queue no work queue of its own, so it can only deliver; the callback
// queue starts as the main queue.
KRVExternalCacheAdapter::KRVExternalCacheAdapter(std::shared_ptr<KRVExternalCache> externalCache)
    : externalCache_(std::move(externalCache)), queue_("", platform::DispatchQueue::main()) {}

void KRVExternalCacheAdapter::runWhenStarted(KRVTileDataCacheCompletion block) {
  // The application's cache needs no start.
  queue_.deliver(std::move(block));
}

void KRVExternalCacheAdapter::checkTileCoordsSet(const KRVTileCoordsSet& coordsSet,
                                                 KRVTileDataCacheCheckPredicate predicate,
                                                 KRVTileDataCacheCheckCompletion completion) {
  // The application hands back the objects it was given; they lead back to the caller's.
  using Map = std::unordered_map<KRVExternalCacheTileCoordsPtr, KRVTileCoordsPtr>;
  // Shared by both wrappers, so it lives until the application drops its callbacks; it holds each
  // external object and so keeps identity look-ups valid.
  auto map = std::make_shared<Map>();
  KRVExternalCacheTileCoordsSet external;
  for (const KRVTileCoordsPtr& coords : coordsSet) {
    // A null entry is neither sent nor able to come back as missing.
    if (!coords) continue;
    // A new object for each entry: caller coordinates that differ only in request parameters
    // become separate external objects with equal zoom, x and y.
    auto translated = std::make_shared<const KRVExternalCacheTileCoords>(*coords);
    external.insert(translated);
    map->emplace(translated, coords);
  }
  auto wrappedPredicate = [map, predicate](const KRVExternalCacheTileCoordsPtr& coords) {
    auto found = map->find(coords);
    // Objects the adapter never handed out, and calls without a predicate, count as passed.
    if (found == map->end() || !predicate) return true;
    // The application cache knows no epoch or time, so the predicate gets -1 for both.
    return predicate(found->second, -1, -1);
  };
  auto wrappedCompletion = [map, completion](
                               bool allPassed,
                               const std::optional<KRVExternalCacheTileCoordsSet>& missing) {
    if (!completion) return;
    // No missing set stays no missing set; it is not turned into an empty one.
    if (!missing) return completion(allPassed, std::nullopt);
    KRVTileCoordsSet translated;
    for (const KRVExternalCacheTileCoordsPtr& coords : *missing) {
      // Objects not in the map, such as ones the application made up, are dropped.
      if (auto found = map->find(coords); found != map->end()) translated.insert(found->second);
    }
    // When every missing object was dropped, the completion still gets an empty set rather than
    // nullopt.
    completion(allPassed, translated);
  };
  // These callbacks are not in the adapter's group, so waitForQueueWithTimeout does not wait for
  // them.
  externalCache_->checkTileCoordsSet(external, wrappedPredicate, wrappedCompletion);
}

void KRVExternalCacheAdapter::loadTileForTileCoords(const KRVTileCoordsPtr& coords, int32_t,
                                                    KRVTileDataCacheLoadCompletion completion) {
  // Null coordinates get no answer: the completion is never called.
  if (!coords) return;
  externalCache_->loadTileForTileCoords(
      std::make_shared<const KRVExternalCacheTileCoords>(*coords),
      [completion](bool found, const std::optional<platform::Data>& data) {
        if (!completion) return;
        // Found doubles as the store-data flag; a found tile gets INT64_MAX / 2 as its time, a
        // missing one the invalid time. The data version is ignored.
        completion(found, data, found, -1, -1,
                   found ? kExternalTileValidationTime : kKRVTimingClock_InvalidTime);
      });
}

void KRVExternalCacheAdapter::deleteTileWithCoords(const KRVTileCoordsPtr&,
                                                   KRVTileDataCacheBoolCompletion completion) {
  // Answered through the adapter's queue, so the answer is in its group and arrives on its
  // callback queue.
  if (completion) queue_.deliver([completion] { completion(false); });
}

void KRVExternalCacheAdapter::deleteTileCoordsSet(const KRVTileCoordsSet&,
                                                  KRVTileDataCacheBoolCompletion completion) {
  if (completion) queue_.deliver([completion] { completion(false); });
}

void KRVExternalCacheAdapter::deleteTileDataCacheWithCompletionHandler(
    KRVTileDataCacheCompletion completion) {
  // deliver ignores an empty block, so an empty completion does nothing.
  queue_.deliver(std::move(completion));
}

bool KRVExternalCacheAdapter::waitForQueueWithTimeout(double seconds) {
  return queue_.waitForQueueWithTimeout(seconds);
}

void KRVExternalCacheAdapter::setCallbackQueue(std::shared_ptr<platform::DispatchQueue> queue) {
  // The adapter's deliveries and the application's answers then both go to this queue.
  queue_.setCallbackQueue(queue);
  externalCache_->setCallbackQueue(std::move(queue));
}

std::shared_ptr<platform::DispatchQueue> KRVExternalCacheAdapter::callbackQueue() const {
  return queue_.callbackQueue();
}

std::shared_ptr<platform::Image> KRVExternalCacheAdapter::imageForStringURL(const std::string& url,
                                                                            bool isImageLayer) {
  return externalCache_->imageForStringURL(url, isImageLayer);
}

std::shared_ptr<KRVx_TVBEpochResources> KRVExternalCacheAdapter::epochResourcesForEpoch(
    int32_t epoch) {
  std::optional<platform::Data> bytes = externalCache_->epochResourcesForEpoch(epoch);
  // No bytes means no message; parsing is not tried.
  if (!bytes) return nullptr;
  try {
    // Bytes that do not parse count as no answer.
    return KRVx_TVBEpochResources::parseFromData(*bytes);
  } catch (const std::exception&) {
    // Only std::exception is caught here; anything else propagates to the caller.
    return nullptr;
  }
}

std::optional<platform::Data> KRVExternalCacheAdapter::styleTableForURLString(
    const std::string& url) {
  return externalCache_->styleTableForURLString(url);
}
