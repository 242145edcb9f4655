/*
 * Single-precision intersection tests for segments and lines, built on cross products. A nonzero
 * denominator means the two lines meet at one point, and the parameters along each decide the
 * answer. A zero denominator sends the pair to separate parallel and collinear handling.
 */
#include "model/segment_intersection.h"

namespace krvcore::math {

bool LineAndSegmentIntersect(Vector2f p1, Vector2f p2, Vector2f q1, Vector2f q2, Vector2f* out,
                             bool segmentAsLine) {
  const Vector2f d = q2 - q1;
  // Zero exactly when the two directions are parallel.
  const float denom = (p2.x - p1.x) * d.y + (p1.y - p2.y) * d.x;
  if (denom != 0) {
    // t is the parameter along q. For p (0, 0)-(1, 0) and q (0, -1)-(0, 1): denom = 2 and t = 0.5,
    // giving (0, 0).
    const float t = ((p2.x - p1.x) * (p1.y - q1.y) + (p1.x - q1.x) * (p1.y - p2.y)) / denom;
    if (!segmentAsLine && (t < 0 || t > 1)) return false;
    if (out) *out = q1 + d * t;
    return true;
  }
  // Parallel: the segment meets the line only if it lies on it.
  const Vector2f direction = p2 - p1;
  if (direction.Cross(q1 - p2) == 0) {
    if (out) *out = q1;
    return true;
  }
  if (direction.Cross(q2 - p2) == 0) {
    if (out) *out = q2;
    return true;
  }
  return false;
}

namespace {

bool Within(float projection, float lengthSquared, bool open) {
  return open ? (projection > 0 && projection < lengthSquared)
              : (projection >= 0 && projection <= lengthSquared);
}

}  // namespace

bool SegmentsIntersect(Vector2f a1, Vector2f a2, Vector2f b1, Vector2f b2,
                       bool parallelNeverIntersect, bool excludeEndpoints) {
  const Vector2f r = a2 - a1;
  const Vector2f s = b2 - b1;
  const Vector2f q = b1 - a1;
  const float denom = r.y * s.x - r.x * s.y;
  if (denom != 0) {
    const float uNumerator = q.y * r.x - r.y * q.x;
    const float tNumerator = s.y * q.x - q.y * s.x;
    // The divisions run in double, so the parameter bounds are judged at higher precision than the
    // float numerators.
    const double u = static_cast<double>(uNumerator) / static_cast<double>(denom);
    const double t = static_cast<double>(tNumerator) / -static_cast<double>(denom);
    if (excludeEndpoints) {
      if (!(u > 0 && u < 1)) return false;
      return t > 0 && t < 1;
    }
    if (!(u >= 0 && u <= 1)) return false;
    return t >= 0 && t <= 1;
  }
  // Segments starting at the same point meet unless parallel pairs are rejected.
  if (q.x == 0 && q.y == 0) return !parallelNeverIntersect;
  // Parallel but on different lines: they never meet.
  if (r.y * q.x - r.x * q.y != 0) return false;
  if (parallelNeverIntersect) return false;

  const float rr = r.Dot(r);
  const float ss = s.Dot(s);
  if (rr == 0) {
    // A point-like first segment: it meets b only when a1 lies on b's line and within b.
    if (s.Cross(a1 - b1) != 0) return false;
    return Within((a1 - b1).Dot(s), ss, excludeEndpoints);
  }
  if (ss == 0) return Within(q.Dot(r), rr, excludeEndpoints);
  // Collinear segments overlap when an end point of either one projects within the other's length.
  return Within(q.Dot(r), rr, excludeEndpoints) || Within((b2 - a1).Dot(r), rr, excludeEndpoints) ||
         Within((a1 - b1).Dot(s), ss, excludeEndpoints) ||
         Within((a2 - b1).Dot(s), ss, excludeEndpoints);
}

}  // namespace krvcore::math
