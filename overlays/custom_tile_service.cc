/*
 * Implements the tile service between map tile requests and an application's tile layer. Requests
 * are moved onto the start queue and registered as in flight. Network requests go in a map keyed
 * by zoom, x and y, with later callers chained behind the first; cache-only requests go in a list.
 * Each is then answered from the memory cache or sent to the layer. The layer answers into a weak
 * receiver that moves the work to the completion queue, where the image becomes a PNG image tile,
 * is cached, and completes every chained request for its key. In-flight bookkeeping and counters
 * share the service's recursive lock, while target callbacks run outside it under each request's
 * own lock; queued work and notifications use shared_from_this, so the service must come from
 * create.
 */
#include "overlays/custom_tile_service.h"

#include <algorithm>
#include <cstdio>

#include "base/internal_report.h"
#include "platform/foundation/notification_center.h"
#include "platform/graphics/image_codec.h"
#include "tiles/image_tile.h"
#include "tiles/tile_type.h"
#include "tiles/tile_type_expirations.h"
#include "tileservice/not_found_marker_tile.h"
#include "tileservice/tile_request.h"
#include "tileservice/tile_service_registry.h"

namespace {

// Text of a pointer as printf's %p writes it, used in the layer service's name and in request
// descriptions.
std::string Address(const void* object) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", object);
  return text;
}

// Passes the layer's answers on to the service while it lives.
class WeakReceiver : public KRVTileReceiver {
 public:
  explicit WeakReceiver(std::weak_ptr<KRVTileReceiver> service) : service_(std::move(service)) {}
  void receiveTileWithX(uint32_t x, uint32_t y, uint32_t zoom,
                        std::shared_ptr<platform::Image> image) override {
    // An answer that arrives after the service is destroyed fails to lock and is dropped.
    if (auto service = service_.lock()) service->receiveTileWithX(x, y, zoom, std::move(image));
  }

 private:
  const std::weak_ptr<KRVTileReceiver> service_;
};

}  // namespace

// --- KRVCustomTileRequest

KRVCustomTileRequest::KRVCustomTileRequest(std::shared_ptr<const KRVTileCoords> coords,
                                           const std::shared_ptr<KRVTileServiceTarget>& target)
    : coords_(std::move(coords)), target_(target), targetID_(target.get()) {}

// Inserts right after this request, so with head A, adding B then C gives the chain A, C, B;
// completion still walks every node. Called under the service lock, not this request's own lock.
void KRVCustomTileRequest::addDuplicate(const std::shared_ptr<KRVCustomTileRequest>& request) {
  request->next_ = std::move(next_);
  next_ = request;
}

std::shared_ptr<KRVTileServiceTarget> KRVCustomTileRequest::target() const {
  std::lock_guard lock(mutex_);
  return target_.lock();
}

bool KRVCustomTileRequest::hasTarget(const KRVTileServiceTarget* target) const {
  std::lock_guard lock(mutex_);
  // Compared by address only, and a cleared request (targetID_ null) never matches, not even a
  // null target.
  return targetID_ != nullptr && targetID_ == target;
}

void KRVCustomTileRequest::clearCallback() {
  std::lock_guard lock(mutex_);
  target_.reset();
  targetID_ = nullptr;
}

void KRVCustomTileRequest::invokeCallbackWithTileService(KRVTileService& service,
                                                         KRVTileRequestStatus status,
                                                         const std::shared_ptr<KRVTile>& tile) {
  std::lock_guard lock(mutex_);
  // A second completion is a no-op. The callback runs with the request lock held, so a concurrent
  // clearCallback waits until it returns.
  if (calledToComplete_) return;
  calledToComplete_ = true;
  if (auto target = target_.lock()) {
    KRVTileServiceInvokeCallback(target, service, coords_, status, tile, {});
  }
  // Once completed, the request no longer names its target, although it may stay reachable through
  // a chain.
  target_.reset();
  targetID_ = nullptr;
}

std::string KRVCustomTileRequest::description() const {
  std::lock_guard lock(mutex_);
  return "KRVCustomTileRequest " + Address(this) + ": coords:" +
         (coords_ ? coords_->stringValue() : "(null)") + " target:" + Address(targetID_) +
         " selector:tileService";
}

