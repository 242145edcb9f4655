#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/point_2d.h"
#include "model/point_3d.h"
#include "model/rectangle_2d.h"
#include "model/tile_coords.h"
#include "platform/foundation/value.h"

namespace krvcore::model {
class WrappedRectangle2D;
}

class KRVTileCoordsMaker;

// The interface-layer address of one tile: the key of every tile cache, request and decoded
// tile, so equality, hash and ordering are part of the contract. Immutable; shared freely.
class KRVTileCoords : public std::enable_shared_from_this<KRVTileCoords> {
 public:
  using RequestParams = krvcore::model::TileRequestParams;
  using Array = std::vector<std::shared_ptr<const KRVTileCoords>>;

  // Zoom outside 0..30 raises an invalid-argument exception: the corner arithmetic shifts
  // by the zoom and would be undefined beyond it.
  KRVTileCoords(int32_t zoom, int32_t x, int32_t y, RequestParams requestParams = nullptr);
  explicit KRVTileCoords(const krvcore::model::TileCoords& coords);

  // Only a KRVTileCoordsMaker can name this; it lets the maker's tiles share its checked zoom,
  // its parameter copy and their hash.
  class MakerKey {
    friend class KRVTileCoords;
    friend class KRVTileCoordsMaker;
    MakerKey() = default;
  };
  KRVTileCoords(MakerKey, const KRVTileCoordsMaker& maker, int32_t x, int32_t y);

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

  // Model category (tile_coords_conversion.cc): the tiles holding world points and covering
  // world rectangles, and the conversions between tile-local and world coordinates.
  static std::shared_ptr<KRVTileCoords> coordsContainingZoom(int32_t zoom,
                                                             const krvcore::model::Point2D& p);
  static std::shared_ptr<KRVTileCoords> coordsClosestToZoom(int32_t zoom,
                                                            const krvcore::model::Point2D& p);
  static std::shared_ptr<KRVTileCoords> coordsClosestToZoom(int32_t zoom,
                                                            const krvcore::model::Point2D& p,
                                                            RequestParams requestParams);
  static std::shared_ptr<KRVTileCoords> unboundedCoordsClosestToZoom(
      int32_t zoom, const krvcore::model::Point2D& p);
  // The columns and rows of the tiles covering a rectangle at a zoom: the far corner pulled one
  // unit inwards, so a rectangle ending on a tile edge does not take the next tile; the columns
  // wrap across the antimeridian when x0 > x1. Null for a zoom outside 1..30 and for a cover
  // refused for its size (reported).
  struct CoverGrid {
    int64_t x0, x1, y0, y1, n, count;
    // Calls visit(x) for each column, west to east across the antimeridian.
    template <typename Visit>
    void forEachColumn(Visit&& visit) const {
      if (x0 <= x1) {
        for (int64_t x = x0; x <= x1; ++x) visit(x);
      } else {
        for (int64_t x = x0; x < n; ++x) visit(x);
        for (int64_t x = 0; x <= x1; ++x) visit(x);
      }
    }
  };
  static std::optional<CoverGrid> coverGridOfWrappedRectangle2D(
      const krvcore::model::WrappedRectangle2D& r, int32_t zoom);
  static std::optional<Array> coordsOverlappingWrappedRectangle2D(
      const krvcore::model::WrappedRectangle2D& r, int32_t zoom);
  static std::optional<Array> coordsOverlappingWrappedRectangle2D(
      const krvcore::model::WrappedRectangle2D& r, int32_t zoom, RequestParams requestParams);
  // The same cover holding only the tiles (column, row) that `keep` accepts; only those are
  // made. The count limit is that of the whole cover.
  static std::optional<Array> coordsOverlappingWrappedRectangle2D(
      const krvcore::model::WrappedRectangle2D& r, int32_t zoom, RequestParams requestParams,
      const std::function<bool(int32_t column, int32_t row)>& keep);
  static std::optional<Array> outOfBoundsCoordsOverlappingWrappedRectangle2D(
      const krvcore::model::WrappedRectangle2D& r, int32_t zoom);
  krvcore::model::Point2D center2D() const;
  krvcore::model::Rectangle2D bound2D() const;
  krvcore::model::Point2D convertLocalPoint2DToWorld(const krvcore::model::Point2D& p) const;
  krvcore::model::Point3D convertLocalPointToWorld(const krvcore::model::Point3D& p) const;
  void convertLocalToWorldPoint2D(krvcore::model::Point2D* a, krvcore::model::Point2D* b,
                                  krvcore::model::Point2D* c) const;
  krvcore::model::Point2D convertWorldPoint2DToLocal(const krvcore::model::Point2D& p) const;
  krvcore::model::Point3D convertWorldPointToLocal(const krvcore::model::Point3D& p) const;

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

// Makes the tiles of one zoom and one set of request parameters, as covers do a hundred times a
// frame: the zoom is checked and the parameters copied and hashed once, and every tile shares
// that copy (no tile changes it). Each tile is its own block as from make_shared, so a tile kept
// in a cache holds no other tile alive; the blocks come first from a small per-thread store of
// freed tile blocks, which a frame's dropped tiles fill for the next frame's.
class KRVTileCoordsMaker {
 public:
  // Zoom outside 0..30 raises the invalid-argument exception of the constructor.
  KRVTileCoordsMaker(int32_t zoom, const KRVTileCoords::RequestParams& requestParams);

  std::shared_ptr<const KRVTileCoords> make(int32_t x, int32_t y) const;

 private:
  friend class KRVTileCoords;
  int32_t zoom_;
  KRVTileCoords::RequestParams requestParams_;
  uint64_t paramsSum_;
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
