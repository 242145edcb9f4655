#pragma once

#include <memory>
#include <unordered_map>

#include "base/lru_cache.h"
#include "indoor/indoor_building.h"
#include "indoor/indoor_state.h"
#include "model/feature_id.h"
#include "platform/foundation/notification_center.h"
#include "vector/tile_fetching_tile_observer.h"

class KRVIndoorTileObserver;

class KRVIndoorTileObserverDelegate {
 public:
  virtual ~KRVIndoorTileObserverDelegate() = default;
  // On the thread that finished the batch (a tile thread), with the observer's lock held.
  virtual void indoorTileObserverProcessedTileBatch(KRVIndoorTileObserver& observer) = 0;
};

// Reads the indoor buildings out of the base tiles in view and adds and removes them in the
// indoor state as their tiles come and go. Buildings are cached by the footprint area's feature
// id, so the tiles that carry one area share one building object; each tile adds its piece of
// the footprint under its own coordinates.
class KRVIndoorTileObserver : public KRVTileFetchingTileObserver {
 public:
  static constexpr int32_t kStartingZoomLevel = 14;
  static constexpr uint64_t kBuildingCacheCapacity = 50;
  // Tiles of metadata kept: a tablet shows more of them.
  static uint64_t tileCacheCapacity();

  static std::shared_ptr<KRVIndoorTileObserver> create(
      std::shared_ptr<KRVIndoorState> indoorState, KRVTileServiceLookup tileServiceRegistry,
      std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator,
      std::shared_ptr<const KRVGlobalStyleGate> styleTableService);
  // Use create(): it also watches memory warnings.
  KRVIndoorTileObserver(std::shared_ptr<KRVIndoorState> indoorState,
                        KRVTileServiceLookup tileServiceRegistry,
                        std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator,
                        std::shared_ptr<const KRVGlobalStyleGate> styleTableService);
  ~KRVIndoorTileObserver() override;

  std::shared_ptr<KRVIndoorTileObserverDelegate> delegate() const;
  void setDelegate(const std::shared_ptr<KRVIndoorTileObserverDelegate>& delegate);
  const std::shared_ptr<KRVIndoorState>& indoorState() const { return indoorState_; }

  // The buildings of one loaded tile; null for a tile that is not a vector tile or carries none.
  std::shared_ptr<KRVIndoorBuildings> buildingsFromTile(const std::shared_ptr<KRVTile>& tile);
  // Empties the base's caches and the building cache (memory warnings).
  void clearCachesAndBuildings();

 protected:
  std::shared_ptr<void> metadataFromTile(const std::shared_ptr<KRVTile>& tile) override;
  void addedTileCoords(const Coords& coords, const std::shared_ptr<void>& metadata) override;
  void removedTileCoords(const Coords& coords) override;
  void addRemoveFinished(bool finished) override;
  // The buildings stay in the state.
  void clearState() override;

 private:
  const std::shared_ptr<KRVIndoorState> indoorState_;
  krvcore::utils::LRUCache<krvcore::model::FeatureID, std::shared_ptr<KRVIndoorBuilding>>
      buildingCache_{kBuildingCacheCapacity};
  std::unordered_map<Coords, std::shared_ptr<KRVIndoorBuildings>, KRVTileCoordsHash,
                     KRVTileCoordsEqual>
      activeTileBuildings_;
  std::weak_ptr<KRVIndoorTileObserverDelegate> delegate_;
  platform::NotificationObserverToken memoryWarningToken_ = 0;
};
