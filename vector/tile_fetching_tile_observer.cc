/*
 * Fetches the tiles of the handled type for each viewport change and passes the subclass hooks
 * each coordinate added and removed, with metadata extracted from each tile. A change goes from
 * viewportTilesAdded to applyViewportChange and then to addCoords. addCoords either serves the
 * coordinate from the LRU metadata cache or starts a cache-only look-up or a coordinator request.
 * Answers return through the two Target objects into tileServiceCachedCoords and
 * tileServiceRequestedCoords. coordsNeeded_ holds every outstanding request; while it is non-empty
 * or updates are paused, changes are merged into pendingAdds_ and pendingRemoves_ and replayed
 * later by afterRequestFinished or setPauseUpdates. startObserving must run once the object is
 * owned by a shared_ptr, which make does, because the targets and notification handlers reach the
 * observer through weak_from_this.
 */
#include "vector/tile_fetching_tile_observer.h"

#include <exception>
#include <utility>

#include "base/internal_report.h"
#include "base/system_clock.h"
#include "platform/foundation/application.h"
#include "tiles/tile_type_expirations.h"

namespace {

using CoordsSet = KRVTileObserver::CoordsSet;

// Builds the serial queue's label from the base flag and the handled types' names joined with
// underscores. A null type adds an empty name, so types named a and b give a label ending in
// -NonBase-a_b for a non-base observer.
std::string QueueLabel(bool onlyWantsBaseTiles, const KRVTileObserver::TileTypeSet& types) {
  std::string names;
  for (const auto& type : types) {
    if (!names.empty()) names += "_";
    names += type ? type->name() : "";
  }
  return std::string("com.orvane.Maps.TileFetchingTileObserver-") +
         (onlyWantsBaseTiles ? "Base" : "NonBase") + "-" + names;
}

bool ContainsCoords(const CoordsSet& set, const KRVTileObserver::Coords& coords) {
  return set.count(coords) > 0;
}

}  // namespace

// Tile service answers reach the observer through one of these, the one for cache-only
// look-ups or the one for network requests; they hold the observer weakly.
class KRVTileFetchingTileObserver::Target : public KRVTileServiceTarget {
 public:
  Target(std::weak_ptr<KRVTileFetchingTileObserver> observer, bool cached)
      : observer_(std::move(observer)), cached_(cached) {}
  void tileService(KRVTileService& service, const std::shared_ptr<const KRVTileCoords>& coords,
                   KRVTileRequestStatus status, const std::shared_ptr<KRVTile>& tile,
                   const KRVTileList& /*diffTiles*/) override {
    // A service or coordinator may still hold this target after the observer is gone; its answers
    // are then dropped here.
    auto observer = observer_.lock();
    if (!observer) return;
    // cached_ sends answers to requestCachedTile down the cache path and coordinator answers down
    // the network path, and the two handle the same status differently.
    if (cached_) {
      observer->tileServiceCachedCoords(service, coords, status, tile);
    } else {
      observer->tileServiceRequestedCoords(service, coords, status, tile);
    }
  }

 private:
  std::weak_ptr<KRVTileFetchingTileObserver> observer_;
  const bool cached_;
};

KRVTileFetchingTileObserver::KRVTileFetchingTileObserver(
    int32_t startingZoomLevel, uint64_t tileCacheCapacity, bool onlyWantsBaseTiles,
    TileTypeSet tileTypesHandled, KRVTileServiceLookup tileServiceRegistry,
    std::shared_ptr<const KRVGlobalStyleGate> styleTableService,
    std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator)
    : tileServiceRegistry_(std::move(tileServiceRegistry)),
      requestCoordinator_(std::move(requestCoordinator)),
      dispatchQueue_(
          platform::DispatchQueue::createSerial(QueueLabel(onlyWantsBaseTiles, tileTypesHandled))),
      tileCache_(KRVLRUCache<CacheKey, KRVCachedMetadataTile, CacheKeyHash>::create(
          tileCacheCapacity, "TileFetchingTileObserverCache")),
      startingZoomLevel_(startingZoomLevel),
      styleTableService_(std::move(styleTableService)),
      onlyWantsBaseTiles_(onlyWantsBaseTiles),
      tileTypesHandled_(std::move(tileTypesHandled)) {}