// --- KRVCustomTileService

std::shared_ptr<KRVCustomTileService> KRVCustomTileService::create(
    std::shared_ptr<KRVTileLayer> layer, std::shared_ptr<KRVTimingClock> timingClock,
    uint64_t memCacheSize, std::string name) {
  // The Passkey keeps construction inside this method, which ensures a shared_ptr owns the service
  // before anything calls shared_from_this.
  auto service = std::make_shared<KRVCustomTileService>(Passkey{}, std::move(layer),
                                                        std::move(timingClock), memCacheSize,
                                                        std::move(name));
  // Set here rather than in the constructor because the weak pointer back to the service needs the
  // shared_ptr that only exists after make_shared.
  service->layerReceiver_ =
      std::make_shared<WeakReceiver>(std::static_pointer_cast<KRVTileReceiver>(service));
  if (service->layer_) service->layer_->setTileInvalidator(service);
  return service;
}

// The queue names are built from name_, which is already initialised because it is declared before
// the queues in the class.
KRVCustomTileService::KRVCustomTileService(Passkey, std::shared_ptr<KRVTileLayer> layer,
                                           std::shared_ptr<KRVTimingClock> timingClock,
                                           uint64_t memCacheSize, std::string name)
    : layer_(std::move(layer)),
      timingClock_(std::move(timingClock)),
      expirations_(KRVTileTypeExpirations::expirationsWithNoExpiry()),
      notFoundMarker_(std::make_shared<KRVNotFoundMarkerTile>()),
      name_(std::move(name)),
      startQueue_(platform::DispatchQueue::createConcurrent("com.orvane.Maps.TileStart-" + name_)),
      completionQueue_(
          platform::DispatchQueue::createConcurrent("com.orvane.Maps.TileCompletion-" + name_)),
      group_(platform::DispatchGroup::create()) {
  // A size of 0 leaves memCache_ null, so every lookup misses and nothing is cached or marked not
  // found.
  if (memCacheSize > 0) {
    memCache_ = std::make_unique<KRVTileMemCache>(memCacheSize, true, notFoundMarker_, nullptr);
  }
}

KRVCustomTileService::~KRVCustomTileService() = default;

std::shared_ptr<const KRVTileTypeExpirations> KRVCustomTileService::expirations() const {
  return expirations_;
}

uint64_t KRVCustomTileService::memCacheHits() const {
  std::lock_guard lock(mutex_);
  return memCacheHits_;
}

uint64_t KRVCustomTileService::networkRequests() const {
  std::lock_guard lock(mutex_);
  return networkRequests_;
}

void KRVCustomTileService::requestTile(const std::shared_ptr<const KRVTileCoords>& coords,
                                       const std::shared_ptr<KRVTileServiceTarget>& target) {
  runInGroup(startQueue_, [coords, target](KRVCustomTileService& service) {
    service.internalRequestTile(coords, target, true);
  });
}

void KRVCustomTileService::requestCachedTile(const std::shared_ptr<const KRVTileCoords>& coords,
                                             const std::shared_ptr<KRVTileServiceTarget>& target) {
  runInGroup(startQueue_, [coords, target](KRVCustomTileService& service) {
    service.internalRequestTile(coords, target, false);
  });
}

void KRVCustomTileService::runInGroup(const std::shared_ptr<platform::DispatchQueue>& queue,
                                      std::function<void(KRVCustomTileService&)> work) {
  // The block holds a strong reference, so queued work keeps the service alive even after every
  // caller has released it.
  group_->async(queue, [self = shared_from_this(), work = std::move(work)]() mutable {
    work(*self);
    // Let go before the group is left: once the queues are waited for, no block holds the
    // service any more.
    self.reset();
  });
}

std::shared_ptr<KRVTile> KRVCustomTileService::cachedTile(
    const std::shared_ptr<const KRVTileCoords>& coords) {
  return memCache_ ? memCache_->objectForKey(coords) : nullptr;
}

