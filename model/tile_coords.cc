/*
 * Computes tile addresses in the world's signed 32-bit grid and converts points between a tile's
 * local grid and the world. The constructor derives the hash, the local shift and the south-west
 * world origin once, so each later conversion is one shift and one add. The static lookups map a
 * world point to a column and row by shifting its offset from the north-west corner. Ordering,
 * equality and the summaries build on those stored fields. All arithmetic goes through the math
 * wrap and shift helpers, and the tests check that zooms outside 0..30 still give defined results.
 */
#include "model/tile_coords.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/comma_delimited.h"
#include "model/int32_round.h"
#include "model/model_constants.h"
#include "platform/foundation/text.h"

namespace krvcore::model {

using math::ShiftLeft;
using math::ShiftRightArithmetic;
using math::WrapAdd;
using math::WrapMul;
using math::WrapSub;

namespace {

constexpr int32_t kHalfWorldWidth = KRVx_kModel_HalfWorldWidth;

// World units per tile edge at a zoom; 0 past the deepest zoom.
int32_t TileSize(int32_t zoom) { return ShiftRightArithmetic(KRVx_kModel_WorldWidth, zoom); }

// A sum of per-entry terms does not depend on iteration order; a null and an empty dictionary both
// give 0.
uint64_t ParamsHash(const TileRequestParams& params) {
  if (!params) return 0;
  uint64_t sum = 0;
  for (const auto& [key, value] : *params) {
    sum += 47 * (static_cast<uint64_t>(std::hash<std::string>()(key)) +
                 static_cast<uint64_t>(value.hash()));
  }
  return sum;
}

uint64_t CombineHash(int32_t zoom, int32_t x, int32_t y, uint64_t paramsHash) {
  // Sign-extends before widening, so a negative index hashes as its 64-bit value.
  auto s = [](int32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(v)); };
  // Example: tile (3, 1, 2) with no parameters gives ((3 * 31 + 1) * 31 + 2) * 31 = 90396.
  return ((s(zoom) * 31 + s(x)) * 31 + s(y)) * 31 + paramsHash;
}

bool ParamsEqual(const TileRequestParams& a, const TileRequestParams& b) {
  // Null matches only null; two dictionaries match when they are the same object or hold equal
  // contents.
  if (!a || !b) return !a && !b;
  return a == b || *a == *b;
}

}  // namespace

// hash_ reads params_, not the moved-from params; this works because params_ is declared, and so
// initialized, first. local_shift_ falls by one per zoom: 18 at zoom 0 and -2 at zoom 20, per the
// tests.
TileCoords::TileCoords(int32_t zoom, int32_t x, int32_t y, TileRequestParams params)
    : params_(std::move(params)),
      hash_(CombineHash(zoom, x, y, ParamsHash(params_))),
      zoom_(zoom),
      x_(x),
      y_(y),
      local_shift_(
          WrapSub(KRVx_kModel_WorldCoordinateBits - KRVx_kModel_LocalTileCoordinateBits, zoom)) {
  const int32_t s = TileSize(zoom);
  // Rows count south, so the origin's y drops y + 1 tile edges from the north edge. Example: zoom
  // 1 tile (1, 0) has edge 2^29 and origin (0, 0).
  origin_ = {WrapSub(WrapMul(x, s), kHalfWorldWidth),
             WrapSub(kHalfWorldWidth, WrapMul(WrapAdd(y, 1), s))};
}

TileCoords TileCoords::CoordsWithRequestParams(TileRequestParams params) const {
  return TileCoords(zoom_, x_, y_, std::move(params));
}

TileCoords TileCoords::CoordsForParentZoom(int32_t parentZoom) const {
  // A tile at the same or a shallower zoom is returned as it is, parameters included.
  if (zoom_ <= parentZoom) return *this;
  const int32_t d = zoom_ - parentZoom;
  // Each level halves x and y, rounding toward negative infinity. Example: (4, 13, 6) to zoom 2
  // gives (2, 3, 1).
  return TileCoords(parentZoom, ShiftRightArithmetic(x_, d), ShiftRightArithmetic(y_, d), params_);
}

uint64_t TileCoords::CalculateHash(uint64_t paramsHash) const {
  return CombineHash(zoom_, x_, y_, paramsHash);
}