KRVTileFetchingTileObserver::~KRVTileFetchingTileObserver() {
  // Unregisters every handler startObserving added, using the tokens it kept.
  auto center = platform::NotificationCenter::defaultCenter();
  for (auto token : observerTokens_) center->removeObserver(token);
}

void KRVTileFetchingTileObserver::startObserving() {
  // weak_from_this is empty until a shared_ptr owns the object, which is why make calls this right
  // after make_shared; until then both targets are null.
  std::weak_ptr<KRVTileFetchingTileObserver> weak = weak_from_this();
  cachedTarget_ = std::make_shared<Target>(weak, true);
  requestedTarget_ = std::make_shared<Target>(weak, false);
  auto center = platform::NotificationCenter::defaultCenter();
  observerTokens_.push_back(
      center->addObserver(std::string(platform::kApplicationDidReceiveMemoryWarningNotification),
                          nullptr, nullptr, [weak](const platform::Notification&) {
                            // A memory warning empties the metadata cache and the tombstones under
                            // the lock, if the observer still exists.
                            if (auto self = weak.lock()) {
                              std::lock_guard<std::recursive_mutex> guard(self->lock_);
                              self->clearCaches();
                            }
                          }));
  observerTokens_.push_back(center->addObserver(
      std::string(kKRVTileServiceCachesWereInvalidated), nullptr, nullptr,
      [weak](const platform::Notification& notification) {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard<std::recursive_mutex> guard(self->lock_);
        // Only an invalidation posted by the current tile service clears anything; invalidations
        // from other services are ignored.
        if (self->tileService_ && notification.object.get() == self->tileService_.get()) {
          self->clearCaches();
        }
      }));
  // Without a style gate no style notifications are registered and blockNetworkFetches_ stays
  // false. With a gate, the block is computed now and again on each state or epoch notification
  // whose sender is that gate.
  if (styleTableService_) {
    updateBlockNetworkFetches();
    for (const char* name :
         {kKRVGlobalStyleStateChangeNotification, kKRVGlobalStyleActiveEpochUpdateNotification}) {
      observerTokens_.push_back(center->addObserver(std::string(name),
                                                    styleTableService_->notificationSender(),
                                                    nullptr, [weak](const platform::Notification&) {
                                                      if (auto self = weak.lock())
                                                        self->updateBlockNetworkFetches();
                                                    }));
    }
  }
}

// ---- viewport changes

void KRVTileFetchingTileObserver::viewportTilesAdded(const CoordsSet& added,
                                                     const CoordsSet& removed,
                                                     const std::shared_ptr<KRVTileType>&,
                                                     const krvcore::model::WrappedFrustum2D&) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A change arriving with no tile service is dropped rather than held, so nothing is reported for
  // it, not even addRemoveFinished.
  if (!tileService_) return;
  // While a request is outstanding or updates are paused, the change is merged into the pending
  // sets and replayed later by afterRequestFinished or setPauseUpdates.
  if (!coordsNeeded_.empty() || pauseUpdates_) {
    mergePendingAdds(added, removed);
    return;
  }
  applyViewportChange(added, removed);
}

void KRVTileFetchingTileObserver::applyViewportChange(const CoordsSet& added,
                                                      const CoordsSet& removed) {
  // Answers given inside the change (from a service's memory) leave the closing report to it.
  const bool wasApplying = std::exchange(applyingChange_, true);
  // Coordinates both added and removed are refreshed: removed, then added again.
  CoordsSet refreshed;
  // Example: added {A, B} and removed {A, C} give refreshed {A}, so the hooks see -A, +A, +B, -C
  // in that order.
  for (const Coords& coords : added) {
    if (ContainsCoords(removed, coords)) refreshed.insert(coords);
  }
  // The refresh removals must come first and erase from visibleTileCoords_, because addCoords
  // skips coordinates that are already visible.
  for (const Coords& coords : refreshed) {
    removeCoords(coords);
    visibleTileCoords_.erase(coords);
  }
  for (const Coords& coords : refreshed) {
    addCoords(coords);
    // The coordinate is recorded as visible whether or not addCoords reported or requested
    // anything, for example for a tombstoned coordinate.
    visibleTileCoords_.insert(coords);
  }
  for (const Coords& coords : added) {
    if (ContainsCoords(refreshed, coords)) continue;
    addCoords(coords);
    visibleTileCoords_.insert(coords);
  }
  for (const Coords& coords : removed) {
    if (ContainsCoords(refreshed, coords)) continue;
    removeCoords(coords);
    visibleTileCoords_.erase(coords);
  }
  // Restoring the saved value rather than writing false keeps the flag set if this ran while
  // another change was being applied.
  applyingChange_ = wasApplying;
  // Reports false (waiting) when an added coordinate still has a request outstanding, and true
  // otherwise. Answers given synchronously during the change skipped their own report in
  // afterRequestFinished.
  addRemoveFinished(coordsNeeded_.empty());
}

