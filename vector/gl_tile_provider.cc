/*
 * Turns camera positions into drawable tiles for one tile service and coordinate generator,
 * keeping built tiles in an LRU GL tile cache sized from the screen. Each frame, tilesForCamera
 * maps the camera to coordinates and reserves them in the cache. It returns the cached tiles,
 * requests missing or outdated ones through the service's cached lookup or the request
 * coordinator, and lets a loaded ancestor stand in for coordinates that are dead or waiting on the
 * network. Requests, the active set, tombstones, retries and the settings all live under lock_,
 * and each shown caller of cachedTileForCoords, requestTile and the *Locked helpers holds it.
 * Settings and network changes flush the cache or clear tombstones, then bump the provider state
 * so the next frame asks again. The callback targets are made in startObserving, which uses
 * weak_from_this and so needs the provider already owned by a shared_ptr.
 */
#include "vector/gl_tile_provider.h"

#include <cmath>

#include "base/display_info.h"
#include "platform/foundation/application.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/text.h"
#include "platform/foundation/time_source.h"
#include "tiles/tile_coordinate_generator_multi_zoom.h"
#include "tiles/tile_type.h"
#include "vector/gl_tile_provider_target.h"
#include "vector/tile_service_validity.h"

using krvcore::base::MakeReffed;
using krvcore::vector::MutableState;

KRVGLTileProvider::KRVGLTileProvider(std::string name, std::shared_ptr<KRVTileService> tileService,
                                     std::shared_ptr<KRVGLTileCoordsGenerator> tileCoordsGenerator,
                                     std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator,
                                     bool contributesLabels)
    : name_(std::move(name)),
      contributesLabels_(contributesLabels),
      tileCoordsGenerator_(std::move(tileCoordsGenerator)),
      tileService_(std::move(tileService)),
      requestCoordinator_(std::move(requestCoordinator)),
      providerState_(MakeReffed<MutableState>()) {
  // Both are dereferenced without further checks from here on, so a missing one throws here
  // instead.
  if (!tileService_ || !tileCoordsGenerator_) {
    throw platform::Exception(platform::kInvalidArgumentException,
                              "KRVGLTileProvider needs a tile service and a coordinate generator");
  }
  // The display is read once, so the cache capacity does not follow later changes of screen size
  // or scale.
  const platform::Size screen = krvcore::system::DisplayInfo::DisplayLogicalSize();
  tileCache_ = std::make_shared<GLTileCache>(
      tileCacheCapacity(screen.width, screen.height, krvcore::system::DisplayInfo::DisplayScale(),
                        tileService_->serverTileType().get(), *tileCoordsGenerator_),
      kGLTileCacheName);
  glForegroundDispatchQueue_ =
      KRVForegroundDispatchQueue::initWithName(("com.orvane.Maps.KRVGLTileProvider." + name_).c_str());
}

// Removes every observer that startObserving registered; the blocks hold only weak references, so
// the provider itself is never kept alive by them.
KRVGLTileProvider::~KRVGLTileProvider() {
  auto center = platform::NotificationCenter::defaultCenter();
  for (auto token : observers_) center->removeObserver(token);
}

// The three shared targets hold the provider weakly, so a late service answer to a destroyed
// provider is a no-op.
void KRVGLTileProvider::startObserving() {
  std::weak_ptr<KRVGLTileProvider> weak = weak_from_this();
  auto center = platform::NotificationCenter::defaultCenter();
  cachedTarget_ = std::make_shared<Target>(weak, Callback::kCached);
  requestedTarget_ = std::make_shared<Target>(weak, Callback::kRequested);
  prefetchTarget_ = std::make_shared<Target>(weak, Callback::kPrefetch);
  // A memory warning evicts only unreserved tiles, so the tiles on screen survive and no new frame
  // is forced.
  observers_.push_back(center->addObserver(
      platform::kApplicationDidReceiveMemoryWarningNotification, nullptr, nullptr,
      [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->removeTilesFromTileCacheKeepingVisibleTiles(true);
      }));
  // Filtered on this provider's own tile service; invalidation drops every tile, re-reserves the
  // active set and bumps the state.
  observers_.push_back(center->addObserver(
      kKRVTileServiceCachesWereInvalidated, tileService_.get(), nullptr,
      [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->removeTilesFromTileCacheKeepingVisibleTiles(false);
      }));
  observers_.push_back(center->addObserver(
      kKRVTileServicePerTileEpochsWereUpdated, tileService_.get(), nullptr,
      [weak](const platform::Notification& notification) {
        if (auto self = weak.lock()) self->handlePerTileEpochs(notification);
      }));
}

