#pragma once

#include <memory>
#include <set>
#include <unordered_set>

#include "model/wrapped_frustum_2d.h"
#include "platform/foundation/dispatch_queue.h"
#include "tiles/tile_coords.h"
#include "tiles/tile_type.h"

// Something that wants to know which tiles of some tile types the map view shows, without
// drawing them (buildings with indoor levels, search results on tiles). The tile updater tells
// it, on its own queue, which coordinates came into and left the viewport; the tiles entity
// provider tells it on the main thread when the map's base tile type changes.
class KRVTileObserver {
 public:
  using Coords = std::shared_ptr<const KRVTileCoords>;
  using CoordsSet = std::unordered_set<Coords, KRVTileCoordsHash, KRVTileCoordsEqual>;
  // Tile types compare by identity.
  using TileTypeSet = std::set<std::shared_ptr<KRVTileType>>;

  virtual ~KRVTileObserver() = default;

  virtual const TileTypeSet& tileTypesHandled() const = 0;
  // Follows the base tile type of the map and hears only of the base provider's tiles.
  virtual bool onlyWantsBaseTiles() const = 0;
  virtual const std::shared_ptr<platform::DispatchQueue>& dispatchQueue() const = 0;

  // On dispatchQueue(). An empty set stands for none.
  virtual void viewportTilesAdded(const CoordsSet& added, const CoordsSet& removed,
                                  const std::shared_ptr<KRVTileType>& tileType,
                                  const krvcore::model::WrappedFrustum2D& frustum) = 0;
  // On the main thread; null when the map has no base tile type.
  virtual void didSwitchToBaseTileType(const std::shared_ptr<KRVTileType>& tileType) = 0;
  // Optional, on the main thread: the tile type of the map's roads, and whether it is also the
  // base tile type. Only observers that answer true to the first are told.
  virtual bool wantsRIRTileTypeSwitches() const { return false; }
  virtual void didSwitchToRIRTileType(const std::shared_ptr<KRVTileType>& /*tileType*/,
                                      bool /*isBaseTileType*/) {}
  // On dispatchQueue(), after the observer was taken off the map.
  virtual void didRemoveTileObserver() = 0;
};