void KRVTileFetchingTileObserver::addCoords(const Coords& coords) {
  // With starting zoom 15, a zoom-14 coordinate never reaches the service; an already visible
  // coordinate is not added twice.
  if (coords->zoom() < startingZoomLevel_ || ContainsCoords(visibleTileCoords_, coords)) return;
  bool perTileExpired = false;
  // No dataVersionMismatch pointer is passed, so the version comparison is skipped and only clock
  // expiry can turn an entry into a miss. A hit reports at once with the stored metadata and makes
  // no request.
  if (auto cached = cachedTileForCoords(coords, nullptr, &perTileExpired)) {
    addedTileCoords(coords, cached->metadata());
  } else if (!coordTombstones_.isDeadCoord(coords)) {
    requestTile(coords, false);
  }
}

void KRVTileFetchingTileObserver::removeCoords(const Coords& coords) {
  // removedTileCoords is called for every coordinate at or above the starting zoom, even one that
  // was never reported as added.
  if (coords->zoom() < startingZoomLevel_) return;
  removedTileCoords(coords);
  auto it = coordsNeeded_.find(coords);
  if (it == coordsNeeded_.end()) return;
  // The context is moved out before the erase destroys the marker. A cache-only look-up has a null
  // context, so nothing is dropped at the coordinator.
  auto context = std::move(it->second.context);
  coordsNeeded_.erase(it);
  if (context && requestCoordinator_) requestCoordinator_->dropRequest(context);
}

void KRVTileFetchingTileObserver::mergePendingAdds(const CoordsSet& added,
                                                   const CoordsSet& removed) {
  // A later removal cancels an earlier pending add, and a later add cancels an earlier pending
  // removal. Example: a held +A, then (+B, -A), gives adds {B} and removes {A}. Then (+A, -A)
  // gives adds {A, B} and removes {A}, which replays as a refresh of A plus an add of B.
  for (const Coords& coords : removed) pendingAdds_.erase(coords);
  for (const Coords& coords : added) pendingAdds_.insert(coords);
  for (const Coords& coords : removed) pendingRemoves_.insert(coords);
  for (const Coords& coords : added) {
    // Added and removed in one change: pending in both, so that it replays as a refresh.
    if (ContainsCoords(removed, coords)) continue;
    pendingRemoves_.erase(coords);
  }
}

bool KRVTileFetchingTileObserver::pauseUpdates() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return pauseUpdates_;
}

void KRVTileFetchingTileObserver::setPauseUpdates(bool pause) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Only a change from paused to unpaused replays anything; pausing, or resuming while not paused,
  // just sets the flag.
  const bool resumed = pauseUpdates_ && !pause;
  pauseUpdates_ = pause;
  if (!resumed) return;
  CoordsSet adds = std::exchange(pendingAdds_, {});
  CoordsSet removes = std::exchange(pendingRemoves_, {});
  // Replays through viewportTilesAdded, so if requests are still outstanding the changes are
  // merged back into the pending sets instead of applied. That method does not use the tile type
  // and frustum arguments.
  viewportTilesAdded(adds, removes, tileService_ ? tileService_->serverTileType() : nullptr,
                     krvcore::model::WrappedFrustum2D::EmptyWrappedFrustum2D());
}

// ---- validity and requests

