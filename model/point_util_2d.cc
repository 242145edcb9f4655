/*
 * Planar predicates and bearing arithmetic on integer world points; the functions share no state.
 * Coordinate differences come from WrapSub and are then widened: to float for Sign, WithinSegment
 * and the on-line lambda, and to int64 where segment crossings and the upward-ray test multiply
 * them. SegmentsIntersect calls WithinSegment only for its parallel or zero-length cases.
 * CrossesAbove supplies the per-edge step of a crossing-count point-in-polygon test. Bearings are
 * compass degrees turning clockwise from +y.
 */
#include "model/point_util_2d.h"

#include <cmath>

#include "model/int32_round.h"
#include "model/model_constants.h"

namespace krvcore::model::PointUtil2D {

using math::WrapSub;

namespace {

float F(int32_t v) { return static_cast<float>(v); }
int64_t W(int32_t v) { return v; }

// Whether q lies within segment s->t, given that it lies on its line.
bool WithinSegment(Point2D q, Point2D s, Point2D t) {
  // Projects q - s onto e = t - s, and q lies between s and t when the dot product falls within
  // [0, |e|^2]. For example, s=(0,0), t=(10,0) and q=(4,0) give 40, which is within [0, 100].
  const float ex = F(WrapSub(t.x, s.x));
  const float ey = F(WrapSub(t.y, s.y));
  const float dot = F(WrapSub(q.x, s.x)) * ex + F(WrapSub(q.y, s.y)) * ey;
  return dot >= 0 && dot <= ex * ex + ey * ey;
}

}  // namespace

int Sign(Point2D a, Point2D b, Point2D c) {
  const float s =
      F(WrapSub(c.y, b.y)) * F(WrapSub(c.x, a.x)) - F(WrapSub(c.x, b.x)) * F(WrapSub(c.y, a.y));
  if (s > 0) return 1;
  if (s < 0) return -1;
  return 0;
}

bool LineAndSegmentIntersect(Point2D l0, Point2D l1, Point2D s0, Point2D s1, Point2D* out) {
  return LineAndSegmentIntersect(l0, l1, s0, s1, out, false);
}

bool LineAndSegmentIntersect(Point2D l0, Point2D l1, Point2D s0, Point2D s1, Point2D* out,
                             bool unbounded) {
  const int64_t dx = WrapSub(l1.x, l0.x), dy = WrapSub(l1.y, l0.y);
  const int64_t ex = WrapSub(s1.x, s0.x), ey = WrapSub(s1.y, s0.y);
  const int64_t denominator = dx * ey - dy * ex;
  if (denominator != 0) {
    const int64_t numerator = dx * W(WrapSub(l0.y, s0.y)) - dy * W(WrapSub(l0.x, s0.x));
    // t runs along s0->s1. The line (0,0)-(10,0) against the segment (5,-5)-(5,5) gives 50 / 100 =
    // 0.5, hence the point (5, 0).
    const double t = static_cast<double>(numerator) / static_cast<double>(denominator);
    if (!unbounded && (t < 0 || t > 1)) return false;
    if (out) {
      *out = {math::TruncateToInt32(static_cast<double>(ex) * t + s0.x),
              math::TruncateToInt32(static_cast<double>(ey) * t + s0.y)};
    }
    return true;
  }
  auto onLine = [&](Point2D s) {
    return F(WrapSub(s.y, l1.y)) * F(WrapSub(s.x, l0.x)) -
               F(WrapSub(s.x, l1.x)) * F(WrapSub(s.y, l0.y)) ==
           0;
  };
  if (onLine(s0)) {
    if (out) *out = s0;
    return true;
  }
  if (onLine(s1)) {
    if (out) *out = s1;
    return true;
  }
  return false;
}

bool SegmentsIntersect(Point2D a0, Point2D a1, Point2D b0, Point2D b1) {
  const int64_t dx = WrapSub(a1.x, a0.x), dy = WrapSub(a1.y, a0.y);
  const int64_t ex = WrapSub(b1.x, b0.x), ey = WrapSub(b1.y, b0.y);
  const int64_t qx = WrapSub(b0.x, a0.x), qy = WrapSub(b0.y, a0.y);
  // r (along a) and s (along b) solve a0 + r*d = b0 + s*e, and the closed segments meet only when
  // both lie in [0, 1].
  const int64_t cross = dx * ey - dy * ex;
  if (cross != 0) {
    const double s =
        static_cast<double>(dx * qy - dy * qx) / static_cast<double>(ex * dy - ey * dx);
    if (!(s >= 0 && s <= 1)) return false;
    const double r = static_cast<double>(ey * qx - ex * qy) / static_cast<double>(cross);
    return r >= 0 && r <= 1;
  }
  if (a0 == b0) return true;
  if (qx * dy != qy * dx) return false;
  const bool aIsPoint = dx == 0 && dy == 0;
  const bool bIsPoint = ex == 0 && ey == 0;
  if (aIsPoint) {
    // A point-like a passes the collinearity test above with any b0; it meets b only when it
    // also lies on b's line.
    if (W(WrapSub(a1.x, b0.x)) * ey != W(WrapSub(a1.y, b0.y)) * ex) return false;
    return WithinSegment(a1, b0, b1);
  }
  if (bIsPoint) return WithinSegment(b0, a0, a1);
  return WithinSegment(b0, a0, a1) || WithinSegment(b1, a0, a1) || WithinSegment(a0, b0, b1) ||
         WithinSegment(a1, b0, b1);
}

double SegmentsIntersectionRatio(Point2D a0, Point2D a1, Point2D b0, Point2D b1) {
  const double ax0 = a0.x, ay0 = a0.y, ax1 = a1.x, ay1 = a1.y;
  const double bx0 = b0.x, by0 = b0.y, bx1 = b1.x, by1 = b1.y;
  return ((ax1 - ax0) * (ay0 - by0) + (ax0 - bx0) * (ay0 - ay1)) /
         ((by1 - by0) * (ax1 - ax0) + (bx1 - bx0) * (ay0 - ay1));
}

bool CrossesAbove(Point2D a, Point2D b, Point2D p) {
  if (p.y >= a.y && p.y >= b.y) return false;
  // The edge counts only when p.x lies in [min x, max x), so a vertex shared by two edges is
  // crossed once and a vertical edge never counts.
  if ((p.x < a.x) == (p.x < b.x)) return false;
  // The edge is above p when l / (b.x - a.x) > r / (b.x - a.x), and a negative divisor flips the
  // comparison. For (0,0)-(10,10) and p=(5,4), l=50 exceeds r=40.
  const int64_t l = W(WrapSub(b.y, a.y)) * W(WrapSub(p.x, a.x));
  const int64_t r = W(WrapSub(b.x, a.x)) * W(WrapSub(p.y, a.y));
  return b.x < a.x ? l < r : l > r;
}

double GetBearing(int dx, int dy) {
  // Negating atan2 and adding 90 turns counter-clockwise-from-+x into clockwise-from-+y, so (-1,
  // 0) gives -90, which wraps to 270.
  double bearing =
      std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * -kDegreesPerRadian + 90;
  if (bearing < 0) bearing += 360;
  return bearing;
}

double ComputeBearingDifference(double a, double b) {
  const double d = std::fabs(a - b);
  return d > 180 ? 360 - d : d;
}

double SignedBearingDifference(double a, double b) {
  double d = b - a;
  // One step per turn for finite input; far-off values are reduced first so the loops end.
  if (std::fabs(d) > 720) d = std::fmod(d, 360.0);
  while (d > 180) d -= 360;
  while (d < -180) d += 360;
  return d;
}

}  // namespace krvcore::model::PointUtil2D
