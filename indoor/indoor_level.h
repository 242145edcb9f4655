#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "indoor/indoor_id_set.h"
#include "model/indoor_id.h"
#include "model/rectangle_2d.h"
#include "tiles/tile_coords.h"

class KRVx_TVINDIndoorLevelProto;

// One floor of one or more nested indoor buildings. Immutable but for its approximate bounds,
// which follow the footprint of the building that carried it.
class KRVIndoorLevel {
 public:
  // Null for an invalid level id. A level that names no valid enclosing building gets the
  // carrying building (after a log line).
  static std::shared_ptr<KRVIndoorLevel> levelFromProto(
      const KRVx_TVINDIndoorLevelProto& proto, int32_t minRenderingZoom,
      const krvcore::model::IndoorID* enclosingBuildingID);

  // The set is moved into the level.
  KRVIndoorLevel(const krvcore::model::IndoorID* indoorID,
                 KRVIndoorIDOrderedSet* enclosingBuildingIDs, std::string name,
                 std::string shortName, int32_t elevation, int32_t relativeElevation,
                 int32_t minRenderingZoom, const krvcore::model::Rectangle2D* preferredViewport);
  KRVIndoorLevel(const KRVIndoorLevel&) = delete;
  KRVIndoorLevel& operator=(const KRVIndoorLevel&) = delete;

  const krvcore::model::IndoorID* indoorID() const { return &indoorID_; }
  const KRVIndoorIDOrderedSet& enclosingBuildingIDs() const { return enclosingBuildingIDs_; }
  int32_t elevation() const { return elevation_; }
  // The level number times 1000; negative below ground.
  int32_t relativeElevation() const { return relativeElevation_; }
  int32_t minRenderingZoom() const { return minRenderingZoom_; }
  const std::string& name() const { return name_; }
  const std::string& shortName() const { return shortName_; }
  // The parameters that address this level's indoor tiles.
  const KRVTileCoords::RequestParams& requestParams() const { return requestParams_; }
  const krvcore::model::Rectangle2D& preferredViewport() const { return preferredViewport_; }

  // Written by the tile threads as footprints grow, read by the render side: always under the
  // level's lock, so that no reader sees half a rectangle.
  krvcore::model::Rectangle2D approximateBounds() const;
  void setApproximateBounds(const krvcore::model::Rectangle2D& bounds);

  // Same fingerprint.
  bool isEqual(const KRVIndoorLevel* other) const;
  uint64_t hash() const { return indoorID_.hash(); }
  std::string description() const;

 private:
  const krvcore::model::IndoorID indoorID_;
  const KRVIndoorIDOrderedSet enclosingBuildingIDs_;
  const int32_t elevation_;
  const int32_t relativeElevation_;
  const int32_t minRenderingZoom_;
  const std::string name_;
  const std::string shortName_;
  const KRVTileCoords::RequestParams requestParams_;
  const krvcore::model::Rectangle2D preferredViewport_;
  mutable std::mutex boundsLock_;
  krvcore::model::Rectangle2D approximateBounds_ = krvcore::model::Rectangle2D::InvalidRectangle();
};