// Worked example: a multi-zoom maxTileEdgeLength of 512 at scale 2 gives edge trunc(256 / 2) = 128
// dp. A 390 by 844 screen then gives (3 + 2) * (6 + 2) = 40 tiles, times 4 for a base type = 160.
// A plain generator there gives (1 + 2) * (3 + 2) = 15, times 2 = 30.
uint64_t KRVGLTileProvider::tileCacheCapacity(double logicalWidth, double logicalHeight,
                                              double screenScale, const KRVTileType* serverTileType,
                                              const KRVGLTileCoordsGenerator& generator) {
  constexpr double kTileEdgeLengthDp = 256;
  double edge = kTileEdgeLengthDp;
  if (generator.isMultiZoomGenerator()) {
    const auto& multiZoom = static_cast<const KRVMultiZoomGLTileCoordsGenerator&>(generator);
    edge = std::trunc(static_cast<double>(multiZoom.maxTileEdgeLength() >> 1) / screenScale);
  }
  // A multi-zoom generator with its refinement off (edge 0) draws tiles of the plain size; the
  // formula would divide by zero.
  if (!(edge >= 1)) edge = kTileEdgeLengthDp;
  // Two tiles are added per axis beyond the whole tiles that fit the screen.
  const double onScreen = (std::trunc(logicalWidth / edge) + 2) * (std::trunc(logicalHeight / edge) + 2);
  double factor = 2.0;
  if (serverTileType == KRVTileTypeBase().get() || serverTileType == KRVTileTypeBaseBicycling().get() ||
      serverTileType == KRVTileTypeBaseTransit().get()) {
    factor = 4.0;
  }
  // Checked after the base types, so an indoor generator gets 8 whatever the server tile type.
  if (generator.isIndoorGenerator()) factor = 8.0;
  const double capacity = onScreen * factor;
  // The LRU cache needs room for one tile at least.
  return capacity >= 1 ? static_cast<uint64_t>(capacity) : 1;
}

// Frame.