std::shared_ptr<KRVCachedMetadataTile> KRVTileFetchingTileObserver::cachedTileForCoords(
    const Coords& coords, bool* dataVersionMismatch, bool* perTileExpired) {
  // Returns the cached metadata tile, or null when it is missing or has expired by the clock.
  // While fetches are blocked or no service is set, any cached entry is returned without a test.
  if (!tileCache_) return nullptr;
  auto tile = tileCache_->objectForKey({coords});
  if (!tile || blockNetworkFetches_ || !tileService_) return tile;
  const int32_t dataVersion = tileService_->dataVersion();
  // A service data version of -1 skips the comparison. On a mismatch the flag is set and the tile
  // is still returned, leaving the choice to the caller.
  if (dataVersionMismatch != nullptr && dataVersion != -1 &&
      dataVersion != tile->sourceTileDataVersion()) {
    *dataVersionMismatch = true;
    return tile;
  }
  const auto& state = tile->expirationState();
  const auto& clock = tileService_->timingClock();
  if (!state || !clock) return tile;
  const auto expirations = tileService_->expirations();
  // An entry expired under the service's clock and type expirations is evicted, so the caller sees
  // a miss and requests the tile again.
  if (expirations && state->hasExpiredForClock(*clock, *expirations)) {
    tileCache_->removeObjectForKey({coords});
    return nullptr;
  }
  // Per-tile expiry is only reported through the flag; the entry stays cached and is returned.
  if (perTileExpired != nullptr) {
    *perTileExpired =
        state->hasPerTileExpiredForClock(*clock, tileService_->perTileExpirationPeriodMS());
  }
  return tile;
}

void KRVTileFetchingTileObserver::requestTile(const Coords& coords, bool skipCacheCheck) {
  // Only one request per coordinate runs at a time; a second call while one is outstanding does
  // nothing.
  if (coordsNeeded_.count(coords) > 0) return;
  // Coordinates with request parameters, or calls that skip the cache check, go straight to the
  // coordinator unless fetches are blocked. While blocked, every request is a cache-only look-up,
  // and its failure makes the coordinate dead.
  if ((coords->requestParams() || skipCacheCheck) && !blockNetworkFetches_) {
    requestFromCoordinator(coords);
    return;
  }
  // The entry goes in first: a service answering from memory answers inside the call.
  coordsNeeded_[coords] = RequestMarker{};
  tileService_->requestCachedTile(coords, cachedTarget_);
}

void KRVTileFetchingTileObserver::requestFromCoordinator(const Coords& coords) {
  // Without a coordinator no entry is made, so the coordinate is not outstanding and nothing
  // reports its end.
  if (!requestCoordinator_) return;
  // As in requestTile, the marker goes in before the request so that an answer given inside the
  // call is treated as wanted.
  coordsNeeded_[coords] = RequestMarker{};
  auto context =
      requestCoordinator_->requestTileCoords(coords, tileService_, requestedTarget_, false);
  // The request may have been answered inside the call already; then its entry is gone.
  auto it = coordsNeeded_.find(coords);
  if (it != coordsNeeded_.end()) {
    it->second.context = std::move(context);
  } else {
    requestCoordinator_->dropRequest(context);
  }
}

bool KRVTileFetchingTileObserver::isWanted(const Coords& coords) const {
  return coordsNeeded_.count(coords) > 0;
}

// isLongTerm chooses the tombstone's lifetime in the tracker. Not-found answers and unreadable
// tiles are long-term; network failures are short-term.
void KRVTileFetchingTileObserver::markDead(const Coords& coords, bool isLongTerm) {
  coordTombstones_.markDeadCoord(coords, isLongTerm);
}

void KRVTileFetchingTileObserver::requestFailed(const Coords& coords, bool isLongTerm) {
  coordsNeeded_.erase(coords);
  markDead(coords, isLongTerm);
  // Held changes go out once nothing is outstanding, whatever the last answer was.
  afterRequestFinished();
}

// ---- answers

