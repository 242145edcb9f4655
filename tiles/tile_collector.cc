/*
 * Collects a tile service's answers for a fixed list of coordinates and passes the tiles received
 * to one completion handler once each coordinate has had a final answer. Starting moves the list
 * into a set of outstanding coordinates and stores the handler and a self reference. Each callback
 * removes its coordinate, and the one that empties the set takes the handler, clears the state and
 * calls it. Cancelling clears the same state, so any later callback is ignored.
 */
#include "tiles/tile_collector.h"

KRVTileCollector::KRVTileCollector(std::shared_ptr<KRVTileService> tileService,
                                   std::vector<Coords> tileCoordsList,
                                   bool shouldWaitForRefreshingTiles, bool shouldHoldTiles)
    : tileService_(std::move(tileService)),
      coordsList_(std::move(tileCoordsList)),
      shouldWaitForRefreshingTiles_(shouldWaitForRefreshingTiles),
      shouldHoldTiles_(shouldHoldTiles) {}

void KRVTileCollector::startWithCompletionHandler(CompletionHandler completionHandler) {
  std::vector<Coords> toRequest;
  std::shared_ptr<KRVTileService> service;
  {
    // A unique_lock, so the empty case can release it before calling the handler, which may then
    // call back into this collector.
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    if (coordsList_.empty()) {
      // No callback would ever arrive to finish an empty collection, so it finishes now.
      clearInternalState();
      lock.unlock();
      if (completionHandler) completionHandler(TileMap{});
      return;
    }
    completionHandler_ = std::move(completionHandler);
    // The self reference keeps the collector alive after its owners let go, until completion or
    // cancel clears it; shared_from_this requires the collector to be owned by a shared_ptr
    // already.
    selfPtr_ = shared_from_this();
    for (const auto& coords : coordsList_) tileCoordsRequested_.insert(coords);
    toRequest = std::move(coordsList_);
    coordsList_.clear();
    service = tileService_;
  }
  // Requests go out without the lock: a service may answer at once from its memory cache.
  const auto self = shared_from_this();
  for (const auto& coords : toRequest) {
    if (service) service->requestTile(coords, self);
  }
}

void KRVTileCollector::cancel() {
  std::shared_ptr<KRVTileService> service;
  std::shared_ptr<KRVTileCollector> keepAlive;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    service = tileService_;
    // Clearing drops the self reference, so this copy keeps the object alive until
    // cancelCallback(this) has returned.
    keepAlive = selfPtr_;
    clearInternalState();
  }
  if (service) service->cancelCallback(this);
}

KRVTileCollector::TileMap KRVTileCollector::tiles() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return accumulatedTiles_;
}

void KRVTileCollector::setTiles(const TileMap& tiles) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  accumulatedTiles_ = tiles;
}

void KRVTileCollector::tileService(KRVTileService&, const Coords& coordsRequest,
                                   KRVTileRequestStatus status,
                                   const std::shared_ptr<KRVTile>& tile, const KRVTileList&) {
  // kRequestSent is not an answer, so the coordinate stays outstanding.
  if (status == KRVTileRequestStatus::kRequestSent) return;
  CompletionHandler completion;
  TileMap result;
  std::shared_ptr<KRVTileCollector> keepAlive;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // No handler means the collector was never started, has completed or was cancelled, so a late
    // answer changes nothing.
    if (!completionHandler_) return;
    if (tile && coordsRequest) accumulatedTiles_[coordsRequest] = tile;
    // A refreshing tile is stored above, but when waiting its coordinate stays outstanding, and a
    // later answer for it overwrites the stored tile.
    if (status == KRVTileRequestStatus::kTileWhileRefreshing && shouldWaitForRefreshingTiles_) {
      return;
    }
    tileCoordsRequested_.erase(coordsRequest);
    if (!tileCoordsRequested_.empty()) return;
    completion = std::move(completionHandler_);
    // Copied under the lock because clearInternalState empties the tiles unless shouldHoldTiles_
    // is set.
    result = accumulatedTiles_;
    keepAlive = selfPtr_;
    clearInternalState();
  }
  // Called outside the lock, with keepAlive holding the object until the call returns.
  completion(result);
}

void KRVTileCollector::clearInternalState() {
  tileService_ = nullptr;
  tileCoordsRequested_.clear();
  completionHandler_ = nullptr;
  selfPtr_ = nullptr;
  if (!shouldHoldTiles_) accumulatedTiles_.clear();
}
