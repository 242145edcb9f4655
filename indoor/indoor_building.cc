/*
 * Builds indoor buildings from their protobuf metadata and keeps each building's footprint in step
 * with its levels' approximate bounds. buildingFromProto validates the id, reads the levels with
 * the building's zoom, and hands the raw default index to the constructor. The constructor repairs
 * that index from the levels it has already stored. Footprint calls go through KRVIndoorBounds
 * under the building's own lock, then push the resulting bounding rectangle to every level.
 */
#include "indoor/indoor_building.h"

#include <utility>

#include "platform/foundation/text.h"
#include "proto/messages/indoor.pb.h"
#include "proto/messages/point.pb.h"
#include "proto/pb_mutable_array.h"

namespace {

using krvcore::model::IndoorID;

constexpr int32_t kDefaultMinRenderingZoom = 14;

size_t RepairedDefaultLevelIndex(const KRVIndoorBuilding::Levels& levels, bool underground,
                                 size_t index) {
  // Worked example: elevations {-1000, 0, 1000} with index 3 above ground skip -1000 and pick 0 at
  // index 1. If no level is at or above ground, the loop finds nothing and 0 is answered.
  if (index < levels.size() || underground) return index;
  size_t repaired = 0;
  int32_t lowest = 0;
  bool found = false;
  for (size_t i = 0; i < levels.size(); ++i) {
    const int32_t elevation = levels[i]->relativeElevation();
    if (elevation >= 0 && (!found || elevation < lowest)) {
      repaired = i;
      lowest = elevation;
      found = true;
    }
  }
  return repaired;
}

}  // namespace

std::shared_ptr<KRVIndoorBuilding> KRVIndoorBuilding::buildingFromProto(
    const KRVx_TVINDIndoorBuildingProto& proto) {
  const IndoorID buildingID(proto.id_p().c_str());
  if (!buildingID.valid()) return nullptr;
  const int32_t zoom =
      proto.hasMinRenderingZoom() ? proto.minRenderingZoom() : kDefaultMinRenderingZoom;
  Levels levels;
  if (auto array = proto.levelArray()) {
    for (const auto& object : array->objects()) {
      auto levelProto = std::dynamic_pointer_cast<const KRVx_TVINDIndoorLevelProto>(object);
      // Objects of another message type are skipped, as are levels whose proto cannot be read;
      // only an empty result fails the building.
      if (!levelProto) continue;
      if (auto level = KRVIndoorLevel::levelFromProto(*levelProto, zoom, &buildingID)) {
        levels.push_back(std::move(level));
      }
    }
  }
  if (levels.empty()) return nullptr;
  krvcore::model::Point2D center;
  if (auto point = proto.center()) {
    // The E7 fields are read through int32, so a latitude set as the unsigned form of -337000000
    // comes back negative and gives -33.7 degrees.
    center = krvcore::model::Point2D::MakeWithLatLong(static_cast<int32_t>(point->latE7()) * 1e-7,
                                                      static_cast<int32_t>(point->lngE7()) * 1e-7);
  }
  // Widened with its sign: -1 becomes a huge index, out of range like any other.
  const auto index = static_cast<size_t>(static_cast<int64_t>(proto.defaultLevelIndex()));
  return std::make_shared<KRVIndoorBuilding>(&buildingID, std::move(levels), center, zoom,
                                             proto.underground(), index);
}

KRVIndoorBuilding::KRVIndoorBuilding(const IndoorID* indoorID, Levels levels,
                                     krvcore::model::Point2D center, int32_t minRenderingZoom,
                                     bool underground, size_t defaultLevelIndex)
    : indoorID_(*indoorID),
      underground_(underground),
      minRenderingZoom_(minRenderingZoom),
      levels_(std::move(levels)),
      defaultLevelIndex_(RepairedDefaultLevelIndex(levels_, underground, defaultLevelIndex)),
      bounds_(indoorID),
      center_(center) {}

size_t KRVIndoorBuilding::levelIndexForIndoorID(const IndoorID* indoorID) const {
  if (!indoorID || !indoorID->valid()) return kKRVIndoorNotFound;
  for (size_t i = 0; i < levels_.size(); ++i) {
    if (KRVIndoorIDsMatch(*levels_[i]->indoorID(), *indoorID)) return i;
  }
  return kKRVIndoorNotFound;
}

void KRVIndoorBuilding::updateWithBoundingPolygon(const krvcore::model::TriangleList2D& triangleList,
                                                  const KRVIndoorBounds::Coords& tileCoords,
                                                  int32_t featureIndexInTile,
                                                  int32_t tileDataVersion, int32_t perTileEpoch) {
  std::lock_guard<std::mutex> guard(footprintLock_);
  bounds_.updateWithTriangleList2D(triangleList, tileCoords, featureIndexInTile, tileDataVersion,
                                   perTileEpoch);
  // The rectangle is read back after the update, so the levels get the union of everything added
  // so far, not just this triangle list.
  updateWithBoundingRect(bounds_.boundingRect());
}

void KRVIndoorBuilding::mergeBoundsFromBuilding(const KRVIndoorBuilding& other) {
  std::lock_guard<std::mutex> guard(footprintLock_);
  bounds_.mergeBounds(other.bounds_);
  updateWithBoundingRect(bounds_.boundingRect());
}

void KRVIndoorBuilding::updateWithBoundingRect(const krvcore::model::Rectangle2D& rect) {
  for (const auto& level : levels_) level->setApproximateBounds(rect);
}

bool KRVIndoorBuilding::isEqual(const KRVIndoorBuilding* other) const {
  return other && KRVIndoorIDsMatch(indoorID_, other->indoorID_);
}

std::string KRVIndoorBuilding::description() const {
  return platform::StringPrintf("KRVIndoorBuilding %p: %zu levels, id=%s",
                                static_cast<const void*>(this), levels_.size(),
                                indoorID_.ServerString().c_str());
}