void KRVTileFetchingTileObserver::tileServiceCachedCoords(KRVTileService& /*service*/,
                                                          const Coords& coords,
                                                          KRVTileRequestStatus status,
                                                          const std::shared_ptr<KRVTile>& tile) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  switch (status) {
    case KRVTileRequestStatus::kTile:
      // Answers for coordinates that are no longer wanted, such as ones removed since the request,
      // are ignored.
      if (isWanted(coords) && tile) processAndAddTileToCache(tile, coords);
      return;
    // A refreshing answer or a sent notice leaves the request outstanding; only a tile or a
    // failure ends it.
    case KRVTileRequestStatus::kTileWhileRefreshing:
    case KRVTileRequestStatus::kRequestSent:
      return;
    case KRVTileRequestStatus::kFailed:
      // While fetches are allowed, a cache miss for a wanted coordinate is passed to the
      // coordinator for a network fetch. The entry is erased here and made again by
      // requestFromCoordinator. A miss for an unwanted coordinate is dropped.
      if (!blockNetworkFetches_) {
        if (isWanted(coords) && tileService_) {
          coordsNeeded_.erase(coords);
          requestFromCoordinator(coords);
        }
        return;
      }
      // While blocked, a miss falls through and the coordinate becomes long-term dead like a
      // not-found answer, until unblocking clears the tombstones.
      [[fallthrough]];
    case KRVTileRequestStatus::kNotFound:
      requestFailed(coords, true);
      return;
  }
}

void KRVTileFetchingTileObserver::tileServiceRequestedCoords(KRVTileService& /*service*/,
                                                             const Coords& coords,
                                                             KRVTileRequestStatus status,
                                                             const std::shared_ptr<KRVTile>& tile) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  switch (status) {
    case KRVTileRequestStatus::kRequestSent:
      return;
    case KRVTileRequestStatus::kTile:
    case KRVTileRequestStatus::kTileWhileRefreshing:
      // A tile for a coordinate that is no longer wanted also evicts any metadata cached for it,
      // so a later add misses and asks again.
      if (!isWanted(coords)) {
        if (tileCache_) tileCache_->removeObjectForKey({coords});
        return;
      }
      if (tile) processAndAddTileToCache(tile, coords);
      return;
    case KRVTileRequestStatus::kFailed:
    case KRVTileRequestStatus::kNotFound:
      if (!isWanted(coords) && tileCache_) tileCache_->removeObjectForKey({coords});
      // Only kNotFound is long-term; kFailed leaves a short-term tombstone. requestFailed runs
      // even for unwanted coordinates, so held changes can still be replayed.
      requestFailed(coords, status == KRVTileRequestStatus::kNotFound);
      return;
  }
}

void KRVTileFetchingTileObserver::processAndAddTileToCache(const std::shared_ptr<KRVTile>& tile,
                                                           const Coords& coords) {
  // An exception from the subclass's extraction or from the added hook makes the coordinate
  // long-term dead. It also logs an internal error with the queue label and replays held changes
  // through requestFailed.
  try {
    // The cached entry keeps the tile's data version and expiration state for the checks in
    // cachedTileForCoords.
    auto metadata = metadataFromTile(tile);
    auto cached = std::make_shared<KRVCachedMetadataTile>(metadata, tile->dataVersion(),
                                                          tile->expirationState());
    // The hook runs before the entry is erased, so during addedTileCoords the coordinate still
    // counts as outstanding.
    addedTileCoords(coords, metadata);
    coordsNeeded_.erase(coords);
    if (tileCache_) tileCache_->setObject(cached, {coords});
  } catch (const std::exception&) {
    KRV_REPORT_ERROR_INTERNAL("%s: Exception extracting metadata from tile at coords: %s",
                              QueueLabel(onlyWantsBaseTiles_, tileTypesHandled_).c_str(),
                              coords->description().c_str());
    requestFailed(coords, true);
    return;
  }
  // After a success, held changes are delivered if this was the last outstanding request.
  afterRequestFinished();
}

