// The model category of KRVTileCoords: which tiles hold a world point or cover a world
// rectangle, and the conversions between tile-local and world coordinates. The tile arithmetic
// itself is the engine's (model/tile_coords.h), so both layers find the same tiles.

#include "base/internal_report.h"
#include "model/int32_round.h"
#include "model/model_constants.h"
#include "model/tile_coords.h"
#include "model/wrapped_rectangle_2d.h"
#include "tiles/tile_coords.h"

using krvcore::math::ShiftLeft;
using krvcore::math::ShiftRightArithmetic;
using krvcore::math::WrapAdd;
using krvcore::math::WrapSub;
using krvcore::model::Point2D;
using krvcore::model::Point3D;
using krvcore::model::TileCoords;

namespace {

constexpr int64_t kMaxCoverCount = TileCoords::kMaxCoverCount;

KRVTileCoords::Array ArrayOf(const std::vector<TileCoords>& coords) {
  KRVTileCoords::Array array;
  array.reserve(coords.size());
  for (const TileCoords& c : coords) array.push_back(KRVTileCoords::tileCoordsWithCoords(c));
  return array;
}

bool SouthwestInWorld(const TileCoords& t) {
  const Point2D o = t.origin();
  return o.x >= -KRVx_kModel_HalfWorldWidth && o.x < KRVx_kModel_HalfWorldWidth &&
         o.y >= -KRVx_kModel_HalfWorldWidth && o.y < KRVx_kModel_HalfWorldWidth;
}

}  // namespace

std::shared_ptr<KRVTileCoords> KRVTileCoords::coordsContainingZoom(int32_t zoom, const Point2D& p) {
  bool inside = false;
  const TileCoords c = TileCoords::CoordsContainingZoom(zoom, p, &inside);
  if (!inside) return nullptr;
  return tileCoordsWithCoords(c);
}

std::shared_ptr<KRVTileCoords> KRVTileCoords::coordsClosestToZoom(int32_t zoom, const Point2D& p) {
  return coordsClosestToZoom(zoom, p, nullptr);
}

std::shared_ptr<KRVTileCoords> KRVTileCoords::coordsClosestToZoom(int32_t zoom, const Point2D& p,
                                                                  RequestParams requestParams) {
  // Zoom 0 has one tile, and it never carries parameters.
  if (zoom < 1) return std::make_shared<KRVTileCoords>(0, 0, 0);
  return tileCoordsWithCoords(TileCoords::CoordsClosestToZoom(zoom, p, std::move(requestParams)));
}

std::shared_ptr<KRVTileCoords> KRVTileCoords::unboundedCoordsClosestToZoom(int32_t zoom,
                                                                           const Point2D& p) {
  return tileCoordsWithCoords(TileCoords::UnboundedCoordsClosestToZoom(zoom, p));
}

std::optional<KRVTileCoords::Array> KRVTileCoords::coordsOverlappingWrappedRectangle2D(
    const krvcore::model::WrappedRectangle2D& r, int32_t zoom) {
  return coordsOverlappingWrappedRectangle2D(r, zoom, nullptr);
}

std::optional<KRVTileCoords::Array> KRVTileCoords::coordsOverlappingWrappedRectangle2D(
    const krvcore::model::WrappedRectangle2D& r, int32_t zoom, RequestParams requestParams) {
  return coordsOverlappingWrappedRectangle2D(r, zoom, std::move(requestParams), nullptr);
}

std::optional<KRVTileCoords::CoverGrid> KRVTileCoords::coverGridOfWrappedRectangle2D(
    const krvcore::model::WrappedRectangle2D& r, int32_t zoom) {
  // Zoom 0 is never produced by a cover; past the deepest zoom the grid has no tiles.
  if (zoom < 1 || zoom > KRVx_kModel_MaxZoom) return std::nullopt;
  const Point2D northwest{r.wrappedLow().x, r.wrappedHigh().y};
  const Point2D southeast{WrapSub(r.wrappedHigh().x, 1), WrapAdd(r.wrappedLow().y, 1)};
  const TileCoords a = TileCoords::CoordsClosestToZoom(zoom, northwest);
  const TileCoords b = TileCoords::CoordsClosestToZoom(zoom, southeast);
  CoverGrid grid{a.x(), b.x(), a.y(), b.y(), int64_t{1} << zoom, 0};
  // Both corners in one column of a rectangle crossing the antimeridian: it goes round the
  // world only when it is wide; a narrow one that ends on the antimeridian stays one column.
  const int64_t unwrappedWidth =
      static_cast<int64_t>(r.unwrapped().high().x) - r.unwrapped().low().x;
  if (grid.x0 == grid.x1 && r.isSplit() && unwrappedWidth > KRVx_kModel_HalfWorldWidth) {
    grid.x0 = 0;
    grid.x1 = grid.n - 1;
  }
  const int64_t columns =
      grid.x0 <= grid.x1 ? grid.x1 + 1 - grid.x0 : grid.n + grid.x1 + 1 - grid.x0;
  grid.count = (grid.y1 - grid.y0 + 1) * columns;
  if (grid.count < 0) return std::nullopt;
  // A zoom table far finer than the camera (a server's to choose) would ask for more tiles than
  // memory holds; no screen shows that many, so such a cover is refused, not allocated.
  if (grid.count > kMaxCoverCount) {
    KRV_REPORT_ERROR_INTERNAL("Tile cover of %lld tiles at zoom %d refused",
                              static_cast<long long>(grid.count), zoom);
    return std::nullopt;
  }
  return grid;
}

