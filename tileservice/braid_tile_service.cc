/*
 * Serves tiles for one tile type from the memory cache, then the disk cache, then the offline
 * cache, then network batches on the BRAID connection. Requests wait on a start queue that stays
 * suspended until both data caches have started. Each network-capable request either heads a chain
 * in requestsInFlight_, keyed by coords, or joins that chain as a duplicate; cache-only requests
 * go into a separate list. Each stage finishes by looking up the head and calling every callback
 * in its chain. A request that needs the server stays registered and is appended to the open
 * batch, which shares its array with the service until it is closed. mutex_ guards the shared
 * state, and the dispatch group counts the start blocks and cache loads.
 */
#include "tileservice/braid_tile_service.h"

#include <algorithm>
#include <typeinfo>

#include "base/internal_report.h"
#include "base/system_clock.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "services/braid_client_description.h"
#include "services/core_client_parameters.h"
#include "tiles/tile_coordinate_generator.h"
#include "tileservice/batch_tile_request.h"
#include "tileservice/not_found_marker_tile.h"
#include "tileservice/stub_tile_data_cache.h"

KRVBRAIDTileService::KRVBRAIDTileService(
    std::shared_ptr<KRVBRAIDConnection> connection, std::shared_ptr<KRVTimingClock> timingClock,
    std::shared_ptr<KRVTileDataCache> tileDataCache,
    std::shared_ptr<KRVOfflineTileDataCache> offlineTileDataCache, uint64_t memCacheSize,
    uint32_t serviceFlags, std::shared_ptr<KRVTileType> tileType,
    std::shared_ptr<KRVCoreClientParameters> clientParameters)
    : connection_(std::move(connection)),
      clientParameters_(std::move(clientParameters)),
      timingClock_(std::move(timingClock)),
      tileDataCache_(std::move(tileDataCache)),
      offlineTileDataCache_(std::move(offlineTileDataCache)),
      serviceFlags_(serviceFlags),
      tileType_(std::move(tileType)),
      requestsForNextBatch_(std::make_shared<std::vector<RequestPtr>>()) {
  // Missing caches are replaced with stubs, so the rest of the service calls them without null
  // checks.
  if (!tileDataCache_) tileDataCache_ = std::make_shared<KRVStubTileDataCache>();
  if (!offlineTileDataCache_) offlineTileDataCache_ = std::make_shared<KRVStubTileDataCache>();
  // A size of zero means no memory cache at all; every use of memCache_ checks for null.
  if (memCacheSize != 0) {
    memCacheNotFoundMarker_ = std::make_shared<KRVNotFoundMarkerTile>();
    memCache_ =
        std::make_unique<KRVTileMemCache>(memCacheSize, true, memCacheNotFoundMarker_, nullptr);
  }
  startQueue_ =
      platform::DispatchQueue::createConcurrent("com.orvane.Maps.TileStart-" + tileType_->name());
  completionQueue_ = platform::DispatchQueue::createConcurrent("com.orvane.Maps.TileCompletion-" +
                                                               tileType_->name());
  // Requests are taken at once but wait until the disk cache has started.
  startQueue_->suspend();
  dispatchGroup_ = platform::DispatchGroup::create();
  // Cache answers arrive on the completion queue, not on the start queue.
  tileDataCache_->setCallbackQueue(completionQueue_);
  offlineTileDataCache_->setCallbackQueue(completionQueue_);
}

KRVBRAIDTileService::~KRVBRAIDTileService() {
  // An observer of 0 means start never registered one.
  if (clientParametersObserver_ != 0) {
    platform::NotificationCenter::defaultCenter()->removeObserver(clientParametersObserver_);
  }
  // A queue released while suspended drops its blocks; resuming keeps the pairing sound.
  if (startQueue_->isSuspended()) startQueue_->resume();
}

// The service must already be owned by a shared_ptr, because shared_from_this is used. Both the
// observer and the startup block hold it weakly.
void KRVBRAIDTileService::start() {
  std::weak_ptr<KRVBRAIDTileService> weak = shared_from_this();
  if (clientParameters_) {
    // The notification's object is the client parameters' base object.
    const KRVClientParameters* poster = clientParameters_.get();
    clientParametersObserver_ = platform::NotificationCenter::defaultCenter()->addObserver(
        kKRVClientParametersUpdated, poster, nullptr, [weak](const platform::Notification& n) {
          if (auto self = weak.lock()) self->clientParametersNotification(n.userInfo);
        });
  }
  // Cache startup is posted to the current run loop rather than run inline.
  platform::RunLoop::current()->performBlock([weak] {
    if (auto self = weak.lock()) self->startupTileDataCaches();
  });
}

