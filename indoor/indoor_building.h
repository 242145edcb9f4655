#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "indoor/indoor_bounds.h"
#include "indoor/indoor_level.h"
#include "model/indoor_id.h"
#include "model/point_2d.h"
#include "model/rectangle_2d.h"
#include "model/triangle_list_2d.h"
#include "tiles/tile_coords.h"

class KRVx_TVINDIndoorBuildingProto;

// The index that names no level.
inline constexpr size_t kKRVIndoorNotFound = std::numeric_limits<size_t>::max();

// An indoor building and its levels, from the metadata of its footprint areas. Immutable but for
// the footprint, which grows as more tiles of the building arrive.
class KRVIndoorBuilding {
 public:
  using Levels = std::vector<std::shared_ptr<KRVIndoorLevel>>;

  // Null for an invalid id or a building without a level that can be read.
  static std::shared_ptr<KRVIndoorBuilding> buildingFromProto(
      const KRVx_TVINDIndoorBuildingProto& proto);

  // An out-of-range default index of a building above ground becomes its lowest level at or
  // above ground (the first of equals), or 0; an underground building keeps it, meaning no
  // default level.
  KRVIndoorBuilding(const krvcore::model::IndoorID* indoorID, Levels levels,
                    krvcore::model::Point2D center, int32_t minRenderingZoom, bool underground,
                    size_t defaultLevelIndex);
  KRVIndoorBuilding(const KRVIndoorBuilding&) = delete;
  KRVIndoorBuilding& operator=(const KRVIndoorBuilding&) = delete;

  const krvcore::model::IndoorID* indoorID() const { return &indoorID_; }
  const Levels& levels() const { return levels_; }
  size_t defaultLevelIndex() const { return defaultLevelIndex_; }
  bool isUnderground() const { return underground_; }
  const KRVIndoorBounds& bounds() const { return bounds_; }
  krvcore::model::Point2D center() const { return center_; }
  int32_t minRenderingZoom() const { return minRenderingZoom_; }

  // The first level with the id's fingerprint; kKRVIndoorNotFound for none or an invalid id.
  size_t levelIndexForIndoorID(const krvcore::model::IndoorID* indoorID) const;

  void updateWithBoundingPolygon(const krvcore::model::TriangleList2D& triangleList,
                                 const KRVIndoorBounds::Coords& tileCoords,
                                 int32_t featureIndexInTile, int32_t tileDataVersion,
                                 int32_t perTileEpoch);
  // Another object of the same building.
  void mergeBoundsFromBuilding(const KRVIndoorBuilding& other);
  // Every level's approximate bounds become the rectangle.
  void updateWithBoundingRect(const krvcore::model::Rectangle2D& rect);

  bool isEqual(const KRVIndoorBuilding* other) const;
  uint64_t hash() const { return indoorID_.hash(); }
  std::string description() const;

 private:
  const krvcore::model::IndoorID indoorID_;
  const bool underground_;
  const int32_t minRenderingZoom_;
  const Levels levels_;
  const size_t defaultLevelIndex_;
  KRVIndoorBounds bounds_;
  const krvcore::model::Point2D center_;
  // Held across a footprint change and the levels' bounds that follow it, so that two tiles
  // arriving together cannot leave the levels on the older, smaller rectangle.
  std::mutex footprintLock_;
};
