/*
 * Holds a camera footprint on a world that repeats east-west: the wrapped corners, the unwrapped
 * quadrilateral, and, when its box straddles the antimeridian, either six cut segments or a
 * whole-width band. The constructor makes that choice once. SplitAtAntimeridian walks the corners
 * in loop order and inserts cut points where edges leave the world. Point tests go to the band if
 * present, else to the unwrapped Frustum2D when unsplit, else to a count over the segments.
 */
#include "model/wrapped_frustum_2d.h"

#include "model/int32_round.h"
#include "model/model_constants.h"
#include "model/point_util_2d.h"

namespace krvcore::model {

namespace {

constexpr int32_t kHalfWidth = KRVx_kModel_HalfWorldWidth;
// One unit beyond the half width, so cut points lie outside every wrapped world x.
constexpr int32_t kCut = kHalfWidth + 1;
constexpr int kSegments = 6;

}  // namespace

WrappedFrustum2D::WrappedFrustum2D(Point2D p1, Point2D p2, Point2D p3, Point2D p4)
    : corners_{p1.wrapXToWorldBounds(), p2.wrapXToWorldBounds(), p3.wrapXToWorldBounds(),
               p4.wrapXToWorldBounds()},
      unwrapped_(p1, p2, p3, p4) {
  // Only a footprint whose unwrapped box straddles the world's edge is split, and whole_width_ is
  // set only from there.
  split_ = WrappedRectangle2D(unwrapped_.BoundingBox()).isSplit();
  if (split_) SplitAtAntimeridian();
}

void WrappedFrustum2D::SplitAtAntimeridian() {
  Point2D u[4], w[4];
  bool unchanged[4];
  for (uint64_t k = 0; k < 4; ++k) {
    u[k] = unwrapped_.VertexAtIndex(k);
    w[k] = VertexAtIndex(k);
    // A corner left in place by wrapping lies inside the world; one that moved lay past the
    // antimeridian.
    unchanged[k] = u[k] == w[k];
  }
  int crossings = 0;
  // Counts changes of that flag between neighbours around the loop, including the closing edge
  // back to corner 0.
  for (int k = 0; k < 4; ++k) crossings += unchanged[k] != unchanged[(k + 1) % 4] ? 1 : 0;
  const Rectangle2D box = unwrapped_.BoundingBox();
  const bool widerThanWorld =
      static_cast<int64_t>(box.high().x) - box.low().x >= KRVx_kModel_WorldWidth;

  // Writes past the six slots are refused; any such walk falls back to the band below.
  bool overflow = false;
  auto setStart = [&](int n, Point2D p) {
    if (n < 0 || n >= kSegments)
      overflow = true;
    else
      segments_[n].start = p;
  };
  auto setEnd = [&](int n, Point2D p) {
    if (n < 0 || n >= kSegments)
      overflow = true;
    else
      segments_[n].end = p;
  };
  // Ends the current piece where edge a->b leaves the world and starts the next one where the
  // edge enters from the other side.
  auto addSplit = [&](Point2D a, Point2D b, int n) {
    // A corner exactly on the east antimeridian (x = 2^29) has wrapped too, so the edge crosses
    // the east cut, not the west one.
    const int32_t cut = (a.x >= kHalfWidth || b.x >= kHalfWidth) ? kCut : -kCut;
    // Fraction of the way along a->b at which x reaches the cut; for a->b from x = cut - 100 to
    // cut + 100 it is 0.5.
    const double ratio = (static_cast<double>(cut) - a.x) / (static_cast<double>(b.x) - a.x);
    const int32_t y = math::TruncateToInt32(a.y + (static_cast<double>(b.y) - a.y) * ratio);
    const bool eastward = b.x >= a.x;
    setEnd(n - 1, {eastward ? kCut : -kCut, y});
    setStart(n, {eastward ? -kCut : kCut, y});
  };

  // Trace for the square over the east edge, with loop p1 inside, p2 and p4 wrapped, p3 inside:
  // segment 0 runs from p1 to the east cut, 1 from the west cut to p2, 2 from p2 to p4, 3 from p4
  // to the west cut, 4 from the east cut to p3, and 5 from p3 back to p1.
  if (!widerThanWorld && crossings == 2) {
    int n = 0;
    bool previousUnchanged = false;
    for (int k = 0; k < 4; ++k) {
      if (unchanged[k] != previousUnchanged && k > 0) {
        addSplit(u[k - 1], u[k], n);
        ++n;
      }
      previousUnchanged = unchanged[k];
      // Each corner closes the segment before it and opens the next, so four corners and two
      // crossings fill exactly six slots.
      if (k > 0) setEnd(n - 1, w[k]);
      setStart(n, w[k]);
      ++n;
    }
    // n stays below six only when the closing edge p3->p1 is one of the two crossings.
    if (n < kSegments) addSplit(u[3], u[0], n);
    setEnd(kSegments - 1, w[0]);
    if (!overflow) return;
  }

  for (WFSegmentEndpoints& s : segments_) s = {};
  const int32_t lowX = box.low().x;
  // Band from the box's west edge one world width east, over the box's y range.
  whole_width_ = WrappedRectangle2D(
      Rectangle2D(lowX, box.low().y, math::WrapAdd(lowX, KRVx_kModel_WorldWidth), box.high().y));
}

const WrappedFrustum2D& WrappedFrustum2D::EmptyWrappedFrustum2D() {
  static const WrappedFrustum2D* const empty = new WrappedFrustum2D({0, 0}, {0, 0}, {0, 0}, {0, 0});
  return *empty;
}

std::unique_ptr<WrappedFrustum2D> WrappedFrustum2D::Clone() const {
  // The unwrapped loop is p1, p2, p4, p3.
  return std::make_unique<WrappedFrustum2D>(
      unwrapped_.VertexAtIndex(0), unwrapped_.VertexAtIndex(1), unwrapped_.VertexAtIndex(3),
      unwrapped_.VertexAtIndex(2));
}

std::unique_ptr<Region2D> WrappedFrustum2D::UnwrappedRegion() const {
  return std::make_unique<Frustum2D>(unwrapped_);
}

uint64_t WrappedFrustum2D::NumberOfSegments() const {
  if (whole_width_) return whole_width_->NumberOfSegments();
  return split_ ? kSegments : 4;
}

WFSegmentEndpoints WrappedFrustum2D::SegmentAtIndex(uint64_t index) const {
  if (whole_width_) return whole_width_->SegmentAtIndex(index);
  if (split_) return index < kSegments ? segments_[index] : WFSegmentEndpoints{};
  if (index >= 4) return {};
  return {VertexAtIndex(index), VertexAtIndex((index + 1) % 4)};
}

Point2D WrappedFrustum2D::VertexAtIndex(uint64_t index) const {
  switch (index) {
    case 0:
      return corners_[0];
    case 1:
      return corners_[1];
    case 2:
      // Swapping 2 and 3 gives loop order and matches unwrapped_'s vertex order, so u[k] and w[k]
      // in SplitAtAntimeridian name the same corner.
      return corners_[3];
    case 3:
      return corners_[2];
    default:
      return {0, 0};
  }
}

WrappedRectangle2D WrappedFrustum2D::BoundingBox() const {
  return WrappedRectangle2D(unwrapped_.BoundingBox());
}

bool WrappedFrustum2D::ContainsPoint(const Point2D& p) const {
  if (whole_width_) return whole_width_->ContainsPoint(p);
  if (!split_) return unwrapped_.ContainsPoint(p);
  int crossings = 0;
  for (const WFSegmentEndpoints& s : segments_) {
    if (PointUtil2D::CrossesAbove(s.start, s.end, p)) ++crossings;
  }
  // Inside when PointUtil2D::CrossesAbove holds for exactly one of the six segments.
  return crossings == 1;
}

bool WrappedFrustum2D::ContainsRegion2D(const Region2D& region) const {
  if (!BoundingBox().IntersectsRectangle2D(region.BoundingBox())) return false;
  const uint64_t count = region.NumberOfVertices();
  for (uint64_t i = 0; i < count; ++i) {
    if (!ContainsPoint(region.VertexAtIndex(i))) return false;
  }
  return true;
}

std::string WrappedFrustum2D::StringValue() const {
  return "[" + VertexAtIndex(0).StringValue() + ", " + VertexAtIndex(1).StringValue() + ", " +
         VertexAtIndex(2).StringValue() + ", " + VertexAtIndex(3).StringValue() + "]";
}

bool WrappedFrustum2D::operator==(const WrappedFrustum2D& other) const {
  for (int i = 0; i < 4; ++i) {
    // Only corners_ is compared, so footprints a whole world apart are equal.
    if (corners_[i] != other.corners_[i]) return false;
  }
  return true;
}

}  // namespace krvcore::model