// Worked examples: 512 halves twice to 128, so the shift is 2; 100 doubles once to 200, so the
// shift is -1; 128 through 255 give 0. Zero is refused because doubling 0 never reaches 128.
int32_t KRVBRAIDTileService::zoomShiftForTileEdgeLength(uint32_t edgeLength) {
  if (edgeLength == 0) {
    throw platform::Exception(platform::kInvalidArgumentException, "tile edge length of 0");
  }
  // floor(log2(edge / 128)): halve while at least 256, double while below 128.
  int32_t shift = 0;
  uint64_t edge = edgeLength;
  while (edge >= 256) {
    edge /= 2;
    ++shift;
  }
  while (edge < 128) {
    edge *= 2;
    --shift;
  }
  return shift;
}

const std::string& KRVBRAIDTileService::name() const { return tileType_->name(); }

int32_t KRVBRAIDTileService::dataVersion() const {
  std::lock_guard lock(mutex_);
  return dataVersion_;
}

bool KRVBRAIDTileService::hasCacheInitFinished() const {
  std::lock_guard lock(mutex_);
  return hasCacheInitFinished_;
}

// Expirations set on the service override those of the client parameters. The lock is released
// before the client parameters are asked, and the result is null when neither has any.
std::shared_ptr<const KRVTileTypeExpirations> KRVBRAIDTileService::expirations() const {
  {
    std::lock_guard lock(mutex_);
    if (expirations_) return expirations_;
  }
  return clientParameters_ ? clientParameters_->tileTypeExpirations() : nullptr;
}

void KRVBRAIDTileService::setExpirations(
    std::shared_ptr<const KRVTileTypeExpirations> expirations) {
  std::lock_guard lock(mutex_);
  expirations_ = std::move(expirations);
}

// Only the chain heads are counted, not the duplicates chained behind them.
size_t KRVBRAIDTileService::registeredRequestCount() const {
  std::lock_guard lock(mutex_);
  return requestsInFlight_.size() + cacheRequestsInFlight_.size();
}

TileServiceCacheMetrics KRVBRAIDTileService::cacheMetrics() const {
  std::lock_guard lock(mutex_);
  return cacheMetrics_;
}

// --- Entry points ---

void KRVBRAIDTileService::requestTile(const std::shared_ptr<const KRVTileCoords>& coords,
                                      const std::shared_ptr<KRVTileServiceTarget>& target) {
  // On-screen requests may use the network.
  enqueueRequest(coords, kFetchTypeOnScreen, target, true, false);
}

void KRVBRAIDTileService::prefetchTile(const std::shared_ptr<const KRVTileCoords>& coords,
                                       int32_t fetchType,
                                       const std::shared_ptr<KRVTileServiceTarget>& target) {
  enqueueRequest(coords, fetchType, target, true, false);
}

void KRVBRAIDTileService::prefetchValidatedTile(
    const std::shared_ptr<const KRVTileCoords>& coords, int32_t fetchType,
    const std::shared_ptr<KRVTileServiceTarget>& target) {
  enqueueRequest(coords, fetchType, target, true, true);
}

void KRVBRAIDTileService::requestCachedTile(const std::shared_ptr<const KRVTileCoords>& coords,
                                            const std::shared_ptr<KRVTileServiceTarget>& target) {
  // Cache-only: the request never reaches the network and never joins a chain.
  enqueueRequest(coords, kFetchTypeOnScreen, target, false, false);
}

void KRVBRAIDTileService::enqueueRequest(const CoordsPtr& coords, int32_t fetchType,
                                         const std::shared_ptr<KRVTileServiceTarget>& target,
                                         bool allowNetworkFetch, bool forceValidate) {
  // Null coords are ignored, and no callback is made.
  if (!coords) return;
  std::weak_ptr<KRVBRAIDTileService> weak = shared_from_this();
  std::weak_ptr<KRVTileServiceTarget> weakTarget = target;
  // The target is held weakly, so a queued request does not keep it alive; the group counts the
  // block, so a wait covers it.
  dispatchGroup_->async(startQueue_, [weak, coords, fetchType, weakTarget, allowNetworkFetch,
                                      forceValidate] {
    if (auto self = weak.lock()) {
      self->internalRequestTile(coords, fetchType, weakTarget, allowNetworkFetch, forceValidate);
    }
  });
}

