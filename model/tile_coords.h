#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/point_3d.h"
#include "model/rectangle_2d.h"
#include "platform/foundation/value.h"

namespace krvcore::model {

class WrappedRectangle2D;

// Request parameters of a tile (a styled map's tile is a different tile). Shared and never
// changed once a tile holds them, so copies of a tile share nothing mutable.
using TileRequestParams = std::shared_ptr<const platform::Value::Dictionary>;

// The engine's tile address: at zoom z the world is 2^z tiles wide and tall, numbered from the
// north-west corner with x east and y south. Each tile has a 4096-unit local grid whose (0, 0) is
// its south-west corner; the world origin of that corner is kept so local points convert to
// world points with one shift and one addition.
class TileCoords {
 public:
  TileCoords(int32_t zoom, int32_t x, int32_t y, TileRequestParams params = nullptr);

  int32_t zoom() const { return zoom_; }
  int32_t x() const { return x_; }
  int32_t y() const { return y_; }
  uint64_t hash() const { return hash_; }
  int32_t local_shift() const { return local_shift_; }
  const Point2D& origin() const { return origin_; }
  const TileRequestParams& params() const { return params_; }

  TileCoords CoordsWithRequestParams(TileRequestParams params) const;
  // This tile's ancestor at parentZoom; a copy of this tile when it is not deeper.
  TileCoords CoordsForParentZoom(int32_t parentZoom) const;
  uint64_t CalculateHash(uint64_t paramsHash) const;

  // The tile holding p, with inside false (and tile (0, 0, 0)) outside the pyramid's rows.
  static TileCoords CoordsContainingZoom(int32_t zoom, Point2D p, bool* inside);
  // The nearest tile: x wrapped once, y clamped to the zoom's rows.
  static TileCoords CoordsClosestToZoom(int32_t zoom, Point2D p,
                                        TileRequestParams params = nullptr);
  // As above without wrap or clamp: rows beyond the poles come out negative or past the end.
  static TileCoords UnboundedCoordsClosestToZoom(int32_t zoom, Point2D p);

  // The tiles of a zoom that the rectangle touches, column by column (crossing the antimeridian,
  // the columns east of it first), each column north to south. The rectangle counts as
  // [low x, high x) x (low y, high y]. Zooms outside [0, 30] have no tiles.
  static std::vector<TileCoords> CoordsOverlappingWrappedRectangle2D(
      const WrappedRectangle2D& r, int32_t zoom, TileRequestParams params = nullptr);
  // Far more tiles than any screen shows, yet few enough to build without exhausting memory:
  // covers asking for more are refused (reported, empty).
  static constexpr int64_t kMaxCoverCount = int64_t{1} << 20;

  // The rectangle's tiles in the rows north of row 0 and south of the last row; none, with a
  // report, for a rectangle reaching so far beyond the poles that they number more than
  // kMaxCoverCount (refused is then set, when given).
  static std::vector<TileCoords> OutOfBoundsCoordsOverlappingWrappedRectangle2D(
      const WrappedRectangle2D& r, int32_t zoom, bool* refused = nullptr);

  Rectangle2D Bound2D() const;
  Point2D Center2D() const;
  Point3D ConvertLocalPointToWorld(const Point3D& p) const;
  Point2D ConvertLocalPoint2DToWorld(const Point2D& p) const;
  void ConvertLocalPointsToWorld(Point2D* a, Point2D* b, Point2D* c) const;
  Point3D ConvertWorldPointToLocal(const Point3D& p) const;
  Point2D ConvertWorldPoint2DToLocal(const Point2D& p) const;

  bool operator==(const TileCoords& other) const;
  bool operator!=(const TileCoords& other) const { return !(*this == other); }
  // By zoom, x, y, hash, then the parameters' text.
  bool operator<(const TileCoords& other) const;

  std::string StringValue() const;
  static std::string StringValueForCoords(const std::vector<TileCoords>& coords);
  // The sorted distinct tiles for short lists; otherwise one range per zoom.
  static std::string SummaryForCoords(const std::vector<TileCoords>& coords);

 private:
  TileRequestParams params_;
  uint64_t hash_ = 0;
  int32_t zoom_ = 0;
  int32_t x_ = 0;
  int32_t y_ = 0;
  int32_t local_shift_ = 0;
  Point2D origin_;
};

}  // namespace krvcore::model

template <>
struct std::hash<krvcore::model::TileCoords> {
  size_t operator()(const krvcore::model::TileCoords& t) const { return t.hash(); }
};