void KRVTileFetchingTileObserver::afterRequestFinished() {
  // Inside applyViewportChange nothing is reported here, because that method sends its own
  // addRemoveFinished after all its adds, including ones answered synchronously.
  if (applyingChange_ || !coordsNeeded_.empty()) return;
  // With nothing held, finished is reported on each last answer.
  if (pendingAdds_.empty() && pendingRemoves_.empty()) {
    addRemoveFinished(true);
    return;
  }
  // While paused, the held sets stay until setPauseUpdates(false) replays them.
  if (pauseUpdates_) return;
  CoordsSet adds = std::exchange(pendingAdds_, {});
  CoordsSet removes = std::exchange(pendingRemoves_, {});
  // coordsNeeded_ is empty and updates are not paused here, so viewportTilesAdded applies the
  // merged change at once.
  viewportTilesAdded(adds, removes, tileService_ ? tileService_->serverTileType() : nullptr,
                     krvcore::model::WrappedFrustum2D::EmptyWrappedFrustum2D());
}

// ---- tile types, blocking, caches

void KRVTileFetchingTileObserver::didSwitchToBaseTileType(
    const std::shared_ptr<KRVTileType>& tileType) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A base-only observer follows the map's base type. On any change of type it drops its service,
  // forgets outstanding requests without dropping their coordinator contexts, and runs clearState.
  // It then takes a new service only for a handled type, so null or an unhandled type leaves it
  // without one.
  if (onlyWantsBaseTiles_) {
    const std::shared_ptr<KRVTileType> current =
        tileService_ ? tileService_->serverTileType() : nullptr;
    // Tile types are shared and compare by identity.
    if (tileType != current) {
      tileService_ = nullptr;
      coordsNeeded_.clear();
      clearState();
      if (tileType && tileTypesHandled_.count(tileType) > 0 && tileServiceRegistry_) {
        tileService_ = tileServiceRegistry_(tileType);
      }
    }
  } else if (!tileService_) {
    // Any other observer picks a service once, for the first element of its handled set, and keeps
    // it across later base type switches.
    coordsNeeded_.clear();
    clearState();
    if (!tileTypesHandled_.empty() && tileServiceRegistry_) {
      tileService_ = tileServiceRegistry_(*tileTypesHandled_.begin());
    }
  }
  // The block depends on the service's type, so it is recomputed after every switch.
  updateBlockNetworkFetches();
}

void KRVTileFetchingTileObserver::didRemoveTileObserver() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Requests already with the coordinator stay; their answers find no entry.
  visibleTileCoords_.clear();
  // Visible coordinates are forgotten without calling removedTileCoords. With tileService_ null,
  // later viewport changes are dropped until a service is chosen again.
  coordsNeeded_.clear();
  tileService_ = nullptr;
  updateBlockNetworkFetches();
}

void KRVTileFetchingTileObserver::updateBlockNetworkFetches() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const auto type = tileService_ ? tileService_->serverTileType() : nullptr;
  // Fetches are blocked only when the service's type uses global styles and an enabled gate has
  // active epoch 0; if any piece is missing, they are not blocked.
  const bool block = type && type->useGlobalStyles() && styleTableService_ &&
                     styleTableService_->enabled() && styleTableService_->activeEpoch() == 0;
  const bool unblocked = blockNetworkFetches_ && !block;
  blockNetworkFetches_ = block;
  // When the block lifts, for example when the epoch goes from 0 to 4, all tombstones are cleared,
  // including those from failures unrelated to the block.
  if (unblocked) coordTombstones_.clearMarkers();
}

void KRVTileFetchingTileObserver::clearCaches() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (tileCache_) tileCache_->removeAllObjects();
  coordTombstones_.clearMarkers();
}

// ---- accessors

std::shared_ptr<KRVTileService> KRVTileFetchingTileObserver::tileService() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return tileService_;
}

bool KRVTileFetchingTileObserver::blockNetworkFetches() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return blockNetworkFetches_;
}

KRVTileObserver::CoordsSet KRVTileFetchingTileObserver::visibleTileCoords() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return visibleTileCoords_;
}

size_t KRVTileFetchingTileObserver::outstandingRequestCount() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return coordsNeeded_.size();
}

std::shared_ptr<KRVCachedMetadataTile> KRVTileFetchingTileObserver::cachedMetadataTile(
    const Coords& coords) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Uses findObjectForKey rather than the objectForKey look-up of cachedTileForCoords, and applies
  // no expiry or version test.
  return tileCache_ ? tileCache_->findObjectForKey({coords}) : nullptr;
}