// Callbacks are cleared but the requests stay registered, so the chain and the in-flight
// bookkeeping stay intact.
void KRVBRAIDTileService::cancelCallback(const KRVTileServiceTarget* target) {
  std::lock_guard lock(mutex_);
  for (const auto& request : cacheRequestsInFlight_) {
    if (request->hasTarget(target)) request->clearCallback();
  }
  for (const auto& [key, head] : requestsInFlight_) {
    for (RequestPtr request = head; request; request = request->nextDuplicate()) {
      if (request->hasTarget(target)) request->clearCallback();
    }
  }
}

void KRVBRAIDTileService::removeTile(const std::shared_ptr<const KRVTileCoords>& coords) {
  if (memCache_) memCache_->removeObjectForKey(coords);
  offlineTileDataCache_->deleteTileWithCoords(coords, nullptr);
  tileDataCache_->deleteTileWithCoords(coords, nullptr);
}

void KRVBRAIDTileService::setDataCacheReservationsAreInitialized() {
  tileDataCache_->setReservationsAreInitialized();
}

void KRVBRAIDTileService::reserveSetInDataCache(const KRVTileCoordsSet& coordsSet,
                                                const void* client) {
  tileDataCache_->reserveTileCoordsSet(coordsSet, client);
}

void KRVBRAIDTileService::cancelDataCacheReservationForClient(const void* client) {
  tileDataCache_->cancelReservationForClient(client);
}

void KRVBRAIDTileService::reserveSetInMemCache(const KRVTileCoordsSet& coordsSet,
                                               const void* client) {
  if (memCache_) memCache_->reserveSet(coordsSet, client);
}

void KRVBRAIDTileService::cancelMemCacheReservationForClient(const void* client) {
  if (memCache_) memCache_->cancelReservationForClient(client);
}

// --- Memory cache ---

void KRVBRAIDTileService::updateMemCache(const std::shared_ptr<KRVTile>& tile,
                                         const std::shared_ptr<const KRVTileCoords>& coords,
                                         const char* /*debugSource*/) {
  // Null tiles and tile-store tiles are never put in memory.
  if (!memCache_ || !tile || tile->isTileStoreTile()) return;
  memCache_->setObject(tile, coords);
}

std::shared_ptr<KRVTile> KRVBRAIDTileService::tileFromMemCache(
    const std::shared_ptr<const KRVTileCoords>& coords, bool touchDataCache) {
  if (!memCache_) return nullptr;
  std::shared_ptr<KRVTile> tile = memCache_->objectForKey(coords);
  if (!tile) return nullptr;
  std::shared_ptr<const KRVTileTypeExpirations> rules = expirations();
  auto state = tile->expirationState();
  // A tile expires only when the state, the rules and the clock are all present; otherwise it is
  // kept. An expired tile is removed and treated as a miss.
  if (state && rules && timingClock_ && state->hasExpiredForClock(*timingClock_, *rules)) {
    memCache_->removeObjectForKey(coords);
    return nullptr;
  }
  if (touchDataCache) tileDataCache_->touchTileForTileCoords(coords);
  return tile;
}

void KRVBRAIDTileService::updateMemCacheOnBehalfOf(const std::shared_ptr<KRVTile>& tile,
                                                   const KRVTileRequest& request) {
  int32_t fetchType;
  {
    std::lock_guard lock(mutex_);
    // Read under the lock because duplicates join a chain under it, which can change the
    // aggregate.
    fetchType = request.aggregateFetchType();
  }
  // Prefetched tiles reach the disk cache but not memory, unless an on-screen request joined.
  if (fetchType == kFetchTypeOnScreen) {
    updateMemCache(tile, request.tileCoords(), "KRVTileDataCache");
  }
}

// --- Requests ---