std::optional<KRVTileCoords::Array> KRVTileCoords::coordsOverlappingWrappedRectangle2D(
    const krvcore::model::WrappedRectangle2D& r, int32_t zoom, RequestParams requestParams,
    const std::function<bool(int32_t column, int32_t row)>& keep) {
  const std::optional<CoverGrid> grid = coverGridOfWrappedRectangle2D(r, zoom);
  if (!grid) return std::nullopt;
  const KRVTileCoordsMaker maker(zoom, requestParams);
  Array cover;
  cover.reserve(keep ? 0 : static_cast<size_t>(grid->count));
  grid->forEachColumn([&](int64_t x) {
    for (int64_t y = grid->y0; y <= grid->y1; ++y) {
      const auto column = static_cast<int32_t>(x), row = static_cast<int32_t>(y);
      if (keep && !keep(column, row)) continue;
      cover.push_back(maker.make(column, row));
    }
  });
  return cover;
}

std::optional<KRVTileCoords::Array> KRVTileCoords::outOfBoundsCoordsOverlappingWrappedRectangle2D(
    const krvcore::model::WrappedRectangle2D& r, int32_t zoom) {
  const Point2D northwest{r.wrappedLow().x, r.wrappedHigh().y};
  const Point2D southeast{WrapSub(r.wrappedHigh().x, 1), WrapAdd(r.wrappedLow().y, 1)};
  if (SouthwestInWorld(TileCoords::UnboundedCoordsClosestToZoom(zoom, northwest)) &&
      SouthwestInWorld(TileCoords::UnboundedCoordsClosestToZoom(zoom, southeast))) {
    return std::nullopt;
  }
  // Refused (reported there) when the cells would number more than a cover may hold.
  bool refused = false;
  const std::vector<TileCoords> cells =
      TileCoords::OutOfBoundsCoordsOverlappingWrappedRectangle2D(r, zoom, &refused);
  if (refused) return std::nullopt;
  return ArrayOf(cells);
}

Point2D KRVTileCoords::center2D() const {
  const int32_t half = static_cast<int32_t>((static_cast<uint32_t>(1u << 30) >> zoom_) >> 1);
  return {WrapAdd(southwestX_, half), WrapAdd(southwestY_, half)};
}

krvcore::model::Rectangle2D KRVTileCoords::bound2D() const {
  return krvcore::model::Rectangle2D(southwestCorner(), northeastCorner());
}

Point2D KRVTileCoords::convertLocalPoint2DToWorld(const Point2D& p) const {
  return {WrapAdd(ShiftLeft(p.x, scaleShift_), southwestX_),
          WrapAdd(ShiftLeft(p.y, scaleShift_), southwestY_)};
}

Point3D KRVTileCoords::convertLocalPointToWorld(const Point3D& p) const {
  return {WrapAdd(ShiftLeft(p.x, scaleShift_), southwestX_),
          WrapAdd(ShiftLeft(p.y, scaleShift_), southwestY_), ShiftLeft(p.z, scaleShift_)};
}

void KRVTileCoords::convertLocalToWorldPoint2D(Point2D* a, Point2D* b, Point2D* c) const {
  *a = convertLocalPoint2DToWorld(*a);
  *b = convertLocalPoint2DToWorld(*b);
  *c = convertLocalPoint2DToWorld(*c);
}

Point2D KRVTileCoords::convertWorldPoint2DToLocal(const Point2D& p) const {
  return {ShiftRightArithmetic(WrapSub(p.x, southwestX_), scaleShift_),
          ShiftRightArithmetic(WrapSub(p.y, southwestY_), scaleShift_)};
}

Point3D KRVTileCoords::convertWorldPointToLocal(const Point3D& p) const {
  return {ShiftRightArithmetic(WrapSub(p.x, southwestX_), scaleShift_),
          ShiftRightArithmetic(WrapSub(p.y, southwestY_), scaleShift_),
          ShiftRightArithmetic(p.z, scaleShift_)};
}
