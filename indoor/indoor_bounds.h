#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/collidable_set_2d.h"
#include "model/indoor_id.h"
#include "model/rectangle_2d.h"
#include "model/region_2d.h"
#include "model/triangle_list_2d.h"
#include "tiles/tile_coords.h"

// One footprint area of a building within one tile: its triangles in a collidable set whose box
// covers the whole area. Immutable once made, so bounds tiles may share it.
class KRVIndoorBoundsArea {
 public:
  explicit KRVIndoorBoundsArea(const krvcore::model::TriangleList2D& triangleList);
  KRVIndoorBoundsArea(const KRVIndoorBoundsArea&) = delete;
  KRVIndoorBoundsArea& operator=(const KRVIndoorBoundsArea&) = delete;

  const krvcore::model::CollidableSet2D& collidableSet() const { return *collidableSet_; }

 private:
  const std::unique_ptr<krvcore::model::CollidableSet2D> collidableSet_;
};

// The footprint areas one tile carried, by their index in the tile, with the tags of the tile
// they came from. No lock of its own: a tile belongs to one bounds object, whose lock guards it.
class KRVIndoorBoundsTile {
 public:
  using Areas = std::map<int, std::shared_ptr<const KRVIndoorBoundsArea>>;

  KRVIndoorBoundsTile(int32_t dataVersion, int32_t perTileEpoch)
      : dataVersion_(dataVersion), perTileEpoch_(perTileEpoch) {}

  // Replaces any area stored under the index.
  void addTriangleList(const krvcore::model::TriangleList2D& triangleList, int indexInTile);
  bool hasBoundsForIndex(int indexInTile) const { return areas_.count(indexInTile) > 0; }
  bool matchesDataVersion(int32_t dataVersion, int32_t perTileEpoch) const {
    return dataVersion_ == dataVersion && perTileEpoch_ == perTileEpoch;
  }
  // With matching tags, the other's areas join this tile's (the other's win an index present in
  // both) and this tile is answered; otherwise the other tile is.
  static std::shared_ptr<KRVIndoorBoundsTile> mergedWithBoundsTile(
      const std::shared_ptr<KRVIndoorBoundsTile>& tile,
      const std::shared_ptr<KRVIndoorBoundsTile>& other);

  bool containsPoint(const krvcore::model::Point2D& point) const;
  bool intersectsRegion2D(const krvcore::model::Region2D& region) const;

  const Areas& areas() const { return areas_; }
  int32_t dataVersion() const { return dataVersion_; }
  int32_t perTileEpoch() const { return perTileEpoch_; }

 private:
  const int32_t dataVersion_;
  const int32_t perTileEpoch_;
  Areas areas_;
};

// A building's footprint, gathered area by area from the base tiles that carry it. The bounding
// rectangle covers everything ever added and never shrinks, also when a newer version of a tile
// replaces its areas. Safe to use from any thread: one lock guards the tiles and the rectangle,
// and tiles are copied, never shared, between bounds objects.
class KRVIndoorBounds {
 public:
  using Coords = std::shared_ptr<const KRVTileCoords>;

  explicit KRVIndoorBounds(const krvcore::model::IndoorID* buildingID);
  KRVIndoorBounds(const KRVIndoorBounds&) = delete;
  KRVIndoorBounds& operator=(const KRVIndoorBounds&) = delete;

  void updateWithTriangleList2D(const krvcore::model::TriangleList2D& triangleList,
                                const Coords& tileCoords, int indexInTile, int32_t dataVersion,
                                int32_t perTileEpoch);
  // Another footprint of the same building; never this one.
  void mergeBounds(const KRVIndoorBounds& other);

  bool containsPoint(const krvcore::model::Point2D* point) const;
  bool intersectsRegion2D(const krvcore::model::Region2D* region) const;
  krvcore::model::Rectangle2D boundingRect() const;
  size_t boundsTileCount() const;
  // The indexes of the areas held for the coordinates, ascending.
  std::vector<int> areaIndexesForCoords(const Coords& tileCoords) const;
  std::string description() const;

 private:
  using Tiles =
      std::unordered_map<Coords, std::shared_ptr<KRVIndoorBoundsTile>, KRVTileCoordsHash,
                         KRVTileCoordsEqual>;

  const krvcore::model::IndoorID buildingID_;
  mutable std::recursive_mutex lock_;
  Tiles boundsTiles_;
  krvcore::model::Rectangle2D boundingRect_ = krvcore::model::Rectangle2D::InvalidRectangle();
};