std::optional<KRVGLTileProvider::GLTileArray> KRVGLTileProvider::tilesForCamera(
    const KRVTileCoordsGeneratorCamera& camera, bool isNavigation, KRVTileCoords::Array& missing) {
  auto coordsArray = tileCoordsGenerator_->tileCoordsArrayForCamera(camera, isNavigation);
  std::vector<std::shared_ptr<KRVTileRequestCoordinatorContext>> toDrop;
  std::function<void()> deadBlock;
  GLTileArray result;
  {
    std::lock_guard guard(lock_);
    // No coordinates at all gives nullopt and releases this client's reservation, unlike an empty
    // array.
    if (!coordsArray || coordsArray->empty()) {
      tileCache_->cancelReservationForClient(this);
      activeCoords_.clear();
      return std::nullopt;
    }
    didGenerateTileCoordsWithGenerator(*tileCoordsGenerator_);
    lastRequestWasNavigation_ = isNavigation;
    activeCoords_ = CoordsSet(coordsArray->begin(), coordsArray->end());
    reserveActiveCoords();
    // Snapshot of the wanted coordinates from earlier frames; entries that requestTile adds during
    // this loop are never candidates for dropping below.
    std::vector<Coords> neededBefore;
    neededBefore.reserve(coordsNeeded_.size());
    for (const auto& entry : coordsNeeded_) neededBefore.push_back(entry.first);

    std::unordered_set<const KRVGLTile*> inResult;
    // Stays false only when every coordinate lacks a tile, is dead and fallback is off; the dead
    // block is then taken, so it fires once.
    bool anyHandled = false;
    for (const auto& coords : *coordsArray) {
      bool mismatch = false, perTileExpired = false, stale = false;
      GLTilePtr tile = cachedTileForCoords(coords, &mismatch, &perTileExpired, &stale);
      const bool dead = coordTombstones_.isDeadCoord(coords);
      if (!tile) {
        if (!dead) {
          anyHandled = true;
          missing.push_back(coords);
          // A coordinate in its retry wait is still reported missing, but it falls through to an
          // ancestor instead of being requested.
          if (!isWaitingForNetwork(coords)) {
            requestTile(coords, false);
            continue;
          }
        }
        // Dead, or waiting for the network: a loaded ancestor stands in.
        if (tileFallbackForDeadCoords_) {
          anyHandled = true;
          Coords fallback;
          // A found ancestor joins the active set and the reservation so it stays in the cache;
          // otherwise the requested ancestor's coordinates are reserved and reported missing.
          GLTilePtr ancestor = findOrRequestParentForCoords(coords, &fallback);
          if (ancestor) {
            if (inResult.insert(ancestor.get()).second) {
              activeCoords_.insert(ancestor->coords());
              reserveActiveCoords();
              result.push_back(ancestor);
            }
          } else if (fallback) {
            activeCoords_.insert(fallback);
            reserveActiveCoords();
            missing.push_back(fallback);
          }
        }
        continue;
      }
      anyHandled = true;
      // An outdated tile is still drawn while its replacement is requested past the cache check;
      // clearing shouldRefetch keeps the next frame from asking again.
      if ((mismatch || perTileExpired || stale || tile->shouldRefetch()) && !dead) {
        tile->setShouldRefetch(false);
        requestTile(coords, true);
      }
      if (inResult.insert(tile.get()).second) result.push_back(tile);
    }
    if (!anyHandled && allTilesDeadBlock_) deadBlock = std::exchange(allTilesDeadBlock_, nullptr);

    // Wanted coordinates that left the active set are erased; only those with a coordinator
    // context have a request to drop, since cached lookups store null.
    for (const auto& coords : neededBefore) {
      if (activeCoords_.count(coords) != 0) continue;
      auto it = coordsNeeded_.find(coords);
      if (it == coordsNeeded_.end()) continue;
      if (it->second) toDrop.push_back(it->second);
      coordsNeeded_.erase(it);
    }
    // Dropped under the lock: an answer for these coordinates must not find them wanted
    // between the removal and the drop.
    for (const auto& context : toDrop) requestCoordinator_->dropRequest(context);
  }
  // Run on the main queue after the lock is released.
  if (deadBlock) platform::DispatchQueue::main()->async(std::move(deadBlock));
  return result;
}

void KRVGLTileProvider::reserveActiveCoords() {
  GLTileCache::KeySet keys;
  for (const auto& coords : activeCoords_) keys.insert({coords});
  tileCache_->reserveSet(keys, this);
}

// Expects lock_ held. With the network gone or fetches blocked, the tile is returned unchecked, so
// old tiles keep drawing offline. A version mismatch returns at once, leaving the other flags
// false. A tile expired by the service's expirations is evicted and reported as absent.
KRVGLTileProvider::GLTilePtr KRVGLTileProvider::cachedTileForCoords(const Coords& coords,
                                                                    bool* dataVersionMismatch,
                                                                    bool* perTileExpired,
                                                                    bool* isStale) {
  if (dataVersionMismatch) *dataVersionMismatch = false;
  if (perTileExpired) *perTileExpired = false;
  if (isStale) *isStale = false;
  GLTilePtr tile = tileCache_->objectForKey({coords});
  if (!tile || networkGone_ || blockNetworkFetches_) return tile;
  auto service = tileServiceForGLTile(*tile);
  if (!service) return tile;
  const KRVTileServiceValidity validity(*service);
  if (dataVersionMismatch && tile->hasDataVersionMismatchWith(validity)) {
    *dataVersionMismatch = true;
    return tile;
  }
  auto expirations = service->expirations();
  if (expirations && tile->hasExpiredForTileService(validity, *expirations)) {
    tileCache_->removeObjectForKey({coords});
    return nullptr;
  }
  if (perTileExpired) *perTileExpired = tile->hasPerTileExpiredForTileService(validity);
  if (isStale) *isStale = hasTileBecomeStale(*tile);
  return tile;
}

