#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/krv_lru_cache.h"
#include "platform/foundation/notification_center.h"
#include "tiles/tile_coords_tombstone_tracker.h"
#include "tiles/tile_expiration_state.h"
#include "tiles/tile_request_coordinator.h"
#include "tiles/tile_service.h"
#include "vector/global_style_gate.h"
#include "vector/tile_observer.h"

// The metadata an observer took from one tile, with what tells whether it is still good.
class KRVCachedMetadataTile {
 public:
  KRVCachedMetadataTile(std::shared_ptr<void> metadata, int32_t sourceTileDataVersion,
                        std::shared_ptr<KRVTileExpirationState> expirationState)
      : metadata_(std::move(metadata)),
        sourceTileDataVersion_(sourceTileDataVersion),
        expirationState_(std::move(expirationState)) {}

  const std::shared_ptr<void>& metadata() const { return metadata_; }
  int32_t sourceTileDataVersion() const { return sourceTileDataVersion_; }
  const std::shared_ptr<KRVTileExpirationState>& expirationState() const {
    return expirationState_;
  }

 private:
  const std::shared_ptr<void> metadata_;
  const int32_t sourceTileDataVersion_;
  const std::shared_ptr<KRVTileExpirationState> expirationState_;
};

// Where the tile service of a tile type comes from (the map view's tile service registry).
using KRVTileServiceLookup =
    std::function<std::shared_ptr<KRVTileService>(const std::shared_ptr<KRVTileType>&)>;

