/*
 * Implements closed intervals and the axis-aligned rectangles built from them. Each rectangle
 * operation runs the matching interval operation on the x axis and on the y axis. An interval with
 * lo greater than hi is empty, and every operation treats that as its own case. Intersection and
 * Expanded return the canonical empty rectangle whenever either axis ends up empty.
 */
#include "base/r2_rect.h"

#include <algorithm>
#include <cmath>
#include <ostream>

using R1Interval = KRVx_R2Rect::R1Interval;
using Vector2 = KRVx_R2Rect::Vector2;

// Orders the two endpoints, so (5, 2) and (2, 5) give the same interval [2, 5].
R1Interval R1Interval::FromPointPair(double p, double q) {
  return p <= q ? R1Interval(p, q) : R1Interval(q, p);
}

// An empty y is inside any interval, even an empty one. A non-empty y is never inside an empty
// interval, since no value is both at least lo and at most hi when lo > hi.
bool R1Interval::Contains(const R1Interval& y) const {
  if (y.is_empty()) return true;
  return y.lo_ >= lo_ && y.hi_ <= hi_;
}

// Strict bounds: [0, 10] interior-contains [1, 9] but not [0, 9].
bool R1Interval::InteriorContains(const R1Interval& y) const {
  if (y.is_empty()) return true;
  return y.lo_ > lo_ && y.hi_ < hi_;
}

// Closed ends count, so [0, 2] and [2, 5] intersect: 0 <= 2, then 2 <= 2 and 2 <= 5.
bool R1Interval::Intersects(const R1Interval& y) const {
  // The interval that starts later must start inside the other one and must itself hold a point.
  if (lo_ <= y.lo_) return y.lo_ <= hi_ && y.lo_ <= y.hi_;
  return lo_ <= y.hi_ && lo_ <= hi_;
}

// All tests are strict except the last, so a shared endpoint is not enough: [0, 2] and [2, 5] fail
// at 2 < 2.
bool R1Interval::InteriorIntersects(const R1Interval& y) const {
  return y.lo_ < hi_ && lo_ < y.hi_ && lo_ < hi_ && y.lo_ <= y.hi_;
}

// An empty interval becomes the single point [p, p]; min and max alone would keep the empty
// bounds.
void R1Interval::AddPoint(double p) {
  if (is_empty()) {
    lo_ = hi_ = p;
  } else {
    lo_ = std::min(lo_, p);
    hi_ = std::max(hi_, p);
  }
}

// Copying y into an empty interval avoids mixing in the empty bounds 1 and 0.
void R1Interval::AddInterval(const R1Interval& y) {
  if (y.is_empty()) return;
  if (is_empty()) {
    *this = y;
    return;
  }
  lo_ = std::min(lo_, y.lo_);
  hi_ = std::max(hi_, y.hi_);
}

// The bounds are applied in turn, so for [0, 10] a p of 12 gives 10 and a p of -3 gives 0.
double R1Interval::Project(double p) const { return std::max(lo_, std::min(hi_, p)); }

// A negative margin shrinks the interval and can empty it: [0, 1] with -0.6 becomes [0.6, 0.4].
R1Interval R1Interval::Expanded(double margin) const {
  if (is_empty()) return *this;
  return R1Interval(lo_ - margin, hi_ + margin);
}

// Gives the smallest interval covering both, gap included: [0, 1] with [5, 6] gives [0, 6].
R1Interval R1Interval::Union(const R1Interval& y) const {
  R1Interval result = *this;
  result.AddInterval(y);
  return result;
}

// Disjoint inputs yield an empty result: [0, 1] and [2, 3] give [2, 1].
R1Interval R1Interval::Intersection(const R1Interval& y) const {
  return R1Interval(std::max(lo_, y.lo_), std::min(hi_, y.hi_));
}

// An empty interval matches any interval no longer than twice max_error. An empty length is
// negative, so two empty intervals always match.
bool R1Interval::ApproxEquals(const R1Interval& y, double max_error) const {
  if (is_empty()) return y.GetLength() <= 2 * max_error;
  if (y.is_empty()) return GetLength() <= 2 * max_error;
  return std::fabs(y.lo_ - lo_) <= max_error && std::fabs(y.hi_ - hi_) <= max_error;
}