void KRVCustomTileService::internalRequestTile(const std::shared_ptr<const KRVTileCoords>& coords,
                                               const std::shared_ptr<KRVTileServiceTarget>& target,
                                               bool allowNetworkFetch) {
  // Null coordinates are ignored without any callback.
  if (!coords) return;
  auto request = std::make_shared<KRVCustomTileRequest>(coords, target);
  bool duplicate = false;
  {
    std::lock_guard lock(mutex_);
    if (allowNetworkFetch) {
      // Keyed by zoom, x and y only, so two distinct coordinate objects with equal values share
      // one chain and one ask to the layer.
      auto [it, inserted] = requestsInFlight_.emplace(KeyOf(*coords), request);
      if (!inserted) {
        it->second->addDuplicate(request);
        duplicate = true;
      }
    } else {
      // Cache-only requests are never chained; each is found again later by identity.
      cacheRequestsInFlight_.push_back(request);
    }
  }
  // Non-null only for a cache-only request, telling completeRequestsForCoords to complete that one
  // request rather than the chain in the map.
  const auto cacheOnly = allowNetworkFetch ? nullptr : request;
  const std::shared_ptr<KRVTile> tile = cachedTile(coords);
  // The not-found mark is checked before the duplicate case, so even a request that just joined a
  // chain completes the whole chain for the key with kNotFound at once.
  if (tile && tile == notFoundMarker_) {
    completeRequestsForCoords(coords, KRVTileRequestStatus::kNotFound, nullptr, cacheOnly);
  } else if (duplicate) {
    // Answered with the chain it joined.
  } else if (tile) {
    {
      std::lock_guard lock(mutex_);
      ++memCacheHits_;
    }
    // For a network request this takes and completes the map entry inserted just above.
    completeRequestsForCoords(coords, KRVTileRequestStatus::kTile, tile, cacheOnly);
  } else if (allowNetworkFetch) {
    std::lock_guard lock(mutex_);
    ++networkRequests_;
    // The request stays in requestsInFlight_ until processAnswer completes it. An answer given
    // from inside requestTileForX only queues work on the completion queue, so no completion runs
    // under this lock.
    sendRequest(*coords);
  } else {
    // A cache-only miss fails at once.
    completeRequestsForCoords(coords, KRVTileRequestStatus::kFailed, nullptr, cacheOnly);
  }
}

void KRVCustomTileService::sendRequest(const KRVTileCoords& coords) {
  // Under the service lock, as the application's layer expects its calls one at a time.
  layer_->requestTileForX(static_cast<uint32_t>(coords.x()), static_cast<uint32_t>(coords.y()),
                          static_cast<uint32_t>(coords.zoom()), layerReceiver_);
}

void KRVCustomTileService::receiveTileWithX(uint32_t x, uint32_t y, uint32_t zoom,
                                            std::shared_ptr<platform::Image> image) {
  runInGroup(completionQueue_, [x, y, zoom, image = std::move(image)](KRVCustomTileService& service) {
    service.processAnswer(x, y, zoom, image);
  });
}

void KRVCustomTileService::processAnswer(uint32_t x, uint32_t y, uint32_t zoom,
                                         const std::shared_ptr<platform::Image>& image) {
  // The map's key order is zoom, x, y, while the layer answers with x, y, zoom.
  const Key key{static_cast<int32_t>(zoom), static_cast<int32_t>(x), static_cast<int32_t>(y)};
  std::shared_ptr<const KRVTileCoords> coords;
  {
    std::lock_guard lock(mutex_);
    auto it = requestsInFlight_.find(key);
    // Answered already, or never asked: dropped.
    if (it == requestsInFlight_.end()) return;
    // The head's coordinates become the tile's and the cache's key, since the layer's answer
    // carries only x, y and zoom.
    coords = it->second->tileCoords();
  }
  // The layer's no-tile answer is recognised by pointer identity with kKRVTileLayerNoTile.
  const bool noTile = image == kKRVTileLayerNoTile;
  std::shared_ptr<KRVTile> tile;
  if (image && !noTile) {
    // If PNG encoding fails, tile stays null and the request fails without a not-found mark, as
    // with a null image.
    if (auto png = platform::EncodePNG(*image)) {
      tile = std::make_shared<KRVImageTile>(coords, 0, kTileEdgeLength, *png,
                                            KRVTileTypeApiTileOverlay(), false, 0);
    }
  }
  if (tile) {
    if (memCache_) memCache_->setObject(tile, coords);
    completeRequestsForCoords(coords, KRVTileRequestStatus::kTile, tile, nullptr);
    return;
  }
  // Only "no tile here" is remembered; a missing answer is asked for again next time.
  if (noTile && memCache_) memCache_->markKeyAsNotFound(coords);
  // Even a no-tile answer fails the waiting requests; only later requests get kNotFound, from the
  // cache mark.
  completeRequestsForCoords(coords, KRVTileRequestStatus::kFailed, nullptr, nullptr);
}

