#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/point_2d.h"
#include "model/tile_coords.h"
#include "platform/foundation/value.h"

// The interface-layer address of one tile: the key of every tile cache, request and decoded
// tile, so equality, hash and ordering are part of the contract. Immutable; shared freely.
class KRVTileCoords : public std::enable_shared_from_this<KRVTileCoords> {
 public:
  using RequestParams = krvcore::model::TileRequestParams;

  // Zoom outside 0..30 raises an invalid-argument exception: the corner arithmetic shifts
  // by the zoom and would be undefined beyond it.
  KRVTileCoords(int32_t zoom, int32_t x, int32_t y, RequestParams requestParams = nullptr);
  explicit KRVTileCoords(const krvcore::model::TileCoords& coords);

  static std::shared_ptr<KRVTileCoords> tileCoordsWithCoords(
      const krvcore::model::TileCoords& coords);
  krvcore::model::TileCoords cppCoords() const;

  int32_t zoom() const { return zoom_; }
  int32_t x() const { return x_; }
  int32_t y() const { return y_; }
  const RequestParams& requestParams() const { return requestParams_; }
  uint64_t hash() const { return hash_; }
  uint64_t hashWithoutParams() const;
  int32_t scaleShift() const { return scaleShift_; }
  int32_t southwestX() const { return southwestX_; }
  int32_t southwestY() const { return southwestY_; }
  krvcore::model::Point2D southwestCorner() const;
  krvcore::model::Point2D northeastCorner() const;

  bool isEqual(const KRVTileCoords* other) const;
  bool isEqualWithoutParams(const KRVTileCoords* other) const;
  // Negative: this orders first; zero: same place; positive: this orders later.
  int compare(const KRVTileCoords& other) const;

  std::shared_ptr<const KRVTileCoords> coordsForParentZoom(int32_t zoom) const;
  std::shared_ptr<KRVTileCoords> coordsWithRequestParams(RequestParams params) const;

  std::string stringValue() const;
  std::string description() const;

 private:
  RequestParams requestParams_;
  uint64_t hash_;
  int32_t zoom_;
  int32_t x_;
  int32_t y_;
  int32_t scaleShift_;
  int32_t southwestX_;
  int32_t southwestY_;
};

// Hash and equality for unordered containers keyed by shared coordinates.
struct KRVTileCoordsHash {
  size_t operator()(const std::shared_ptr<const KRVTileCoords>& c) const {
    return c ? static_cast<size_t>(c->hash()) : 0;
  }
};
struct KRVTileCoordsEqual {
  bool operator()(const std::shared_ptr<const KRVTileCoords>& a,
                  const std::shared_ptr<const KRVTileCoords>& b) const {
    return a ? a->isEqual(b.get()) : !b;
  }
};