namespace {

// With n = 2^zoom, one world width is corrected: t >= n loses n, a negative t gains n.
int32_t WrapOnce(int32_t t, int32_t zoom) {
  const int32_t n = ShiftLeft(1, zoom);
  if (t >= 0) return t >= n ? t - n : t;
  return t + n;
}

int32_t ColumnOf(Point2D p, int32_t zoom) {
  // A point on the east edge gives column n, which WrapOnce turns into 0.
  return ShiftRightArithmetic(WrapAdd(kHalfWorldWidth, p.x), KRVx_kModel_MaxZoom - zoom);
}

// In 64 bits: 2^29 - y passes 2^31 for y south of about -89.98 degrees, and a wrapped value
// would put those points in the northern rows. Zoom lies in 0..30 here.
int64_t RowOf(Point2D p, int32_t zoom) {
  // Example: at zoom 1, y = 0 gives 2^29 >> 29 = 1, the southern row.
  return (int64_t{kHalfWorldWidth} - p.y) >> (KRVx_kModel_MaxZoom - zoom);
}

}  // namespace

TileCoords TileCoords::CoordsContainingZoom(int32_t zoom, Point2D p, bool* inside) {
  // y = -half is excluded because it would give row n, one past the last; y = +half gives row 0.
  const bool ok =
      zoom >= 0 && zoom <= KRVx_kModel_MaxZoom && p.y > -kHalfWorldWidth && p.y <= kHalfWorldWidth;
  if (inside) *inside = ok;
  // Callers must read inside to tell this root tile from a real hit.
  if (!ok) return TileCoords(0, 0, 0);
  return TileCoords(zoom, WrapOnce(ColumnOf(p, zoom), zoom), static_cast<int32_t>(RowOf(p, zoom)));
}

TileCoords TileCoords::CoordsClosestToZoom(int32_t zoom, Point2D p, TileRequestParams params) {
  // The given parameters are dropped here.
  if (zoom < 1) return TileCoords(0, 0, 0);
  const int32_t z = std::min(zoom, KRVx_kModel_MaxZoom);
  // The row is clamped while still 64 bits wide, so far-south points take the last row. Example:
  // zoom 3 clamps to 0..7.
  const auto row = static_cast<int32_t>(std::clamp<int64_t>(RowOf(p, z), 0, (int64_t{1} << z) - 1));
  return TileCoords(z, WrapOnce(ColumnOf(p, z), z), row, std::move(params));
}

TileCoords TileCoords::UnboundedCoordsClosestToZoom(int32_t zoom, Point2D p) {
  if (zoom < 1) return TileCoords(0, 0, 0);
  const int32_t z = std::min(zoom, KRVx_kModel_MaxZoom);
  // Only zoom 30 can pass the 32-bit range (rows beyond the south pole); those saturate.
  const auto row = static_cast<int32_t>(std::clamp<int64_t>(RowOf(p, z), INT32_MIN, INT32_MAX));
  // The column is not wrapped: the east edge at zoom 2 gives 4.
  return TileCoords(z, ColumnOf(p, z), row);
}

Rectangle2D TileCoords::Bound2D() const {
  const int32_t s = TileSize(zoom_);
  // Past zoom 30 the edge is 0, so the bound collapses to the origin.
  return Rectangle2D(origin_, {WrapAdd(origin_.x, s), WrapAdd(origin_.y, s)});
}

Point2D TileCoords::Center2D() const {
  const int32_t half = static_cast<int32_t>(static_cast<uint32_t>(TileSize(zoom_)) >> 1);
  return {WrapAdd(origin_.x, half), WrapAdd(origin_.y, half)};
}

Point3D TileCoords::ConvertLocalPointToWorld(const Point3D& p) const {
  // Local x and y scale by 2^local_shift_ and then add the origin; z is only scaled.
  return {WrapAdd(ShiftLeft(p.x, local_shift_), origin_.x),
          WrapAdd(ShiftLeft(p.y, local_shift_), origin_.y), ShiftLeft(p.z, local_shift_)};
}

Point2D TileCoords::ConvertLocalPoint2DToWorld(const Point2D& p) const {
  return {WrapAdd(ShiftLeft(p.x, local_shift_), origin_.x),
          WrapAdd(ShiftLeft(p.y, local_shift_), origin_.y)};
}

