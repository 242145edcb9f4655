// The tile covers of a wrapped rectangle: which tiles of a zoom a view footprint touches, and
// which of its rows lie beyond the poles.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/internal_report.h"
#include "model/int32_round.h"
#include "model/model_constants.h"
#include "model/tile_coords.h"
#include "model/wrapped_rectangle_2d.h"

namespace krvcore::model {

namespace {

// The rectangle's north-west and south-east corner points, taken as [low x, high x) x
// (low y, high y] so an edge on a tile boundary does not bring in the next tile.
Point2D NorthWest(const WrappedRectangle2D& r) { return {r.wrappedLow().x, r.wrappedHigh().y}; }
Point2D SouthEast(const WrappedRectangle2D& r) {
  return {math::WrapSub(r.wrappedHigh().x, 1), math::WrapAdd(r.wrappedLow().y, 1)};
}

// Columns first..last, or first..n-1 then 0..last when the range crosses the antimeridian.
std::vector<int32_t> Columns(int32_t first, int32_t last, int32_t n) {
  std::vector<int32_t> columns;
  if (last >= first) {
    for (int64_t c = first; c <= last; ++c) columns.push_back(static_cast<int32_t>(c));
  } else {
    for (int64_t c = first; c < n; ++c) columns.push_back(static_cast<int32_t>(c));
    for (int64_t c = 0; c <= last; ++c) columns.push_back(static_cast<int32_t>(c));
  }
  return columns;
}

}  // namespace

std::vector<TileCoords> TileCoords::CoordsOverlappingWrappedRectangle2D(const WrappedRectangle2D& r,
                                                                        int32_t zoom,
                                                                        TileRequestParams params) {
  std::vector<TileCoords> result;
  if (zoom < 0 || zoom > KRVx_kModel_MaxZoom) return result;
  if (zoom < 1) {
    result.emplace_back(0, 0, 0);
    return result;
  }
  const int32_t n = 1 << zoom;
  const TileCoords nw = CoordsClosestToZoom(zoom, NorthWest(r));
  const TileCoords se = CoordsClosestToZoom(zoom, SouthEast(r));
  std::vector<int32_t> columns;
  if (r.isSplit() && nw.x() == se.x()) {
    columns = Columns(0, n - 1, n);
  } else {
    columns = Columns(nw.x(), se.x(), n);
  }
  const int64_t rows = static_cast<int64_t>(se.y()) - nw.y() + 1;
  const int64_t count = rows * static_cast<int64_t>(columns.size());
  if (count <= 0) return result;
  result.reserve(static_cast<size_t>(count));
  for (int32_t column : columns) {
    for (int32_t row = nw.y(); row <= se.y(); ++row) result.emplace_back(zoom, column, row, params);
  }
  return result;
}

std::vector<TileCoords> TileCoords::OutOfBoundsCoordsOverlappingWrappedRectangle2D(
    const WrappedRectangle2D& r, int32_t zoom, bool* refused) {
  if (refused) *refused = false;
  std::vector<TileCoords> result;
  if (zoom > KRVx_kModel_MaxZoom) return result;
  const TileCoords nw = UnboundedCoordsClosestToZoom(zoom, NorthWest(r));
  const TileCoords se = UnboundedCoordsClosestToZoom(zoom, SouthEast(r));
  auto inWorld = [](const TileCoords& t) {
    const Point2D o = t.origin();
    return o.x >= -KRVx_kModel_HalfWorldWidth && o.x < KRVx_kModel_HalfWorldWidth &&
           o.y >= -KRVx_kModel_HalfWorldWidth && o.y < KRVx_kModel_HalfWorldWidth;
  };
  if (inWorld(nw) && inWorld(se)) return result;
  const int32_t n = nw.zoom() < 1 ? 1 : 1 << nw.zoom();
  const int32_t z = nw.zoom();
  // Counted before anything is built: a rectangle far beyond a pole has rows without end.
  const int64_t columnCount =
      nw.x() <= se.x() ? int64_t{se.x()} - nw.x() + 1 : int64_t{n} - nw.x() + se.x() + 1;
  const int64_t northRows = nw.y() < 0 ? std::min<int64_t>(-1, se.y()) - nw.y() + 1 : 0;
  const int64_t southRows = se.y() >= n ? int64_t{se.y()} - std::max<int64_t>(n, nw.y()) + 1 : 0;
  const int64_t count =
      columnCount * (std::max<int64_t>(northRows, 0) + std::max<int64_t>(southRows, 0));
  if (count > kMaxCoverCount) {
    KRV_REPORT_ERROR_INTERNAL("Cover of %lld tiles beyond the poles at zoom %d refused",
                              static_cast<long long>(count), z);
    if (refused) *refused = true;
    return result;
  }
  result.reserve(static_cast<size_t>(std::max<int64_t>(count, 0)));
  for (int32_t column : Columns(nw.x(), se.x(), n)) {
    for (int32_t row = nw.y(); row < 0 && row <= se.y(); ++row) result.emplace_back(z, column, row);
    for (int64_t row = std::max<int64_t>(n, nw.y()); row <= se.y(); ++row) {
      result.emplace_back(z, column, static_cast<int32_t>(row));
    }
  }
  return result;
}

}  // namespace krvcore::model