KRVBRAIDTileService::RequestPtr KRVBRAIDTileService::lookupRequestForCoords(
    const CoordsPtr& coords, const RequestPtr& cacheOnlyRequest, bool shouldUnregister) {
  std::lock_guard lock(mutex_);
  // A cache-only request is taken out of its list and returned even if it was no longer there.
  if (cacheOnlyRequest) {
    auto found =
        std::find(cacheRequestsInFlight_.begin(), cacheRequestsInFlight_.end(), cacheOnlyRequest);
    if (found != cacheRequestsInFlight_.end()) cacheRequestsInFlight_.erase(found);
    return cacheOnlyRequest;
  }
  auto found = requestsInFlight_.find(CoordsKey{coords});
  // A network head that is missing is reported and gives null, so no callbacks run.
  if (found == requestsInFlight_.end()) {
    KRV_REPORT_ERROR_INTERNAL("Coords %s, wasn't listed as inFlight, KRVBRAIDTileService: %s",
                              coords->stringValue().c_str(), name().c_str());
    return nullptr;
  }
  RequestPtr head = found->second;
  if (shouldUnregister) requestsInFlight_.erase(found);
  return head;
}

void KRVBRAIDTileService::callCallbacksForRequest(const RequestPtr& request,
                                                  KRVTileRequestStatus status,
                                                  const std::shared_ptr<KRVTile>& tile) {
  for (RequestPtr member = request; member; member = member->nextDuplicate()) {
    member->invokeCallback(*this, status, tile);
  }
}

void KRVBRAIDTileService::completeRequestsForCoords(const CoordsPtr& coords,
                                                    KRVTileRequestStatus status,
                                                    const std::shared_ptr<KRVTile>& tile,
                                                    const RequestPtr& cacheOnlyRequest) {
  // Intermediate statuses leave the chain registered so that the final answer still reaches every
  // member; any other status unregisters it.
  bool intermediate = status == KRVTileRequestStatus::kTileWhileRefreshing ||
                      status == KRVTileRequestStatus::kRequestSent;
  RequestPtr request = lookupRequestForCoords(coords, cacheOnlyRequest, !intermediate);
  if (request) callCallbacksForRequest(request, status, tile);
}

void KRVBRAIDTileService::internalRequestTile(const CoordsPtr& coords, int32_t fetchType,
                                              const std::weak_ptr<KRVTileServiceTarget>& target,
                                              bool allowNetworkFetch, bool forceValidate) {
  auto request = std::make_shared<KRVTileRequest>(coords, fetchType, target);
  bool joined = false;
  RequestPtr cacheOnly;
  {
    std::lock_guard lock(mutex_);
    // A network request joins an existing chain for the same coords, or else becomes its head.
    if (allowNetworkFetch) {
      auto found = requestsInFlight_.find(CoordsKey{coords});
      if (found != requestsInFlight_.end()) {
        found->second->addDuplicate(request);
        joined = true;
      } else {
        requestsInFlight_.emplace(CoordsKey{coords}, request);
      }
    } else {
      cacheRequestsInFlight_.push_back(request);
      cacheOnly = request;
    }
  }

  std::shared_ptr<KRVTile> memTile = tileFromMemCache(coords, true);
  // A not-found marker in memory means the tile is known to be absent, so the lookup stops here.
  if (isMarker(memTile)) {
    if (joined) {
      // The head's own answer finishes the chain; the newcomer learns the same.
      request->invokeCallback(*this, KRVTileRequestStatus::kNotFound, nullptr);
      return;
    }
    completeRequestsForCoords(coords, KRVTileRequestStatus::kNotFound, nullptr, cacheOnly);
    return;
  }
  // The newcomer is already in the head's chain and will also hear the head's final answer, so
  // this tile is given only as refreshing.
  if (memTile && joined) {
    request->invokeCallback(*this, KRVTileRequestStatus::kTileWhileRefreshing, memTile);
    return;
  }
  if (memTile) {
    bool needsUpdate = false;
    RequestPtr taken;
    {
      std::lock_guard lock(mutex_);
      ++cacheMetrics_.memCacheHits;
      // Cache-only requests never refresh; when a refresh is needed, the chain stays registered
      // for the server answer.
      needsUpdate = allowNetworkFetch && shouldRequestUpdate(memTile, forceValidate, *request);
      taken = lookupRequestForCoords(coords, cacheOnly, !needsUpdate);
    }
    if (taken) {
      callCallbacksForRequest(
          taken,
          needsUpdate ? KRVTileRequestStatus::kTileWhileRefreshing : KRVTileRequestStatus::kTile,
          memTile);
    }
    if (!needsUpdate) return;
  } else if (joined) {
    return;
  }

  std::weak_ptr<KRVBRAIDTileService> weak = shared_from_this();
  loadTileFromTileCacheForRequest(
      request, [weak, request, allowNetworkFetch, forceValidate](std::shared_ptr<KRVTile> tile) {
        if (auto self = weak.lock()) {
          self->continueAfterDiskStage(request, tile, allowNetworkFetch, forceValidate);
        }
      });
}