void KRVCustomTileService::completeRequestsForCoords(
    const std::shared_ptr<const KRVTileCoords>& coords, KRVTileRequestStatus status,
    const std::shared_ptr<KRVTile>& tile,
    const std::shared_ptr<KRVCustomTileRequest>& cacheOnlyRequest) {
  std::shared_ptr<KRVCustomTileRequest> head;
  {
    std::lock_guard lock(mutex_);
    if (cacheOnlyRequest) {
      auto it = std::find(cacheRequestsInFlight_.begin(), cacheRequestsInFlight_.end(),
                          cacheOnlyRequest);
      if (it != cacheRequestsInFlight_.end()) {
        head = *it;
        cacheRequestsInFlight_.erase(it);
      }
    } else if (auto node = requestsInFlight_.extract(KeyOf(*coords))) {
      head = std::move(node.mapped());
    }
  }
  // The entry was already taken by another completion, so nothing is called and only a log line is
  // written.
  if (!head) {
    KRVCLog("Coords %s, wasn't listed as inFlight, KRVTileService: %s",
            coords->stringValue().c_str(), name_.c_str());
    return;
  }
  // Callbacks run after the service lock is released, walking the chain from the head through
  // nextDuplicate.
  for (auto request = head; request; request = request->nextDuplicate()) {
    request->invokeCallbackWithTileService(*this, status, tile);
  }
}

void KRVCustomTileService::removeTile(const std::shared_ptr<const KRVTileCoords>& coords) {
  if (memCache_) memCache_->removeObjectForKey(coords);
}

void KRVCustomTileService::cancelCallback(const KRVTileServiceTarget* target) {
  std::lock_guard lock(mutex_);
  for (const auto& request : cacheRequestsInFlight_) {
    // Cancelled requests stay listed and are completed later, but their callbacks do nothing.
    if (request->hasTarget(target)) request->clearCallback();
  }
  for (const auto& [key, head] : requestsInFlight_) {
    for (auto request = head; request; request = request->nextDuplicate()) {
      if (request->hasTarget(target)) request->clearCallback();
    }
  }
}

// Only the memory cache is cleared; requests in flight still complete, and their tiles are cached
// afterwards.
void KRVCustomTileService::deleteTileCaches() {
  if (memCache_) memCache_->removeAllObjects();
  notifyCachesInvalidated();
}

void KRVCustomTileService::notifyCachesInvalidated() {
  platform::NotificationCenter::defaultCenter()->post(kKRVTileServiceCachesWereInvalidated,
                                                      shared_from_this());
}

void KRVCustomTileService::reserveSetInDataCache(const KRVTileCoordsSet& keys,
                                                 const void* client) {
  if (memCache_) memCache_->reserveSet(keys, client);
}

void KRVCustomTileService::cancelDataCacheReservationForClient(const void* client) {
  if (memCache_) memCache_->cancelReservationForClient(client);
}

std::shared_ptr<KRVCustomTileService> KRVCustomTileServiceWithLayer(
    const KRVTileServiceRegistry& registry, const std::shared_ptr<KRVTileLayer>& layer) {
  return KRVCustomTileService::create(layer, registry.timingClock(), 96,
                                      "sdkLayer_" + Address(layer.get()));
}
