#pragma once

#include <memory>
#include <unordered_map>

#include "indoor/indoor_id_set.h"
#include "vector/tile_fetching_tile_observer.h"

// The search-result levels of one tile.
class KRVIndoorIDSetWrapper {
 public:
  explicit KRVIndoorIDSetWrapper(KRVIndoorIDOrderedSet&& indoorIDs)
      : indoorIDs_(std::move(indoorIDs)) {}
  const KRVIndoorIDOrderedSet* indoorIDs() const { return &indoorIDs_; }

 private:
  const KRVIndoorIDOrderedSet indoorIDs_;
};

class KRVIndoorSearchMeaslesTileObserverDelegate {
 public:
  virtual ~KRVIndoorSearchMeaslesTileObserverDelegate() = default;
  // On the main thread.
  virtual void updateMeasleLevelIDs(const KRVIndoorIDOrderedSet* levelIDs) = 0;
};

// Collects the levels on which search results lie, from the search-result tiles in view, and
// reports their union on the main queue whenever it changes.
class KRVIndoorSearchMeaslesTileObserver : public KRVTileFetchingTileObserver {
 public:
  static constexpr int32_t kStartingZoomLevel = 17;
  static constexpr uint64_t kTileCacheCapacity = 40;

  static std::shared_ptr<KRVIndoorSearchMeaslesTileObserver> create(
      KRVTileServiceLookup tileServiceRegistry,
      std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator,
      std::shared_ptr<const KRVGlobalStyleGate> styleTableService);
  KRVIndoorSearchMeaslesTileObserver(KRVTileServiceLookup tileServiceRegistry,
                                     std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator,
                                     std::shared_ptr<const KRVGlobalStyleGate> styleTableService);

  std::shared_ptr<KRVIndoorSearchMeaslesTileObserverDelegate> delegate() const;
  void setDelegate(const std::shared_ptr<KRVIndoorSearchMeaslesTileObserverDelegate>& delegate);

  // Null for a tile that is not a vector tile or holds no search result on a level.
  static std::shared_ptr<KRVIndoorIDSetWrapper> levelsFromTile(const std::shared_ptr<KRVTile>& tile);

 protected:
  std::shared_ptr<void> metadataFromTile(const std::shared_ptr<KRVTile>& tile) override;
  void addedTileCoords(const Coords& coords, const std::shared_ptr<void>& metadata) override;
  void removedTileCoords(const Coords& coords) override;
  void addRemoveFinished(bool finished) override;

 private:
  std::unordered_map<Coords, std::shared_ptr<KRVIndoorIDSetWrapper>, KRVTileCoordsHash,
                     KRVTileCoordsEqual>
      activeSets_;
  KRVIndoorIDOrderedSet lastSet_;
  std::weak_ptr<KRVIndoorSearchMeaslesTileObserverDelegate> delegate_;
};