// A tile observer that fetches the tiles of its tile type itself, through the tile service's
// caches and the request coordinator, takes metadata from each, keeps the metadata in a small
// cache, and tells its subclass which coordinates came (with their metadata) and went. It does
// nothing with the metadata itself: subclasses (indoor buildings, search results) fill in the
// extraction and the reactions.
//
// Viewport changes are applied at once only while no request is outstanding and updates are not
// paused; otherwise they wait, merged, until the last outstanding request has been answered
// (whatever the answer) or updates resume. One re-entrant lock guards everything; the subclass
// hooks run with it held, and it may be held while the coordinator is called.
class KRVTileFetchingTileObserver
    : public KRVTileObserver,
      public std::enable_shared_from_this<KRVTileFetchingTileObserver> {
 public:
  template <typename Kind, typename... Args>
  static std::shared_ptr<Kind> make(Args&&... args) {
    auto observer = std::make_shared<Kind>(std::forward<Args>(args)...);
    observer->startObserving();
    return observer;
  }

  KRVTileFetchingTileObserver(int32_t startingZoomLevel, uint64_t tileCacheCapacity,
                              bool onlyWantsBaseTiles, TileTypeSet tileTypesHandled,
                              KRVTileServiceLookup tileServiceRegistry,
                              std::shared_ptr<const KRVGlobalStyleGate> styleTableService,
                              std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator);
  ~KRVTileFetchingTileObserver() override;
  KRVTileFetchingTileObserver(const KRVTileFetchingTileObserver&) = delete;
  KRVTileFetchingTileObserver& operator=(const KRVTileFetchingTileObserver&) = delete;

  // KRVTileObserver.
  const TileTypeSet& tileTypesHandled() const override { return tileTypesHandled_; }
  bool onlyWantsBaseTiles() const override { return onlyWantsBaseTiles_; }
  const std::shared_ptr<platform::DispatchQueue>& dispatchQueue() const override {
    return dispatchQueue_;
  }
  void viewportTilesAdded(const CoordsSet& added, const CoordsSet& removed,
                          const std::shared_ptr<KRVTileType>& tileType,
                          const krvcore::model::WrappedFrustum2D& frustum) override;
  void didSwitchToBaseTileType(const std::shared_ptr<KRVTileType>& tileType) override;
  void didRemoveTileObserver() override;

  bool pauseUpdates() const;
  // Resuming delivers the changes held meanwhile, merged, at once.
  void setPauseUpdates(bool pause);

  std::shared_ptr<KRVTileService> tileService() const;
  bool blockNetworkFetches() const;
  CoordsSet visibleTileCoords() const;
  size_t outstandingRequestCount() const;
  // The metadata tile cached for the coordinates, without any validity test.
  std::shared_ptr<KRVCachedMetadataTile> cachedMetadataTile(const Coords& coords) const;
  int32_t startingZoomLevel() const { return startingZoomLevel_; }

  // Called by the tile service (through the observer's targets).
  void tileServiceCachedCoords(KRVTileService& service, const Coords& coords,
                               KRVTileRequestStatus status, const std::shared_ptr<KRVTile>& tile);
  void tileServiceRequestedCoords(KRVTileService& service, const Coords& coords,
                                  KRVTileRequestStatus status,
                                  const std::shared_ptr<KRVTile>& tile);

 protected:
  // Subclass hooks, all called with the lock held. Nothing here.
  virtual std::shared_ptr<void> metadataFromTile(const std::shared_ptr<KRVTile>& /*tile*/) {
    return nullptr;
  }
  virtual void addedTileCoords(const Coords& /*coords*/,
                               const std::shared_ptr<void>& /*metadata*/) {}
  virtual void removedTileCoords(const Coords& /*coords*/) {}
  // True when no request is outstanding.
  virtual void addRemoveFinished(bool /*finished*/) {}
  virtual void clearState() { clearCaches(); }

  // Empties the metadata cache and the tombstones.
  void clearCaches();
  std::recursive_mutex& lock() const { return lock_; }

 private:
  class Target;
  // A request on its way: a cache-only look-up has no context.
  struct RequestMarker {
    std::shared_ptr<KRVTileRequestCoordinatorContext> context;
  };

  void startObserving();
  void applyViewportChange(const CoordsSet& added, const CoordsSet& removed);
  void addCoords(const Coords& coords);
  void removeCoords(const Coords& coords);
  void mergePendingAdds(const CoordsSet& added, const CoordsSet& removed);
  std::shared_ptr<KRVCachedMetadataTile> cachedTileForCoords(const Coords& coords,
                                                             bool* dataVersionMismatch,
                                                             bool* perTileExpired);
  void requestTile(const Coords& coords, bool skipCacheCheck);
  void requestFromCoordinator(const Coords& coords);
  void processAndAddTileToCache(const std::shared_ptr<KRVTile>& tile, const Coords& coords);
  // Delivers held changes once nothing is outstanding any more.
  void afterRequestFinished();
  void updateBlockNetworkFetches();
  void markDead(const Coords& coords, bool isLongTerm);
  // Forgets the request, marks the coordinates dead and delivers what was held.
  void requestFailed(const Coords& coords, bool isLongTerm);
  bool isWanted(const Coords& coords) const;

  const KRVTileServiceLookup tileServiceRegistry_;
  const std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator_;
  std::shared_ptr<KRVTileService> tileService_;
  std::unordered_map<Coords, RequestMarker, KRVTileCoordsHash, KRVTileCoordsEqual> coordsNeeded_;
  KRVTileCoordsTombstoneTracker coordTombstones_;
  std::shared_ptr<platform::DispatchQueue> dispatchQueue_;
  // Keys compare by value: the same place arrives in new coordinate objects.
  struct CacheKey {
    Coords coords;
    bool operator==(const CacheKey& other) const { return coords->isEqual(other.coords.get()); }
  };
  struct CacheKeyHash {
    size_t operator()(const CacheKey& key) const { return KRVTileCoordsHash()(key.coords); }
  };
  std::shared_ptr<KRVLRUCache<CacheKey, KRVCachedMetadataTile, CacheKeyHash>> tileCache_;
  CoordsSet visibleTileCoords_;
  CoordsSet pendingAdds_;
  CoordsSet pendingRemoves_;
  const int32_t startingZoomLevel_;
  const std::shared_ptr<const KRVGlobalStyleGate> styleTableService_;
  bool blockNetworkFetches_ = false;
  const bool onlyWantsBaseTiles_;
  bool pauseUpdates_ = false;
  bool applyingChange_ = false;
  const TileTypeSet tileTypesHandled_;

  std::shared_ptr<Target> cachedTarget_;
  std::shared_ptr<Target> requestedTarget_;
  std::vector<platform::NotificationObserverToken> observerTokens_;
  mutable std::recursive_mutex lock_;
};