// Waiting means either awaiting a network fetch while fetches are blocked, or still inside the
// retry wait for those coordinates at the current media time.
bool KRVGLTileProvider::isWaitingForNetwork(const Coords& coords) const {
  if (blockNetworkFetches_ && awaitingNetworkFetches_.count(coords) != 0) return true;
  return retries_.isWaiting(coords, platform::TimeSource::mediaTimeSeconds());
}

// Never issues a second request for coordinates already wanted or waiting. With the network
// allowed, coordinates carrying request params or skipping the cache check go to the coordinator.
// Otherwise a cached lookup is asked for under a null-context entry.
void KRVGLTileProvider::requestTile(const Coords& coords, bool skipCacheCheck) {
  if (coordsNeeded_.count(coords) != 0 || isWaitingForNetwork(coords)) return;
  const bool hasParams = coords->requestParams() != nullptr;
  if ((hasParams || skipCacheCheck) && !blockNetworkFetches_) {
    requestFromCoordinator(coords);
    return;
  }
  coordsNeeded_[coords] = nullptr;
  auto service = tileServiceForTileCoords(coords);
  // Here the lookup uses plain zoom, x and y, and a per-request target that carries the original
  // coordinates.
  if (blockNetworkFetches_ && hasParams && scrubTileParamsForTileService(*service)) {
    // The answer comes for the plain coordinates; it must reach the entry of these.
    service->requestCachedTile(
        std::make_shared<const KRVTileCoords>(coords->zoom(), coords->x(), coords->y()),
        std::make_shared<Target>(weak_from_this(), Callback::kCached, coords));
    return;
  }
  service->requestCachedTile(coords, cachedTarget_);
}

void KRVGLTileProvider::requestFromCoordinator(const Coords& coords) {
  // The entry exists before the request goes out: a service answering from memory answers
  // inside this call, and its answer must find the coordinates wanted.
  coordsNeeded_[coords] = nullptr;
  auto service = tileServiceForTileCoords(coords);
  auto context = requestCoordinator_->requestTileCoords(coords, service, requestedTarget_,
                                                        scrubTileParamsForTileService(*service));
  // Looked up again because an answer inside the call may already have erased the entry; the
  // context is stored only while the entry remains.
  auto entry = coordsNeeded_.find(coords);
  if (entry != coordsNeeded_.end()) entry->second = std::move(context);
}

// Walks parent zooms from one above the tile down to tileFallbackLowerLimit_: zoom 15 with limit
// 12 tries 14, 13 and 12. A fresh ancestor is returned with no fallback coordinates. The first
// live ancestor that is not fresh is requested, reported as the fallback and ends the walk,
// returning its outdated tile or null. Dead ancestors are returned only when they have a tile.
KRVGLTileProvider::GLTilePtr KRVGLTileProvider::findOrRequestParentForCoords(
    const Coords& coords, Coords* fallbackCoords) {
  if (fallbackCoords) *fallbackCoords = nullptr;
  for (int32_t zoom = coords->zoom(); zoom > tileFallbackLowerLimit_;) {
    --zoom;
    Coords ancestor = coords->coordsForParentZoom(zoom);
    bool mismatch = false, perTileExpired = false, stale = false;
    GLTilePtr tile = cachedTileForCoords(ancestor, &mismatch, &perTileExpired, &stale);
    if (tile && !mismatch && !perTileExpired && !stale && !tile->shouldRefetch()) return tile;
    if (!coordTombstones_.isDeadCoord(ancestor)) {
      // With fetches allowed, the request goes past the cache to the coordinator, so the
      // ancestor's refetch flag is spent here.
      const bool skipCacheCheck = !blockNetworkFetches_;
      if (skipCacheCheck && tile) tile->setShouldRefetch(false);
      requestTile(ancestor, skipCacheCheck);
      if (fallbackCoords) *fallbackCoords = ancestor;
      return tile;
    }
    if (tile) return tile;
  }
  return nullptr;
}

