#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "overlays/tile_layer.h"
#include "platform/foundation/dispatch_group.h"
#include "platform/foundation/dispatch_queue.h"
#include "tiles/tile.h"
#include "tiles/tile_service.h"
#include "tileservice/cacheable_tile_data.h"
#include "tileservice/tile_mem_cache.h"

class KRVTileServiceRegistry;
class KRVTileTypeExpirations;
class KRVTimingClock;

// One caller's request to the custom tile service. Requests for the same coordinates chain
// behind the first, which alone may go to the layer; a request is answered once at most, under
// its own lock, and a cancelled one is still completed but calls nothing.
class KRVCustomTileRequest {
 public:
  KRVCustomTileRequest(std::shared_ptr<const KRVTileCoords> coords,
                       const std::shared_ptr<KRVTileServiceTarget>& target);

  // The newcomer goes right after this request (taking over its next request).
  void addDuplicate(const std::shared_ptr<KRVCustomTileRequest>& request);
  const std::shared_ptr<KRVCustomTileRequest>& nextDuplicate() const { return next_; }
  const std::shared_ptr<const KRVTileCoords>& tileCoords() const { return coords_; }
  std::shared_ptr<KRVTileServiceTarget> target() const;
  bool hasTarget(const KRVTileServiceTarget* target) const;
  void clearCallback();
  void invokeCallbackWithTileService(KRVTileService& service, KRVTileRequestStatus status,
                                     const std::shared_ptr<KRVTile>& tile);
  std::string description() const;

 private:
  const std::shared_ptr<const KRVTileCoords> coords_;
  mutable std::mutex mutex_;
  std::weak_ptr<KRVTileServiceTarget> target_;
  const KRVTileServiceTarget* targetID_ = nullptr;
  bool calledToComplete_ = false;
  std::shared_ptr<KRVCustomTileRequest> next_;
};