// The offline cache is tried only when the disk cache gave no tile and the service is still alive.
void KRVBRAIDTileService::loadTileFromTileCacheForRequest(const RequestPtr& request,
                                                          TileHandler handler) {
  std::weak_ptr<KRVBRAIDTileService> weak = shared_from_this();
  loadTileFromTileCache(
      tileDataCache_, request, [weak, request, handler](std::shared_ptr<KRVTile> tile) {
        auto self = weak.lock();
        if (tile || !self) {
          handler(std::move(tile));
          return;
        }
        self->loadTileFromTileCache(self->offlineTileDataCache_, request, handler);
      });
}

void KRVBRAIDTileService::loadTileFromTileCache(
    const std::shared_ptr<KRVOfflineTileDataCache>& cache, const RequestPtr& request,
    TileHandler handler) {
  std::weak_ptr<KRVBRAIDTileService> weak = shared_from_this();
  std::weak_ptr<KRVOfflineTileDataCache> weakCache = cache;
  // This enter is paired with the leave after the handler runs, so a wait on the group covers the
  // handler too.
  dispatchGroup_->enter();
  cache->loadTileForTileCoords(
      request->tileCoords(), request->dataVersion(),
      [weak, weakCache, request, handler](bool found, const std::optional<platform::Data>& data,
                                          bool isTileStoreData, int32_t /*perTileEpoch*/,
                                          int32_t serverPerTileEpoch, int64_t validationTime) {
        auto self = weak.lock();
        std::shared_ptr<KRVTile> tile;
        if (self) {
          tile = self->tileFromCacheAnswer(weakCache.lock(), *request, found, data, isTileStoreData,
                                           serverPerTileEpoch, validationTime);
          if (tile) self->updateMemCacheOnBehalfOf(tile, *request);
        }
        handler(std::move(tile));
        if (self) self->dispatchGroup_->leave();
      });
}

std::shared_ptr<KRVTile> KRVBRAIDTileService::tileFromCacheAnswer(
    const std::shared_ptr<KRVOfflineTileDataCache>& cache, const KRVTileRequest& request,
    bool found, const std::optional<platform::Data>& data, bool isTileStoreData,
    int32_t serverPerTileEpoch, int64_t validationTime) {
  const CoordsPtr& coords = request.tileCoords();
  // Empty data counts as no data. Data that cannot be decoded is deleted from the cache so it is
  // not read again.
  if (data && data->size() > 0) {
    // A decoded tile carries its own per-tile epoch; the stored one is not used.
    auto tile = tryDecodeTileFromTileData(*data, nullptr, isTileStoreData, coords, validationTime);
    if (tile) {
      tile->refreshServerPerTileEpoch(serverPerTileEpoch, validationTime);
      return tile;
    }
    KRVCLog("Got tile data from cache that couldn't be decoded; coords %s, %s::%s",
            coords->stringValue().c_str(), typeid(*this).name(), name().c_str());
    if (cache) cache->deleteTileWithCoords(coords, nullptr);
    return nullptr;
  }
  // Found with no data falls to the empty-tile hook, which gives null here.
  if (!found) return nullptr;
  return emptyTileForTileCoords(coords, validationTime, serverPerTileEpoch, request.dataVersion());
}