void TileCoords::ConvertLocalPointsToWorld(Point2D* a, Point2D* b, Point2D* c) const {
  *a = ConvertLocalPoint2DToWorld(*a);
  *b = ConvertLocalPoint2DToWorld(*b);
  *c = ConvertLocalPoint2DToWorld(*c);
}

Point3D TileCoords::ConvertWorldPointToLocal(const Point3D& p) const {
  // The right shift drops remainders below one local unit, so only points on the local grid
  // round-trip exactly.
  return {ShiftRightArithmetic(WrapSub(p.x, origin_.x), local_shift_),
          ShiftRightArithmetic(WrapSub(p.y, origin_.y), local_shift_),
          ShiftRightArithmetic(p.z, local_shift_)};
}

Point2D TileCoords::ConvertWorldPoint2DToLocal(const Point2D& p) const {
  return {ShiftRightArithmetic(WrapSub(p.x, origin_.x), local_shift_),
          ShiftRightArithmetic(WrapSub(p.y, origin_.y), local_shift_)};
}

bool TileCoords::operator==(const TileCoords& other) const {
  // The stored hash is compared first as a quick mismatch test; the fields and the parameters
  // still decide.
  return hash_ == other.hash_ && zoom_ == other.zoom_ && x_ == other.x_ && y_ == other.y_ &&
         ParamsEqual(params_, other.params_);
}

bool TileCoords::operator<(const TileCoords& other) const {
  if (zoom_ != other.zoom_) return zoom_ < other.zoom_;
  if (x_ != other.x_) return x_ < other.x_;
  if (y_ != other.y_) return y_ < other.y_;
  if (hash_ != other.hash_) return hash_ < other.hash_;
  if (ParamsEqual(params_, other.params_)) return false;
  // Tiles that differ only in their parameters order by the parameters' content (no parameters
  // first), which keeps the order strict and the same in every run.
  if (!params_ || !other.params_) return !params_;
  return platform::Value(*params_) < platform::Value(*other.params_);
}

std::string TileCoords::StringValue() const {
  return platform::StringPrintf("[%d,%d,%d (%zu params)]", zoom_, x_, y_,
                                params_ ? params_->size() : size_t{0});
}

std::string TileCoords::StringValueForCoords(const std::vector<TileCoords>& coords) {
  std::vector<std::string> items;
  items.reserve(coords.size());
  for (const TileCoords& t : coords) items.push_back(t.StringValue());
  return krvcore::utils::krvutils::CommaDelimitedStringValues(items);
}

std::string TileCoords::SummaryForCoords(const std::vector<TileCoords>& coords) {
  std::vector<std::string> items;
  // std::set sorts by operator< and drops duplicates.
  if (coords.size() < 11) {
    const std::set<TileCoords> sorted(coords.begin(), coords.end());
    for (const TileCoords& t : sorted) items.push_back(t.StringValue());
    return krvcore::utils::krvutils::CommaDelimitedStringValues(items);
  }
  // std::map keeps zooms ascending, each with the smallest and largest x and y seen.
  std::map<int32_t, std::pair<TileCoords, TileCoords>> ranges;
  for (const TileCoords& t : coords) {
    auto it = ranges.find(t.zoom_);
    if (it == ranges.end()) {
      ranges.emplace(t.zoom_, std::make_pair(t, t));
      continue;
    }
    auto& [low, high] = it->second;
    // From a zoom's second tile on, the corners are rebuilt without parameters, taking their
    // minimum and maximum per axis independently.
    low = TileCoords(t.zoom_, std::min(low.x_, t.x_), std::min(low.y_, t.y_));
    high = TileCoords(t.zoom_, std::max(high.x_, t.x_), std::max(high.y_, t.y_));
  }
  for (const auto& [zoom, range] : ranges) {
    const auto& [low, high] = range;
    // A zoom whose corners coincide prints as one tile, otherwise as "low-high".
    items.push_back(low == high ? low.StringValue() : low.StringValue() + "-" + high.StringValue());
  }
  return krvcore::utils::krvutils::CommaDelimitedStringValues(items);
}

}  // namespace krvcore::model
