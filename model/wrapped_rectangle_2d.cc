/*
 * Gives a rectangle on the east-west repeating world three forms: the unwrapped rectangle, its
 * corners wrapped into the world, and a shifted x range for one masked point test. The wrapped
 * form is split when its low x ends up east of its high x. Split rectangles are handled as an
 * eastern piece up to the antimeridian and a western piece from it. Intersection, containment and
 * area work from those pieces or from copies of the unwrapped rectangle one world apart, and
 * conversions run to and from latitude-longitude rectangles.
 */
#include "model/wrapped_rectangle_2d.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/int32_round.h"
#include "model/model_constants.h"
#include "platform/foundation/text.h"

namespace krvcore::model {

using math::WrapAdd;
using math::WrapSub;

namespace {

constexpr int32_t kHalfWorld = KRVx_kModel_HalfWorldWidth;
constexpr int64_t kWidth = KRVx_kModel_WorldWidth;

// Closed x intervals (in wrapped world units) that a rectangle covers: one, or the eastern and
// western pieces of a split rectangle.
struct Interval {
  int64_t from;
  int64_t to;
};

// a / b rounded toward negative infinity, for a positive b.
int64_t FloorDivide(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

std::vector<Interval> XPieces(const WrappedRectangle2D& r) {
  if (!r.isSplit()) return {{r.wrappedLow().x, r.wrappedHigh().x}};
  // The eastern piece runs from the low edge to the antimeridian, then the western piece runs up
  // to the high edge.
  return {{r.wrappedLow().x, kHalfWorld}, {-kHalfWorld, r.wrappedHigh().x}};
}

}  // namespace

WrappedRectangle2D::WrappedRectangle2D(const Rectangle2D& rectangle) : unwrapped_(rectangle) {
  const int32_t x1 = rectangle.low().x;
  const int32_t x2 = rectangle.high().x;
  // The offset moves a rectangle that starts west of 0 to start at 0, or one that ends past the
  // world width to end at it; for x from -100 to 100 it is 100, giving the shifted range 0 to 200.
  if (x1 < 0) {
    offset_ = WrapSub(0, x1);
  } else if (x2 > KRVx_kModel_WorldWidth) {
    offset_ = WrapSub(KRVx_kModel_WorldWidth, x2);
  }
  // The width is measured in 64 bits: a rectangle two worlds wide must not wrap to a negative
  // width and lose its whole-world cover.
  const bool wholeWidth = static_cast<int64_t>(x2) - x1 >= kWidth;
  // A whole-width rectangle ends one unit before its own low x, so its wrapped corners make it
  // split.
  const int32_t highX = wholeWidth ? WrapSub(x1, 1) : x2;
  wrapped_low_ = Point2D{x1, rectangle.low().y}.wrapXToWorldBounds();
  wrapped_high_ = Point2D{highX, rectangle.high().y}.wrapXToWorldBounds();
  split_ = wrapped_low_.x > wrapped_high_.x;
  if (wholeWidth) {
    // Every remainder modulo the world width lies in range.
    shifted_low_x_ = 0;
    shifted_high_x_ = KRVx_kModel_WorldWidthMask;
  } else {
    shifted_low_x_ = WrapAdd(x1, offset_);
    shifted_high_x_ = WrapAdd(highX, offset_);
  }
}

WrappedRectangle2D WrappedRectangle2D::WrappedRectFromKRVCoordinateRect(
    const KRVCoordinateRectangle& r) {
  // The center goes through a world point and back, so the edges are measured from that converted
  // center.
  const Point2D center = Point2D::MakeWithLatLong(r.center.latitude, r.center.longitude);
  const double centerLat = center.latitude();
  const double centerLng = center.longitude();
  const double lowLat = centerLat - r.span.latitude / 2;
  const double highLat = centerLat + r.span.latitude / 2;
  double lowLng = centerLng - r.span.longitude / 2;
  if (lowLng < -180) lowLng += 360;
  double highLng = centerLng + r.span.longitude / 2;
  if (highLng > 180) highLng -= 360;
  const Point2D low = Point2D::MakeWithLatLong(lowLat, lowLng);
  Point2D high = Point2D::MakeWithLatLong(highLat, highLng);
  // Example: center longitude 170 and span 40 give edges 150 and 190, which becomes -170; its x
  // lies west of the low edge and is moved a world east.
  if (r.span.longitude >= 360) {
    // The whole width, whatever the wrapped longitudes say.
    high.x = WrapAdd(low.x, KRVx_kModel_WorldWidth);
  } else if (high.x < low.x) {
    // Across the antimeridian: the east edge is taken one world further east, so the unwrapped
    // rectangle keeps its true extent (its middle, area and point test stay right).
    high.x = WrapAdd(high.x, KRVx_kModel_WorldWidth);
  }
  return WrappedRectangle2D(Rectangle2D(low, high));
}

std::unique_ptr<Region2D> WrappedRectangle2D::UnwrappedRegion() const {
  return std::make_unique<Rectangle2D>(unwrapped_);
}

WFSegmentEndpoints WrappedRectangle2D::SegmentAtIndex(uint64_t index) const {
  if (!split_) {
    if (index >= 4) return {};
    // Edges between successive corners: the east, north, west and south sides in turn.
    return {VertexAtIndex(index), VertexAtIndex((index + 1) % 4)};
  }
  // The cuts lie just outside the world, so crossing tests of world points never count them.
  const int32_t eastCut = kHalfWorld;
  const int32_t westCut = -(kHalfWorld + 1);
  switch (index) {
    case 0:
      // Segments 0 to 5 are the western piece's east side, its top to the west cut, the eastern
      // piece's top from the east cut, its west side, its bottom to the east cut, and the western
      // piece's bottom from the west cut.
      return {VertexAtIndex(0), VertexAtIndex(1)};
    case 1:
      return {VertexAtIndex(1), {westCut, wrapped_high_.y}};
    case 2:
      return {{eastCut, wrapped_high_.y}, VertexAtIndex(2)};
    case 3:
      return {VertexAtIndex(2), VertexAtIndex(3)};
    case 4:
      return {VertexAtIndex(3), {eastCut, wrapped_low_.y}};
    case 5:
      return {{westCut, wrapped_low_.y}, VertexAtIndex(0)};
    default:
      return {};
  }
}

Point2D WrappedRectangle2D::VertexAtIndex(uint64_t index) const {
  switch (index) {
    case 0:
      return {wrapped_high_.x, wrapped_low_.y};
    case 1:
      return wrapped_high_;
    case 2:
      return {wrapped_low_.x, wrapped_high_.y};
    case 3:
      return wrapped_low_;
    default:
      return {0, 0};
  }
}

bool WrappedRectangle2D::ContainsPoint(const Point2D& p) const {
  if (p.y < wrapped_low_.y || p.y > wrapped_high_.y) return false;
  // Adds the offset and keeps x modulo the world width, so every copy of the same place gives the
  // same q; in the example above, x = 50 gives q = 150, inside 0 to 200.
  const int32_t q = static_cast<int32_t>(static_cast<uint32_t>(WrapAdd(p.x, offset_)) &
                                         KRVx_kModel_WorldWidthMask);
  return shifted_low_x_ <= q && q <= shifted_high_x_;
}

bool WrappedRectangle2D::ContainsRegion2D(const Region2D& region) const {
  if (!split_) return unwrapped_.ContainsRegion2D(region);
  const Rectangle2D box = region.BoundingBox();
  int64_t bx1 = box.low().x;
  int64_t bx2 = box.high().x;
  if (box.low().y < wrapped_low_.y || box.high().y > wrapped_high_.y) return false;
  if (wrapped_low_.x <= bx1 && bx2 < kHalfWorld) return true;  // the eastern piece
  // Otherwise both box edges are moved into the world by one world width; a box from kHalfWorld -
  // 50 to kHalfWorld + 30 becomes bx1 = kHalfWorld - 50 and bx2 = -kHalfWorld + 30.
  if (bx1 >= -kHalfWorld) {
    if (bx2 <= wrapped_high_.x) return true;  // the western piece
    if (bx1 >= kHalfWorld) bx1 -= kWidth;
  } else {
    bx1 += kWidth;
  }
  if (bx2 < -kHalfWorld) {
    bx2 += kWidth;
  } else if (bx2 >= kHalfWorld) {
    bx2 -= kWidth;
  }
  // Across the antimeridian, inside both pieces.
  return wrapped_low_.x <= bx1 && bx2 <= wrapped_high_.x;
}

std::string WrappedRectangle2D::StringValue() const {
  return platform::StringPrintf("(%d, %d, %d, %d)", wrapped_low_.x, wrapped_low_.y, wrapped_high_.x,
                                wrapped_high_.y);
}

bool WrappedRectangle2D::IntersectsRegion2D(const Region2D& region) const {
  const Rectangle2D box = region.BoundingBox();
  const int64_t low = unwrapped_.low().x;
  const int64_t high = unwrapped_.high().x;
  if (low > high) return false;
  // The copies whose x extent [low + kW, high + kW] meets the region's, each clipped to what 32
  // bits hold (the region lies there too).
  const int64_t first = FloorDivide(box.low().x - high + kWidth - 1, kWidth);
  const int64_t last = FloorDivide(box.high().x - low, kWidth);
  for (int64_t k = first; k <= last; ++k) {
    const Rectangle2D copy(
        {static_cast<int32_t>(std::max<int64_t>(low + k * kWidth, INT32_MIN)), unwrapped_.low().y},
        {static_cast<int32_t>(std::min<int64_t>(high + k * kWidth, INT32_MAX)),
         unwrapped_.high().y});
    if (copy.IntersectsRegion2D(region)) return true;
  }
  return false;
}

bool WrappedRectangle2D::IntersectsRectangle2D(const Rectangle2D& r) const {
  if (!split_) return unwrapped_.IntersectsRectangle2D(r);
  if (wrapped_low_.y > r.high().y || wrapped_high_.y < r.low().y) return false;
  // Meets the eastern piece when r reaches east of wrapped_low_, or the western piece when r
  // starts west of wrapped_high_.
  return r.high().x >= wrapped_low_.x || r.low().x <= wrapped_high_.x;
}

bool WrappedRectangle2D::IntersectsWrappedRectangle2D(const WrappedRectangle2D& other) const {
  if (wrapped_low_.y > other.wrapped_high_.y || wrapped_high_.y < other.wrapped_low_.y) {
    return false;
  }
  if (!split_ && !other.split_) {
    return wrapped_low_.x <= other.wrapped_high_.x && other.wrapped_low_.x <= wrapped_high_.x;
  }
  // Two split rectangles both cover the antimeridian, so overlapping y is enough.
  if (split_ && other.split_) return true;
  const WrappedRectangle2D& s = split_ ? *this : other;
  const WrappedRectangle2D& n = split_ ? other : *this;
  // Same piece test as IntersectsRectangle2D, using the unsplit rectangle's wrapped x range.
  return s.wrapped_low_.x <= n.wrapped_high_.x || n.wrapped_low_.x <= s.wrapped_high_.x;
}

double WrappedRectangle2D::IntersectionArea(const WrappedRectangle2D& a,
                                            const WrappedRectangle2D& b) {
  const int64_t yFrom = std::max(a.wrapped_low_.y, b.wrapped_low_.y);
  const int64_t yTo = std::min(a.wrapped_high_.y, b.wrapped_high_.y);
  if (yTo < yFrom) return 0;
  // Every pair of pieces adds its overlap, so a rectangle meeting both pieces of a split one
  // is counted in full.
  int64_t xLength = 0;
  // Example: a splits into [kHalfWorld - 100, kHalfWorld] and [-kHalfWorld, -kHalfWorld + 100],
  // and b is unsplit over [-kHalfWorld, -kHalfWorld + 50]; only the western pair overlaps, adding
  // 50.
  for (const Interval& p : XPieces(a)) {
    for (const Interval& q : XPieces(b)) {
      const int64_t from = std::max(p.from, q.from);
      const int64_t to = std::min(p.to, q.to);
      if (to >= from) xLength += to - from;
    }
  }
  return static_cast<double>(xLength) * static_cast<double>(yTo - yFrom);
}

double WrappedRectangle2D::AreaMeters2() const {
  // Averages the scale at the bottom and top latitudes; dividing by its square turns square world
  // units into square meters.
  const double s = (Point2D::worldUnitsPerMeterAtLatitude(wrapped_low_.latitude()) +
                    Point2D::worldUnitsPerMeterAtLatitude(wrapped_high_.latitude())) /
                   2;
  const double height = static_cast<double>(static_cast<int64_t>(wrapped_high_.y) - wrapped_low_.y);
  // Width comes from the unwrapped x extent, which keeps the true extent across the antimeridian.
  const double width =
      static_cast<double>(static_cast<int64_t>(unwrapped_.high().x) - unwrapped_.low().x);
  return height * width / (s * s);
}

WrappedRectangle2D WrappedRectangle2D::ExpandByFactor(double fx, double fy) const {
  const double width =
      static_cast<double>(static_cast<int64_t>(unwrapped_.high().x) - unwrapped_.low().x);
  const double height = static_cast<double>(static_cast<int64_t>(wrapped_high_.y) - wrapped_low_.y);
  // Half the scaled extents: width 200 with fx 2 gives halfWidth 200, so the result is 400 wide
  // about the same center.
  return ResizeAroundCenter(math::Int32Round(fx * width * 0.5),
                            math::Int32Round(height * fy * 0.5));
}

WrappedRectangle2D WrappedRectangle2D::ResizeAroundCenter(int32_t halfWidth,
                                                          int32_t halfHeight) const {
  const int64_t cx = (static_cast<int64_t>(unwrapped_.low().x) + unwrapped_.high().x) / 2;
  const int64_t cy = (static_cast<int64_t>(unwrapped_.low().y) + unwrapped_.high().y) / 2;
  // Half width is capped at half a world, so the result spans at most one world width; y is
  // clamped to [-kHalfWorld, kHalfWorld].
  const int64_t hw = std::min<int64_t>(halfWidth, kHalfWorld);
  const int64_t hh = std::min<int64_t>(halfHeight, kWidth);
  const int64_t lowY = std::max<int64_t>(cy - hh, -kHalfWorld);
  const int64_t highY = std::min<int64_t>(cy + hh, kHalfWorld);
  return WrappedRectangle2D(Rectangle2D(static_cast<int32_t>(cx - hw), static_cast<int32_t>(lowY),
                                        static_cast<int32_t>(cx + hw),
                                        static_cast<int32_t>(highY)));
}

}  // namespace krvcore::model

KRVCoordinateRectangle KRVCoordinateRectangleMakeFromWrappedRectangle2D(
    const krvcore::model::WrappedRectangle2D& w) {
  using krvcore::model::Point2D;
  // Center longitude comes from the unwrapped middle wrapped into the world, so a split rectangle
  // centers between its pieces across the antimeridian.
  const double lowLat = w.wrappedLow().latitude();
  const double highLat = w.wrappedHigh().latitude();
  const auto& u = w.unwrapped();
  const Point2D middle = {static_cast<int32_t>((static_cast<int64_t>(u.low().x) + u.high().x) / 2),
                          static_cast<int32_t>((static_cast<int64_t>(u.low().y) + u.high().y) / 2)};
  const double centerLng = middle.wrapXToWorldBounds().longitude();
  // Adding 360 before fmod keeps a split rectangle's span positive: low 150 and high -170 give 40.
  const double spanLng =
      std::fmod(w.wrappedHigh().longitude() - w.wrappedLow().longitude() + 360, 360);
  return {{(lowLat + highLat) / 2, centerLng}, {highLat - lowLat, spanLng}};
}