void KRVBRAIDTileService::continueAfterDiskStage(const RequestPtr& request,
                                                 const std::shared_ptr<KRVTile>& tile,
                                                 bool allowNetworkFetch, bool forceValidate) {
  const CoordsPtr& coords = request->tileCoords();
  // Only a cache-only request is passed on, so the lookup uses its list.
  RequestPtr cacheOnly = allowNetworkFetch ? nullptr : request;
  bool needsUpdate = false;
  RequestPtr taken;
  if (tile) {
    {
      std::lock_guard lock(mutex_);
      ++cacheMetrics_.diskCacheHits;
      needsUpdate = allowNetworkFetch && shouldRequestUpdate(tile, forceValidate, *request);
      taken = lookupRequestForCoords(coords, cacheOnly, !needsUpdate);
      if (taken && taken->forcedToFail()) {
        // The one callback made under the service lock; its callers heard status 4 already.
        if (needsUpdate) lookupRequestForCoords(coords, cacheOnly, true);
        callCallbacksForRequest(taken, KRVTileRequestStatus::kFailed, nullptr);
        return;
      }
    }
    if (taken) {
      callCallbacksForRequest(
          taken,
          needsUpdate ? KRVTileRequestStatus::kTileWhileRefreshing : KRVTileRequestStatus::kTile,
          tile);
    }
  } else if (!allowNetworkFetch) {
    // A cache-only request with no tile in either cache fails.
    completeRequestsForCoords(coords, KRVTileRequestStatus::kFailed, nullptr, cacheOnly);
    return;
  } else {
    needsUpdate = true;
  }
  if (!needsUpdate) return;
  // On a disk miss the head is looked up without unregistering it, so it stays registered for the
  // server answer; every member is told a request was sent before it is queued.
  if (!taken) taken = lookupRequestForCoords(coords, nullptr, false);
  if (!taken) return;
  callCallbacksForRequest(taken, KRVTileRequestStatus::kRequestSent, nullptr);
  queueServerRequest(taken);
}

// Checks in order: tile-store tiles always update; versions differ (both known, -1 meaning
// unknown; for example 5 against 4); forced validation; then only on-screen requests whose
// per-tile time has expired. Prefetches are never refreshed for expiry.
bool KRVBRAIDTileService::shouldRequestUpdate(const std::shared_ptr<KRVTile>& tile,
                                              bool forceValidate, KRVTileRequest& outgoingRequest) {
  if (tile->isTileStoreTile()) return true;
  int32_t fetchType;
  {
    std::lock_guard lock(mutex_);
    if (dataVersion_ != -1 && tile->dataVersion() != -1 && dataVersion_ != tile->dataVersion()) {
      return true;
    }
    fetchType = outgoingRequest.aggregateFetchType();
  }
  if (forceValidate) {
    outgoingRequest.setPerTileEpoch(tile->perTileEpoch());
    return true;
  }
  if (fetchType != kFetchTypeOnScreen) return false;
  auto state = tile->expirationState();
  if (!state || !timingClock_ ||
      !state->hasPerTileExpiredForClock(*timingClock_, perTileExpirationPeriodMS())) {
    return false;
  }
  outgoingRequest.setPerTileEpoch(tile->perTileEpoch());
  return true;
}

// As written here, no empty tile is made and any coords may join a batch.
std::shared_ptr<KRVTile> KRVBRAIDTileService::emptyTileForTileCoords(
    const std::shared_ptr<const KRVTileCoords>&, int64_t, int32_t, int32_t) {
  return nullptr;
}

bool KRVBRAIDTileService::canIncludeTileCoords(const KRVTileCoords&,
                                               const std::vector<RequestPtr>&) {
  return true;
}

std::shared_ptr<KRVTile> KRVBRAIDTileService::tryDecodeTileFromTileData(
    const platform::Data& data, std::shared_ptr<const KRVx_PBGeneratedMessage> tileProto,
    bool isTileStoreData, const std::shared_ptr<const KRVTileCoords>& coords,
    int64_t validationTime) {
  // Any decoding exception is reported and turned into null, so callers treat it as no tile.
  try {
    return decodeTileFromTileData(data, std::move(tileProto), isTileStoreData, coords,
                                  validationTime);
  } catch (const platform::Exception& e) {
    KRV_REPORT_ERROR_INTERNAL("%s failed to decode tile %s, %s: %s", typeid(*this).name(),
                              coords->stringValue().c_str(), e.name().c_str(), e.reason().c_str());
  } catch (const std::exception& e) {
    KRV_REPORT_ERROR_INTERNAL("%s failed to decode tile %s, %s", typeid(*this).name(),
                              coords->stringValue().c_str(), e.what());
  }
  return nullptr;
}

// --- Batches ---

