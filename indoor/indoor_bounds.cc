/*
 * Keeps, for one building, its indoor footprint as collidable triangle areas grouped by tile
 * coordinates and area index, together with one bounding rectangle over everything added. Each
 * KRVIndoorBoundsTile carries a data version and a per-tile epoch. Data that matches a tile's
 * version adds areas by index, while data of another version replaces the tile. Point and region
 * queries test the rectangle first and then each tile's areas, all under the bounds object's
 * recursive lock.
 */
#include "indoor/indoor_bounds.h"

#include "platform/foundation/text.h"

KRVIndoorBoundsArea::KRVIndoorBoundsArea(const krvcore::model::TriangleList2D& triangleList)
    : collidableSet_(std::make_unique<krvcore::model::CollidableSet2D>(true)) {
  // The collidable set is filled from the triangles once, at construction.
  triangleList.AddToCollidableSet(collidableSet_.get());
}

void KRVIndoorBoundsTile::addTriangleList(const krvcore::model::TriangleList2D& triangleList,
                                          int indexInTile) {
  // An area already stored at this index is replaced.
  areas_[indexInTile] = std::make_shared<const KRVIndoorBoundsArea>(triangleList);
}

std::shared_ptr<KRVIndoorBoundsTile> KRVIndoorBoundsTile::mergedWithBoundsTile(
    const std::shared_ptr<KRVIndoorBoundsTile>& tile,
    const std::shared_ptr<KRVIndoorBoundsTile>& other) {
  // When the versions differ, the other tile takes the whole place. When they match, the other's
  // areas overwrite this tile's areas at shared indexes and the rest are kept, so the first tile
  // is changed in place.
  if (!tile->matchesDataVersion(other->dataVersion_, other->perTileEpoch_)) return other;
  for (const auto& [index, area] : other->areas_) tile->areas_[index] = area;
  return tile;
}

bool KRVIndoorBoundsTile::containsPoint(const krvcore::model::Point2D& point) const {
  for (const auto& [index, area] : areas_) {
    if (area->collidableSet().ContainsPoint(point)) return true;
  }
  return false;
}

bool KRVIndoorBoundsTile::intersectsRegion2D(const krvcore::model::Region2D& region) const {
  for (const auto& [index, area] : areas_) {
    if (area->collidableSet().IntersectsRegion2D(region)) return true;
  }
  return false;
}

KRVIndoorBounds::KRVIndoorBounds(const krvcore::model::IndoorID* buildingID)
    : buildingID_(buildingID ? *buildingID : krvcore::model::IndoorID()) {}

void KRVIndoorBounds::updateWithTriangleList2D(const krvcore::model::TriangleList2D& triangleList,
                                               const Coords& tileCoords, int indexInTile,
                                               int32_t dataVersion, int32_t perTileEpoch) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The rectangle grows first and always, also for an area already known.
  boundingRect_ = boundingRect_.UnionWithRectangle(triangleList.BoundingRectangle());
  auto found = boundsTiles_.find(tileCoords);
  // A tile of the same version only gains indexes it lacks; an index it already has keeps its
  // first triangles.
  if (found != boundsTiles_.end() && found->second->matchesDataVersion(dataVersion, perTileEpoch)) {
    if (!found->second->hasBoundsForIndex(indexInTile)) {
      found->second->addTriangleList(triangleList, indexInTile);
    }
    return;
  }
  // A tile of another version replaces what the coordinates held; the rectangle keeps it.
  auto tile = std::make_shared<KRVIndoorBoundsTile>(dataVersion, perTileEpoch);
  tile->addTriangleList(triangleList, indexInTile);
  boundsTiles_[tileCoords] = std::move(tile);
}

void KRVIndoorBounds::mergeBounds(const KRVIndoorBounds& other) {
  // Merging an object with itself does nothing.
  if (&other == this) return;
  // The other's tiles are copied under its lock and merged under ours, one lock at a time: two
  // footprints merging into each other on two threads cannot deadlock, and no tile object is
  // ever reachable from two bounds objects.
  krvcore::model::Rectangle2D otherRect;
  std::vector<std::pair<Coords, std::shared_ptr<KRVIndoorBoundsTile>>> otherTiles;
  {
    std::lock_guard<std::recursive_mutex> guard(other.lock_);
    otherRect = other.boundingRect_;
    otherTiles.reserve(other.boundsTiles_.size());
    for (const auto& [coords, tile] : other.boundsTiles_) {
      otherTiles.emplace_back(coords, std::make_shared<KRVIndoorBoundsTile>(*tile));
    }
  }
  std::lock_guard<std::recursive_mutex> guard(lock_);
  boundingRect_ = boundingRect_.UnionWithRectangle(otherRect);
  for (auto& [coords, tile] : otherTiles) {
    auto& mine = boundsTiles_[coords];
    // Coordinates new to this object take the copied tile. Existing coordinates are merged, and
    // their tile may be replaced by the copy when the versions differ.
    mine = mine ? KRVIndoorBoundsTile::mergedWithBoundsTile(mine, tile) : tile;
  }
}

bool KRVIndoorBounds::containsPoint(const krvcore::model::Point2D* point) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The rectangle rejects distant points without visiting the tiles. It can be larger than the
  // union of the tiles, because replacing a tile never shrinks it.
  if (!boundingRect_.ContainsPoint(*point)) return false;
  for (const auto& [coords, tile] : boundsTiles_) {
    if (tile->containsPoint(*point)) return true;
  }
  return false;
}

bool KRVIndoorBounds::intersectsRegion2D(const krvcore::model::Region2D* region) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!boundingRect_.IntersectsRegion2D(*region)) return false;
  for (const auto& [coords, tile] : boundsTiles_) {
    if (tile->intersectsRegion2D(*region)) return true;
  }
  return false;
}

krvcore::model::Rectangle2D KRVIndoorBounds::boundingRect() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return boundingRect_;
}

size_t KRVIndoorBounds::boundsTileCount() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return boundsTiles_.size();
}

std::vector<int> KRVIndoorBounds::areaIndexesForCoords(const Coords& tileCoords) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::vector<int> indexes;
  auto found = boundsTiles_.find(tileCoords);
  if (found == boundsTiles_.end()) return indexes;
  // Indexes come out in the areas map's iteration order; unknown coordinates give an empty list.
  for (const auto& [index, area] : found->second->areas()) indexes.push_back(index);
  return indexes;
}

std::string KRVIndoorBounds::description() const {
  // boundsTileCount takes the same recursive lock, so the count is read under it.
  return platform::StringPrintf("KRVIndoorBounds %p: buildingID=%s, bounds from %zu tiles",
                                static_cast<const void*>(this), buildingID_.StringValue().c_str(),
                                boundsTileCount());
}