// Splits the size evenly around the center: center (2, 3) and size (4, 2) give x [0, 4] and y [2,
// 4].
KRVx_R2Rect KRVx_R2Rect::FromCenterSize(const Vector2& center, const Vector2& size) {
  return KRVx_R2Rect(R1Interval(center.x - 0.5 * size.x, center.x + 0.5 * size.x),
                     R1Interval(center.y - 0.5 * size.y, center.y + 0.5 * size.y));
}

KRVx_R2Rect KRVx_R2Rect::FromPointPair(const Vector2& p, const Vector2& q) {
  return KRVx_R2Rect(R1Interval::FromPointPair(p.x, q.x), R1Interval::FromPointPair(p.y, q.y));
}

// Closed on all four sides, so a point on an edge is contained.
bool KRVx_R2Rect::Contains(const Vector2& p) const {
  return p.x >= x_.lo() && p.x <= x_.hi() && p.y >= y_.lo() && p.y <= y_.hi();
}

bool KRVx_R2Rect::Contains(const KRVx_R2Rect& r) const {
  return x_.Contains(r.x_) && y_.Contains(r.y_);
}

bool KRVx_R2Rect::InteriorContains(const KRVx_R2Rect& r) const {
  return x_.InteriorContains(r.x_) && y_.InteriorContains(r.y_);
}

bool KRVx_R2Rect::Intersects(const KRVx_R2Rect& r) const {
  return x_.Intersects(r.x_) && y_.Intersects(r.y_);
}

bool KRVx_R2Rect::InteriorIntersects(const KRVx_R2Rect& r) const {
  return x_.InteriorIntersects(r.x_) && y_.InteriorIntersects(r.y_);
}

// On an empty rectangle, both axes become the point itself.
void KRVx_R2Rect::AddPoint(const Vector2& p) {
  x_.AddPoint(p.x);
  y_.AddPoint(p.y);
}

void KRVx_R2Rect::AddRect(const KRVx_R2Rect& r) {
  x_.AddInterval(r.x_);
  y_.AddInterval(r.y_);
}

Vector2 KRVx_R2Rect::Project(const Vector2& p) const { return {x_.Project(p.x), y_.Project(p.y)}; }

KRVx_R2Rect KRVx_R2Rect::Expanded(double margin) const {
  R1Interval x = x_.Expanded(margin);
  R1Interval y = y_.Expanded(margin);
  // A negative margin larger than half an extent empties that axis, and so the whole rectangle.
  if (x.is_empty() || y.is_empty()) return Empty();
  return KRVx_R2Rect(x, y);
}

KRVx_R2Rect KRVx_R2Rect::Union(const KRVx_R2Rect& r) const {
  return KRVx_R2Rect(x_.Union(r.x_), y_.Union(r.y_));
}

// Returning Empty() keeps both axes empty. is_empty checks only x, so a result with only y empty
// must not be returned as it is.
KRVx_R2Rect KRVx_R2Rect::Intersection(const KRVx_R2Rect& r) const {
  R1Interval x = x_.Intersection(r.x_);
  R1Interval y = y_.Intersection(r.y_);
  if (x.is_empty() || y.is_empty()) return Empty();
  return KRVx_R2Rect(x, y);
}

// Each axis is compared on its own with the same tolerance.
bool KRVx_R2Rect::ApproxEquals(const KRVx_R2Rect& r, double max_error) const {
  return x_.ApproxEquals(r.x_, max_error) && y_.ApproxEquals(r.y_, max_error);
}

std::ostream& operator<<(std::ostream& os, const Vector2& v) {
  return os << "[" << v.x << ", " << v.y << "]";
}

// Writes the low corner and the high corner, each in the Vector2 form.
std::ostream& operator<<(std::ostream& os, const KRVx_R2Rect& r) {
  return os << "[Lo" << r.lo() << ", Hi" << r.hi() << "]";
}
