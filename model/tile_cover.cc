// The tile covers of a wrapped rectangle: which tiles of a zoom a view footprint touches, and
// which of its rows lie beyond the poles.

#include "model/tile_cover.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/internal_report.h"
#include "model/int32_round.h"
#include "model/model_constants.h"
#include "model/orientation.h"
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

std::optional<FootprintRowSpans> FootprintRowSpans::Make(const WrappedFrustum2D& footprint,
                                                         int32_t zoom) {
  if (zoom < 1 || zoom > KRVx_kModel_MaxZoom) return std::nullopt;
  if (footprint.isSplit() || footprint.isWholeWorldWidth()) return std::nullopt;
  const Rectangle2D box = footprint.UnwrappedBoundingBox();
  const int32_t half = KRVx_kModel_HalfWorldWidth;
  if (box.low().x < -half || box.high().x >= half) return std::nullopt;
  // The corners in loop order, as the footprint's edges join them.
  Point2D corners[4];
  for (uint64_t i = 0; i < 4; ++i) {
    corners[i] = footprint.VertexAtIndex(i);
    if (corners[i].x < -half || corners[i].x >= half) return std::nullopt;
    // Far beyond a pole the convexity test's products would leave 64 bits.
    if (corners[i].y <= -2 * half || corners[i].y >= 2 * half) return std::nullopt;
  }
  const int shift = 30 - zoom;
  const int64_t n = int64_t{1} << zoom;
  auto rowOf = [&](int32_t y) {
    return std::clamp<int64_t>((int64_t{half} - y) >> shift, 0, n - 1);
  };
  const auto firstRow = static_cast<int32_t>(std::max<int64_t>(rowOf(box.high().y) - 1, 0));
  const auto lastRow = static_cast<int32_t>(std::min<int64_t>(rowOf(box.low().y) + 1, n - 1));
  const double tile = std::ldexp(1.0, shift);
  // A few units beyond the row and the span: the intersection tests work on the closed tile,
  // with rounding far smaller than this.
  constexpr double kMargin = 4;
  auto columnOf = [&](double x) {
    const double c = std::floor((x + half) / tile);
    return static_cast<int32_t>(std::clamp<double>(c, -1, static_cast<double>(n)));
  };
  FootprintRowSpans spans;
  spans.first_row_ = firstRow;
  spans.spans_.reserve(static_cast<size_t>(int64_t{lastRow} - firstRow + 1));
  // Convex (every corner turning the same way, none straight): a tile clear of the chords at
  // its row's top and bottom is inside. Camera footprints always are.
  int turns = 0;
  for (int i = 0; i < 4; ++i) {
    const Point2D a = corners[i], b = corners[(i + 1) % 4], c = corners[(i + 2) % 4];
    const int64_t o = Orientation(a, b, c);
    turns += (o > 0) - (o < 0);
  }
  const bool convex = turns == 4 || turns == -4;
  // The x range where the horizontal line at y crosses the footprint's edges; empty when it
  // misses them.
  auto chord = [&](double y, double* low, double* high) {
    *low = INFINITY;
    *high = -INFINITY;
    for (int i = 0; i < 4; ++i) {
      const Point2D a = corners[i];
      const Point2D b = corners[(i + 1) % 4];
      if (std::max<double>(a.y, b.y) < y || std::min<double>(a.y, b.y) > y || a.y == b.y) {
        continue;
      }
      const double x = a.x + (double(b.x) - a.x) * ((y - a.y) / (double(b.y) - a.y));
      *low = std::min(*low, x);
      *high = std::max(*high, x);
    }
    return *low <= *high;
  };
  for (int64_t row = firstRow; row <= lastRow; ++row) {
    // Row r spans y from 2^29 - (r + 1) * tile up to 2^29 - r * tile.
    const double top = half - static_cast<double>(row) * tile + kMargin;
    const double bottom = half - static_cast<double>(row + 1) * tile - kMargin;
    double low = INFINITY;
    double high = -INFINITY;
    for (int i = 0; i < 4; ++i) {
      const Point2D a = corners[i];
      const Point2D b = corners[(i + 1) % 4];
      const double ay = a.y;
      const double by = b.y;
      if (std::max(ay, by) < bottom || std::min(ay, by) > top) continue;
      double x0 = a.x;
      double x1 = b.x;
      if (ay != by) {
        // The edge's x where it crosses the row's bounds, kept within the edge.
        const double t0 = std::clamp((bottom - ay) / (by - ay), 0.0, 1.0);
        const double t1 = std::clamp((top - ay) / (by - ay), 0.0, 1.0);
        x0 = a.x + (double(b.x) - a.x) * t0;
        x1 = a.x + (double(b.x) - a.x) * t1;
      }
      low = std::min({low, x0, x1});
      high = std::max({high, x0, x1});
    }
    Span span{0, -1, 0, -1};
    if (low <= high) {
      span.first = columnOf(low - kMargin);
      span.last = columnOf(high + kMargin);
    }
    // Inside a convex footprint the chords shrink toward its top and bottom: what both the
    // row's top and bottom chords hold (less the margin) is inside over the whole row.
    double lowTop, highTop, lowBottom, highBottom;
    if (convex && chord(top, &lowTop, &highTop) && chord(bottom, &lowBottom, &highBottom)) {
      const double inLow = std::max(lowTop, lowBottom) + kMargin;
      const double inHigh = std::min(highTop, highBottom) - kMargin;
      // Whole tiles only: the first column starting at or after inLow, the last ending by inHigh.
      span.firstInside = static_cast<int32_t>(
          std::clamp<double>(std::ceil((inLow + half) / tile), 0, static_cast<double>(n)));
      span.lastInside = static_cast<int32_t>(
          std::clamp<double>(std::floor((inHigh + half) / tile) - 1, -1, static_cast<double>(n)));
    }
    spans.spans_.push_back(span);
  }
  return spans;
}

}  // namespace krvcore::model