// Takes lock_ itself and tries zooms from the lower of startingZoom and the tile's zoom down to
// tileFallbackLowerLimit_. For example, start 16, tile 14 and limit 12 try 14, 13 and 12. Validity
// flags are ignored, but expired tiles are still evicted.
KRVGLTileProvider::GLTilePtr KRVGLTileProvider::bestTileForCoords(const Coords& coords,
                                                                  int32_t startingZoom) {
  std::lock_guard guard(lock_);
  for (int32_t zoom = std::min(startingZoom, coords->zoom());; --zoom) {
    if (auto tile = cachedTileForCoords(coords->coordsForParentZoom(zoom), nullptr, nullptr,
                                        nullptr)) {
      return tile;
    }
    if (zoom <= tileFallbackLowerLimit_) return nullptr;
  }
}

// Skips coordinates with a cached tile of the right version and those already prefetching, dead or
// waiting. The prefetch calls go out after the lock is released.
void KRVGLTileProvider::prefetchTiles(const CoordsSet& coordsSet) {
  if (coordsSet.empty()) return;
  std::vector<Coords> toFetch;
  {
    std::lock_guard guard(lock_);
    for (const auto& coords : coordsSet) {
      bool mismatch = false;
      if (cachedTileForCoords(coords, &mismatch, nullptr, nullptr) && !mismatch) continue;
      if (prefetchCoordsNeeded_.count(coords) != 0 || coordTombstones_.isDeadCoord(coords) ||
          isWaitingForNetwork(coords)) {
        continue;
      }
      prefetchCoordsNeeded_.insert(coords);
      toFetch.push_back(coords);
    }
  }
  for (const auto& coords : toFetch) {
    tileServiceForTileCoords(coords)->prefetchTile(coords, kPrefetchFetchType, prefetchTarget_);
  }
}

// Only active coordinates that still have a cached tile, after the expiry eviction in
// cachedTileForCoords.
KRVGLTileProvider::GLTileArray KRVGLTileProvider::activeTiles() {
  std::lock_guard guard(lock_);
  GLTileArray tiles;
  for (const auto& coords : activeCoords_) {
    if (auto tile = cachedTileForCoords(coords, nullptr, nullptr, nullptr)) tiles.push_back(tile);
  }
  return tiles;
}

KRVGLTileProvider::GLTileArray KRVGLTileProvider::allTiles() {
  std::lock_guard guard(lock_);
  return tileCache_->allObjects();
}

// Binding and renderer.

void KRVGLTileProvider::bindConsumer(const std::shared_ptr<KRVGLTileProviderConsumer>& consumer) {
  // The unlimited setting does not change the source yet: both flags stay clear.
  auto source = MakeReffed<krvcore::vector::LabelSource>(
      platform::StringPrintf("%s:%s:%llu", className().c_str(), tileService_->name().c_str(),
                             static_cast<unsigned long long>(labelSourceDifferentiator_)),
      false, false);
  // consumer_ holds the consumer weakly; consumer() returns null once it is gone. The label source
  // is built before the lock is taken.
  std::lock_guard guard(lock_);
  consumer_ = consumer;
  defaultLabelSource_ = source;
}

// Callbacks on the three shared targets are cancelled before the lock is taken. Every coordinator
// request is then dropped and both wanted sets are emptied.
void KRVGLTileProvider::unbind() {
  for (const auto& target : {cachedTarget_, requestedTarget_, prefetchTarget_}) {
    tileService_->cancelCallback(target.get());
  }
  std::lock_guard guard(lock_);
  consumer_.reset();
  tileCache_->cancelReservationForClient(this);
  for (const auto& entry : coordsNeeded_) {
    if (entry.second) requestCoordinator_->dropRequest(entry.second);
  }
  coordsNeeded_.clear();
  prefetchCoordsNeeded_.clear();
}

void KRVGLTileProvider::didCreateRenderer(krvcore::renderer::EntityRenderer*,
                                          std::shared_ptr<KRVGLTileResources> tileResources) {
  std::lock_guard guard(lock_);
  // Held until willDestroyRenderer; tileResources() returns null outside that span.
  tileResources_ = std::move(tileResources);
}

void KRVGLTileProvider::willDestroyRenderer(krvcore::renderer::EntityRenderer*) {
  std::lock_guard guard(lock_);
  tileResources_.reset();
}

