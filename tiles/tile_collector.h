#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tiles/tile_service.h"

// Gathers a fixed set of tiles from one tile service and calls its completion once with all of
// them. Failed and missing tiles are simply absent from the map it hands over.
class KRVTileCollector : public KRVTileServiceTarget,
                         public std::enable_shared_from_this<KRVTileCollector> {
 public:
  using Coords = std::shared_ptr<const KRVTileCoords>;
  using TileMap =
      std::unordered_map<Coords, std::shared_ptr<KRVTile>, KRVTileCoordsHash, KRVTileCoordsEqual>;
  using CompletionHandler = std::function<void(const TileMap&)>;

  KRVTileCollector(std::shared_ptr<KRVTileService> tileService, std::vector<Coords> tileCoordsList,
                   bool shouldWaitForRefreshingTiles, bool shouldHoldTiles);

  // Requests every coordinate; keeps the collector alive until completed or cancelled. An empty
  // list completes at once with an empty map, as no callback would ever arrive to finish it.
  void startWithCompletionHandler(CompletionHandler completionHandler);
  void cancel();

  TileMap tiles() const;
  void setTiles(const TileMap& tiles);

  void tileService(KRVTileService& service, const Coords& coordsRequest,
                   KRVTileRequestStatus status, const std::shared_ptr<KRVTile>& tile,
                   const KRVTileList& diffTiles) override;

 private:
  void clearInternalState();

  mutable std::recursive_mutex mutex_;
  std::shared_ptr<KRVTileService> tileService_;
  std::vector<Coords> coordsList_;
  std::unordered_set<Coords, KRVTileCoordsHash, KRVTileCoordsEqual> tileCoordsRequested_;
  TileMap accumulatedTiles_;
  CompletionHandler completionHandler_;
  bool shouldWaitForRefreshingTiles_;
  bool shouldHoldTiles_;
  std::shared_ptr<KRVTileCollector> selfPtr_;
};