// The tile service behind an application tile layer: a memory cache that also remembers the
// coordinates without a tile, one request to the layer per coordinates however many callers ask,
// and the layer's images turned into PNG image tiles of edge 256 of the application tile overlay
// type. Requests start on a concurrent start queue and answers are processed on a concurrent
// completion queue, all in one dispatch group. The service lock is held while the layer's
// requestTileForX runs, so a slow layer holds up the service's other requests; the lock is
// recursive because the layer may call back (clearTileCache) from there. Any thread.
class KRVCustomTileService : public KRVTileService,
                             public KRVTileReceiver,
                             public KRVTileInvalidator,
                             public std::enable_shared_from_this<KRVCustomTileService> {
  struct Passkey {};

 public:
  static constexpr int32_t kTileEdgeLength = 256;

  // Becomes the layer's invalidator. A memory cache size of 0 keeps no memory cache.
  static std::shared_ptr<KRVCustomTileService> create(std::shared_ptr<KRVTileLayer> layer,
                                                      std::shared_ptr<KRVTimingClock> timingClock,
                                                      uint64_t memCacheSize, std::string name);
  KRVCustomTileService(Passkey, std::shared_ptr<KRVTileLayer> layer,
                       std::shared_ptr<KRVTimingClock> timingClock, uint64_t memCacheSize,
                       std::string name);
  ~KRVCustomTileService() override;

  // KRVTileService.
  void requestTile(const std::shared_ptr<const KRVTileCoords>& coords,
                   const std::shared_ptr<KRVTileServiceTarget>& target) override;
  // From the memory cache only: a miss fails at once.
  void requestCachedTile(const std::shared_ptr<const KRVTileCoords>& coords,
                         const std::shared_ptr<KRVTileServiceTarget>& target) override;
  // Prefetching asks the application for nothing.
  void prefetchTile(const std::shared_ptr<const KRVTileCoords>&, int32_t,
                    const std::shared_ptr<KRVTileServiceTarget>&) override {}
  void removeTile(const std::shared_ptr<const KRVTileCoords>& coords) override;
  void cancelCallback(const KRVTileServiceTarget* target) override;
  const std::shared_ptr<KRVTimingClock>& timingClock() const override { return timingClock_; }
  std::shared_ptr<const KRVTileTypeExpirations> expirations() const override;
  int64_t perTileExpirationPeriodMS() const override { return -1; }
  int32_t dataVersion() const override { return 0; }
  const std::string& name() const override { return name_; }

  // Empties the memory cache (not-found marks included), then announces it.
  void deleteTileCaches();
  // Posts kKRVTileServiceCachesWereInvalidated with the service.
  void notifyCachesInvalidated();
  void reserveSetInDataCache(const KRVTileCoordsSet& keys, const void* client);
  void cancelDataCacheReservationForClient(const void* client);

  // KRVTileInvalidator.
  void invalidateReceivedTiles() override { deleteTileCaches(); }
  // KRVTileReceiver: processed on the completion queue.
  void receiveTileWithX(uint32_t x, uint32_t y, uint32_t zoom,
                        std::shared_ptr<platform::Image> image) override;

  const std::shared_ptr<KRVTileLayer>& layer() const { return layer_; }
  // What the layer is handed to answer into: it reaches the service weakly, since the service
  // owns the layer and a layer may keep its receiver (a fetch in flight, or an application that
  // answers later); an answer that comes after the service went is dropped.
  const std::shared_ptr<KRVTileReceiver>& layerReceiver() const { return layerReceiver_; }
  uint64_t memCacheHits() const;
  uint64_t networkRequests() const;
  // Waits for every start and completion so far; false on time-out.
  bool waitForQueueWithTimeout(double seconds) { return group_->wait(seconds); }

 private:
  // Coordinates as the layer sees them: its answers carry no request parameters.
  using Key = std::tuple<int32_t, int32_t, int32_t>;
  static Key KeyOf(const KRVTileCoords& coords) {
    return {coords.zoom(), coords.x(), coords.y()};
  }

  // The work on the queue, in the group, with the service kept alive until it is done.
  void runInGroup(const std::shared_ptr<platform::DispatchQueue>& queue,
                  std::function<void(KRVCustomTileService&)> work);
  void internalRequestTile(const std::shared_ptr<const KRVTileCoords>& coords,
                           const std::shared_ptr<KRVTileServiceTarget>& target,
                           bool allowNetworkFetch);
  void sendRequest(const KRVTileCoords& coords);
  void processAnswer(uint32_t x, uint32_t y, uint32_t zoom,
                     const std::shared_ptr<platform::Image>& image);
  void completeRequestsForCoords(const std::shared_ptr<const KRVTileCoords>& coords,
                                 KRVTileRequestStatus status,
                                 const std::shared_ptr<KRVTile>& tile,
                                 const std::shared_ptr<KRVCustomTileRequest>& cacheOnlyRequest);
  std::shared_ptr<KRVTile> cachedTile(const std::shared_ptr<const KRVTileCoords>& coords);

  const std::shared_ptr<KRVTileLayer> layer_;
  std::shared_ptr<KRVTileReceiver> layerReceiver_;
  const std::shared_ptr<KRVTimingClock> timingClock_;
  const std::shared_ptr<KRVTileTypeExpirations> expirations_;
  const std::shared_ptr<KRVTile> notFoundMarker_;
  std::unique_ptr<KRVTileMemCache> memCache_;
  const std::string name_;
  const std::shared_ptr<platform::DispatchQueue> startQueue_;
  const std::shared_ptr<platform::DispatchQueue> completionQueue_;
  const std::shared_ptr<platform::DispatchGroup> group_;

  mutable std::recursive_mutex mutex_;
  std::map<Key, std::shared_ptr<KRVCustomTileRequest>> requestsInFlight_;
  std::vector<std::shared_ptr<KRVCustomTileRequest>> cacheRequestsInFlight_;
  uint64_t memCacheHits_ = 0;
  uint64_t networkRequests_ = 0;
};

// The service of a tile layer on a map: named "sdkLayer_<the layer's address>", with a memory
// cache of 96 tiles and the registry's clock. Not kept by the registry.
std::shared_ptr<KRVCustomTileService> KRVCustomTileServiceWithLayer(
    const KRVTileServiceRegistry& registry, const std::shared_ptr<KRVTileLayer>& layer);