std::shared_ptr<KRVGLTileProviderConsumer> KRVGLTileProvider::consumer() const {
  std::lock_guard guard(lock_);
  return consumer_.lock();
}

std::shared_ptr<KRVGLTileResources> KRVGLTileProvider::tileResources() const {
  std::lock_guard guard(lock_);
  return tileResources_;
}

void KRVGLTileProvider::setAllTilesDeadBlock(std::function<void()> block) {
  std::lock_guard guard(lock_);
  // The block runs at most once per setting, since tilesForCamera clears it when it fires.
  allTilesDeadBlock_ = std::move(block);
}

// Settings, network and tombstones.

bool KRVGLTileProvider::clearTombstonesLocked() { return coordTombstones_.clearMarkers(); }

// Takes no lock of its own.
void KRVGLTileProvider::markDead(const Coords& coords, bool isLongTerm) {
  coordTombstones_.markDeadCoord(coords, isLongTerm);
}

void KRVGLTileProvider::networkWasLost() { setNetworkGone(true); }

void KRVGLTileProvider::networkWasFound() { setNetworkGone(false); }

// Any call, whether or not reachability changed, clears tombstones and releases waiting
// coordinates; the state is bumped only if something was cleared.
void KRVGLTileProvider::setNetworkGone(bool gone) {
  bool cleared;
  {
    std::lock_guard guard(lock_);
    networkGone_ = gone;
    // The call stays left of || so it runs even when tombstones were already cleared.
    cleared = clearTombstonesLocked();
    // A change of reachability is the moment to try failed tiles again.
    cleared = releaseWaitingCoordsLocked() || cleared;
  }
  if (cleared) bumpProviderState();
}

// releaseAll stands left of || so every retry is released even when fetches were awaited.
bool KRVGLTileProvider::releaseWaitingCoordsLocked() {
  const bool awaited = !awaitingNetworkFetches_.empty();
  awaitingNetworkFetches_.clear();
  return retries_.releaseAll(platform::TimeSource::mediaTimeSeconds()) || awaited;
}

// Nothing is scheduled when no retry is pending. A future wake at or before the next attempt is
// kept: with now 10 and next 15, a wake at 12 stands, while one at 20 leads to a new wake at 15.
void KRVGLTileProvider::scheduleRetryWake() {
  double delay;
  {
    std::lock_guard guard(lock_);
    const double now = platform::TimeSource::mediaTimeSeconds();
    const std::optional<double> next = retries_.nextAttempt(now);
    if (!next) return;
    if (retryWakeAt_ && *retryWakeAt_ > now && *retryWakeAt_ <= *next) return;
    retryWakeAt_ = *next;
    delay = *next - now;
  }
  // The frame asks again only when the token moves: the wake moves it when an attempt is due.
  std::weak_ptr<KRVGLTileProvider> weak = weak_from_this();
  platform::DispatchQueue::main()->after(delay, [weak] {
    if (auto self = weak.lock()) self->retryWakeFired();
  });
}

// Bumping the state makes the next frame ask for the tiles whose wait is over; the next wake is
// then scheduled.
void KRVGLTileProvider::retryWakeFired() {
  {
    std::lock_guard guard(lock_);
    retryWakeAt_.reset();
  }
  bumpProviderState();
  scheduleRetryWake();
}

void KRVGLTileProvider::clearTombstones() {
  bool cleared;
  {
    std::lock_guard guard(lock_);
    cleared = clearTombstonesLocked();
  }
  if (cleared) bumpProviderState();
}

void KRVGLTileProvider::setBlockNetworkFetches(bool block) {
  bool cleared = false;
  {
    std::lock_guard guard(lock_);
    // Unchanged settings do nothing. Unblocking clears tombstones only while the network is
    // present, but it always releases waiting coordinates.
    if (block == blockNetworkFetches_) return;
    blockNetworkFetches_ = block;
    if (!block && !networkGone_) cleared = clearTombstonesLocked();
    if (!block) cleared = releaseWaitingCoordsLocked() || cleared;
  }
  if (cleared) bumpProviderState();
}