void KRVBRAIDTileService::queueServerRequest(const RequestPtr& request) {
  std::shared_ptr<KRVBatchTileRequest> opened;
  {
    std::lock_guard lock(mutex_);
    // The head must still be registered, or the request is reported and dropped.
    if (!requestsInFlight_.count(CoordsKey{request->tileCoords()})) {
      KRV_REPORT_ERROR_INTERNAL("Should have already been in flight, KRVBRAIDTileService: %s",
                                name().c_str());
      return;
    }
    ++cacheMetrics_.networkRequests;
    // Closing swaps in a fresh array, so the push below goes to a new batch opened just after.
    if (braidRequest_ && !canIncludeTileCoords(*request->tileCoords(), *requestsForNextBatch_)) {
      stopAddingToRequest(braidRequest_.get());
    }
    requestsForNextBatch_->push_back(request);
    if (!braidRequest_) {
      braidRequest_ =
          std::make_shared<KRVBatchTileRequest>(shared_from_this(), requestsForNextBatch_);
      opened = braidRequest_;
    }
    // A full batch is closed at once, so the next request opens another.
    if (requestsForNextBatch_->size() >= maxRequestPerBatch()) {
      stopAddingToRequest(braidRequest_.get());
    }
  }
  // Sent outside the lock; the batch keeps taking requests until it is closed.
  if (opened) connection_->sendRequest(opened);
}

void KRVBRAIDTileService::stopAddingToRequest(const KRVBatchTileRequest* batch) {
  std::lock_guard lock(mutex_);
  // Only the open batch can be closed, so a second close of the same batch, at serialization and
  // again on failure, does nothing.
  if (!batch || batch != braidRequest_.get()) return;
  requestsForNextBatch_ = std::make_shared<std::vector<RequestPtr>>();
  braidRequest_.reset();
}

int32_t KRVBRAIDTileService::fetchTypeForTileRequests(const std::vector<RequestPtr>& requests) {
  std::lock_guard lock(mutex_);
  // The result is the smallest aggregate fetch type; an empty list gives prefetch.
  if (requests.empty()) return kFetchTypePrefetch;
  int32_t fetchType = requests.front()->aggregateFetchType();
  for (const auto& request : requests)
    fetchType = std::min(fetchType, request->aggregateFetchType());
  return fetchType;
}

// --- Start-up ---

void KRVBRAIDTileService::startupTileDataCaches() {
  std::weak_ptr<KRVBRAIDTileService> weak = shared_from_this();
  // The disk cache starts first, then the offline cache; the locale is the connection's first
  // language, or empty without a connection.
  tileDataCache_->runWhenStarted([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->offlineTileDataCache_->runWhenStarted([weak] {
      auto self = weak.lock();
      if (!self) return;
      std::string locale =
          self->connection_ ? self->connection_->clientDescription()->firstLanguage() : "";
      self->internalCompleteTileDataCacheStartupWithLocale(locale);
    });
  });
}

void KRVBRAIDTileService::internalCompleteTileDataCacheStartupWithLocale(
    const std::string& locale) {
  {
    std::lock_guard lock(mutex_);
    hasCacheInitFinished_ = true;
    if (auto version = tileDataCache_->propertyForKey(kTileDataVersionKey)) {
      dataVersion_ = static_cast<int32_t>(version->intValue(-1));
    }
  }
  std::optional<platform::Value> stored = tileDataCache_->propertyForKey(kLocaleKey);
  // On the first run there is no stored locale, so it is only stored; a different stored locale
  // wipes the disk cache first.
  if (!stored || stored->stringValue() != locale) {
    if (stored) {
      // Tiles carry their labels in one language: another language makes them all stale.
      std::weak_ptr<KRVBRAIDTileService> weak = shared_from_this();
      tileDataCache_->deleteTileDataCacheWithCompletionHandler([weak] {
        if (auto self = weak.lock()) self->notifyCachesInvalidated();
      });
    }
    storeProperty(kLocaleKey, locale);
  }
  verifyDiskCacheServerSchemaVersion();
  completeTileDataCacheStartup();
  // Resuming lets every request queued since construction run.
  startQueue_->resume();
  std::weak_ptr<KRVBRAIDTileService> weak = shared_from_this();
  platform::DispatchQueue::main()->async([weak] {
    if (auto self = weak.lock()) {
      platform::NotificationCenter::defaultCenter()->post(kKRVTileServiceCacheWasInitialized, self);
    }
  });
}

bool KRVBRAIDTileService::waitForWorkQueueWithTimeout(double seconds) {
  // The timeout is cut to whole milliseconds (1.2345 s becomes 1.234). Each of the three waits
  // gets the full timeout, and the result is true only if all three finish.
  bool done =
      dispatchGroup_->wait(static_cast<double>(static_cast<int64_t>(seconds * 1000)) / 1000.0);
  bool disk = tileDataCache_->waitForQueueWithTimeout(seconds);
  bool offline = offlineTileDataCache_->waitForQueueWithTimeout(seconds);
  return done && disk && offline;
}
