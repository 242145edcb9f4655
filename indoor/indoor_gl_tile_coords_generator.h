#pragma once

#include <memory>
#include <unordered_set>

#include "base/reffed_ptr.h"
#include "indoor/indoor_state.h"
#include "model/indoor_id.h"
#include "tiles/tile_coordinate_generator.h"
#include "vector/mutable_state.h"

// The level of per-level coordinates (their indoor level parameter); invalid for plain ones.
krvcore::model::IndoorID KRVIndoorLevelIDForTileCoords(const KRVTileCoords* coords);

// Turns the base map's tiles for the camera into one coordinate per tile and visible level,
// each carrying its level's request parameters, and sorts them by who serves them: the base
// service for a building's default level up to the base map's deepest zoom (the base tiles hold
// it), the indoor service for every other level and beyond that zoom.
class KRVIndoorGLTileCoordsGenerator : public KRVGLTileCoordsGenerator {
 public:
  using CoordsSet = std::unordered_set<std::shared_ptr<const KRVTileCoords>, KRVTileCoordsHash,
                                       KRVTileCoordsEqual>;

  // Use the factory.
  KRVIndoorGLTileCoordsGenerator(TileTypePtr tileType, TileTypePtr navigationTileType,
                                 std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters);

  static std::shared_ptr<KRVIndoorGLTileCoordsGenerator> generatorForClientParameters(
      std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters,
      std::shared_ptr<KRVIndoorState> indoorState, TileTypePtr baseTileType);

  // Indoor tiles are smaller on screen than base tiles: more of them fit.
  static int32_t coordsLimit();

  // Stale whenever the indoor state changed since the last question.
  bool cachedCoordsValid() const override;
  int32_t maxZoomForPoint(const krvcore::model::Point2D& point, const TileTypePtr& type) const;
  int32_t maxZoomForPoint(const krvcore::model::Point2D& point) const;
  int32_t zoomLevelForCameraPosition(const KRVTileCoordsGeneratorCamera& camera,
                                     bool isNavigation) override;
  KRVTileCoords::Array processCoordsList(KRVTileCoords::Array coords,
                                         const KRVTileCoordsGeneratorCamera& camera,
                                         bool isNavigation,
                                         const krvcore::model::WrappedFrustum2D& frustum) override;

  const krvcore::base::reffed_ptr<krvcore::vector::MutableState>& coordSetsState() const {
    return coordSetsState_;
  }
  // Copies, taken under the generator's lock.
  std::shared_ptr<const CoordsSet> coordsFromBase() const;
  std::shared_ptr<const CoordsSet> coordsFromIndoor() const;
  // Null when no level was visible.
  std::shared_ptr<const KRVTileCoords::Array> lastTileCoords() const;
  // The coordinates before the last that differed from them; null before that.
  std::shared_ptr<const KRVTileCoords::Array> previousTileCoords() const;
  const std::shared_ptr<KRVIndoorState>& indoorState() const { return indoorState_; }

  bool isIndoorGenerator() const override { return true; }
  std::string className() const override { return "KRVIndoorGLTileCoordsGenerator"; }

 private:
  std::shared_ptr<KRVIndoorState> indoorState_;
  mutable std::unique_ptr<krvcore::vector::MutableStateTracker> indoorStateTracker_;
  TileTypePtr baseTileType_;
  const krvcore::base::reffed_ptr<krvcore::vector::MutableState> coordSetsState_;
  // Replaced, never changed in place: a reader's copy stays whole.
  std::shared_ptr<const CoordsSet> coordsFromBase_;
  std::shared_ptr<const CoordsSet> coordsFromIndoor_;
  std::shared_ptr<const KRVTileCoords::Array> lastTileCoords_;
  std::shared_ptr<const KRVTileCoords::Array> previousTileCoords_;
};