bool KRVGLTileProvider::blockNetworkFetches() const {
  std::lock_guard guard(lock_);
  return blockNetworkFetches_;
}

void KRVGLTileProvider::setMapStyle(int32_t mapStyle) {
  {
    std::lock_guard guard(lock_);
    if (mapStyle == mapStyle_) return;
    mapStyle_ = mapStyle;
  }
  // Tiles built for the old style are flushed after the lock is released, since the removal takes
  // lock_ itself.
  removeTilesFromTileCacheKeepingVisibleTiles(false);
}

int32_t KRVGLTileProvider::mapStyle() const {
  std::lock_guard guard(lock_);
  return mapStyle_;
}

void KRVGLTileProvider::setBuildingsEnabled(bool enabled) {
  {
    std::lock_guard guard(lock_);
    if (enabled == buildingsEnabled_) return;
    buildingsEnabled_ = enabled;
  }
  // Flushed the same way as a style change.
  removeTilesFromTileCacheKeepingVisibleTiles(false);
}

bool KRVGLTileProvider::isBuildingsEnabled() const {
  std::lock_guard guard(lock_);
  return buildingsEnabled_;
}

void KRVGLTileProvider::setAnalytics(std::shared_ptr<const KRVTilePrepTiming> analytics) {
  std::lock_guard guard(lock_);
  analytics_ = std::move(analytics);
}

std::shared_ptr<const KRVTilePrepTiming> KRVGLTileProvider::analytics() const {
  std::lock_guard guard(lock_);
  return analytics_;
}

// Keeping visible evicts only unreserved tiles and bumps nothing. Otherwise every tile goes, the
// active set is reserved again and the state is bumped. Tombstones are cleared in both cases.
void KRVGLTileProvider::removeTilesFromTileCacheKeepingVisibleTiles(bool keepVisible) {
  {
    std::lock_guard guard(lock_);
    if (keepVisible) {
      tileCache_->removeAllUnreservedObjects();
    } else {
      // removeAllObjects forgets every reservation; the active set stays reserved.
      tileCache_->removeAllObjects();
      reserveActiveCoords();
    }
    clearTombstonesLocked();
  }
  if (!keepVisible) bumpProviderState();
}

// Reads a dictionary keyed by each tile's coordinate string. A number that differs from the tile's
// latest diff epoch marks the tile for refetch on the next frame. With no diff applied the tile
// reports -1, so any listed epoch marks it. Missing or non-number entries are ignored.
void KRVGLTileProvider::handlePerTileEpochs(const platform::Notification& notification) {
  const auto* info = notification.userInfo.asDictionary();
  if (info == nullptr) return;
  auto it = info->find(kKRVTileServicePerTileEpochsWereUpdated_NewEpochsMapKey);
  if (it == info->end() || it->second.asDictionary() == nullptr) return;
  const auto& epochs = *it->second.asDictionary();
  std::lock_guard guard(lock_);
  for (const auto& tile : tileCache_->allObjects()) {
    auto found = epochs.find(tile->coords()->stringValue());
    if (found == epochs.end()) continue;
    if (!found->second.isNumber()) continue;
    if (static_cast<int32_t>(found->second.intValue()) != tile->latestDiffTileEpoch()) {
      tile->setShouldRefetch(true);
    }
  }
}

krvcore::base::reffed_ptr<krvcore::vector::LabelSource> KRVGLTileProvider::defaultLabelSource()
    const {
  std::lock_guard guard(lock_);
  return defaultLabelSource_;
}

// Every coordinate shares the default source, which is null until bindConsumer.
krvcore::base::reffed_ptr<krvcore::vector::LabelSource> KRVGLTileProvider::labelSourceForTileCoords(
    const Coords&) const {
  return defaultLabelSource();
}

void KRVGLTileProvider::collectLabelSources(krvcore::vector::LabelSourceSet& sources) const {
  sources.Add(defaultLabelSource());
}

std::string KRVGLTileProvider::description() const {
  // Names the class, its address, the tile service and the generator's class.
  return platform::StringPrintf("%s %p: { %s, %s }", className().c_str(),
                                static_cast<const void*>(this), tileService_->name().c_str(),
                                tileCoordsGenerator_->className().c_str());
}
