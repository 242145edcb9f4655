/*
 * Turns a polyline into a row of textured square stamps, as for a dotted line.
 * ExtrudeStampedPolyline measures the chords and refuses rows whose stamp estimate exceeds
 * kMaxStampsPerRow. It then chooses between indexed and six-vertex output and walks the segments
 * with tangents of 0.05 times the neighbouring chords. For each segment,
 * OutputCardinalSplineSegment asks StampCardinalSplineSegment for the stamp centres and writes a
 * chord-aligned square around every centre. The last kept centre is shared across segments through
 * one pointer, so centres stay at least 2 r apart across points, and only the final segment is
 * stretched toward its end point.
 */
#include "vector/stamped_spline_polyline.h"

#include <cmath>
#include <limits>

#include "base/internal_report.h"
#include "vector/textured_polyline_extrusion.h"

namespace krvcore::vector {

using math::Vector2f;

namespace {

// The texture coordinate given to each corner of a stamp, named by the corner's place relative to
// the chord direction.
struct StampCorners {
  Vector2f backRight, frontRight, frontLeft, backLeft;
};

template <class VertexType>
VertexType StampVertex(Vector2f position, Vector2f texCoord) {
  VertexType vertex;
  vertex.position = position;
  vertex.texCoord = texCoord;
  return vertex;
}

// Stamps one segment: its centres, then a square per centre oriented along the chord.
template <class VertexType>
void OutputCardinalSplineSegment(Vector2f p0, Vector2f p1, Vector2f t0, Vector2f t1, float len,
                                 Vector2f* last, float r, const StampCorners& uv, bool adjust,
                                 std::vector<VertexType>* vertices,
                                 std::vector<uint16_t>* indices) {
  // A chord this short would make the unit vector below divide by almost zero; such a segment gets
  // no stamps and leaves last untouched.
  if (static_cast<double>(len) < 1e-6) return;
  std::vector<Vector2f> centres;
  // Only a capacity hint; more centres still append if the curve yields them.
  centres.reserve(static_cast<size_t>(len / r) + 1);
  StampCardinalSplineSegment(p0, p1, t0, t1, len, r, last, adjust, &centres);
  // u is the unit chord; a is u scaled to r, and b is (u.y, -u.x), u turned a quarter turn, also
  // scaled to r. So c ± a ± b are the corners of a square of side 2 r aligned with the chord,
  // whatever the curve's local direction.
  const Vector2f u = (p1 - p0) * (1 / len);
  const Vector2f a = r * u;
  const Vector2f b = r * Vector2f{u.y, -u.x};
  for (const Vector2f& c : centres) {
    const Vector2f backRight = c + b - a, frontRight = c + b + a;
    const Vector2f frontLeft = c - b + a, backLeft = c - b - a;
    // Indexed: four vertices per stamp and two triangles, frontLeft-frontRight-backRight and
    // backLeft-frontLeft-backRight, sharing the frontLeft-backRight diagonal; m - 4 is the stamp's
    // first vertex.
    if (indices) {
      vertices->push_back(StampVertex<VertexType>(backRight, uv.backRight));
      vertices->push_back(StampVertex<VertexType>(frontRight, uv.frontRight));
      vertices->push_back(StampVertex<VertexType>(frontLeft, uv.frontLeft));
      vertices->push_back(StampVertex<VertexType>(backLeft, uv.backLeft));
      const size_t m = vertices->size();
      CollectTriangle(indices, m - 2, m - 3, m - 4);
      CollectTriangle(indices, m - 1, m - 2, m - 4);
    } else {
      // Unindexed: the same two triangles written out in full, so backRight and frontLeft each
      // appear twice.
      vertices->push_back(StampVertex<VertexType>(frontLeft, uv.frontLeft));
      vertices->push_back(StampVertex<VertexType>(frontRight, uv.frontRight));
      vertices->push_back(StampVertex<VertexType>(backRight, uv.backRight));
      vertices->push_back(StampVertex<VertexType>(backRight, uv.backRight));
      vertices->push_back(StampVertex<VertexType>(backLeft, uv.backLeft));
      vertices->push_back(StampVertex<VertexType>(frontLeft, uv.frontLeft));
    }
  }
}

}  // namespace

// Appends one length per consecutive pair: n - 1 lengths for n points and none for fewer than two.
// lengths is not cleared first.
void CalculateLinearLengths(const std::vector<Vector2f>& points, std::vector<float>* lengths) {
  for (size_t i = 1; i < points.size(); ++i) lengths->push_back((points[i] - points[i - 1]).Length());
}

void StampCardinalSplineSegment(Vector2f p0, Vector2f p1, Vector2f t0, Vector2f t1, float len,
                                float spacing, Vector2f* last, bool adjust,
                                std::vector<Vector2f>* centres) {
  // Three parameter steps per spacing of chord length: len 9.06 and spacing 1 give s = 27, and so
  // 28 samples at t = 0, 1/27, ..., 1.
  const int s = static_cast<int>(3 * len / spacing);
  // A segment shorter than a third of the spacing has no parameter step; its one sample would
  // be 0 / 0.
  if (s <= 0) return;
  // first marks where this segment's centres begin, so the adjustment below moves only them.
  const size_t first = centres->size();
  // Squared distances avoid a square root; kept centres end at least 2 spacing apart, the side of
  // a stamp whose half side is spacing.
  const float minDistance2 = (2 * spacing) * (2 * spacing);
  for (int i = 0; i <= s; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(s);
    const float t2 = t * t, t3 = t2 * t;
    // Cubic Hermite basis: q runs from p0 at t = 0 to p1 at t = 1, leaving p0 along t0 and
    // arriving along t1.
    const float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t;
    const float h01 = 3 * t2 - 2 * t3, h11 = t3 - t2;
    const Vector2f q = h00 * p0 + h10 * t0 + h01 * p1 + h11 * t1;
    // Callers start last at the largest float; the squared distance to it overflows to infinity,
    // so the first sample is kept.
    const Vector2f d = q - *last;
    if (d.Dot(d) >= minDistance2) {
      centres->push_back(q);
      *last = q;
    }
  }
  const size_t count = centres->size() - first;
  // With no centres kept, or on any segment but the final one, nothing moves, and last already
  // holds the newest centre.
  if (count == 0 || !adjust) return;
  // gap is what remains between the last kept centre and p1. Centre j moves j / count of it along
  // the chord, so the first centre stays put and neighbours only spread apart. With count 4 and
  // gap 1.2 the shifts are 0, 0.3, 0.6 and 0.9, and last then follows the moved final centre.
  const float gap = (p1 - centres->back()).Length();
  const Vector2f chord = (p1 - p0) * (1 / len);
  for (size_t j = 0; j < count; ++j) {
    (*centres)[first + j] = (*centres)[first + j] +
                            (static_cast<float>(j) / static_cast<float>(count)) * gap * chord;
  }
  *last = centres->back();
}

template <class VertexType>
void ExtrudeStampedPolyline(const std::vector<Vector2f>& relative, float r, float t3,
                            std::vector<VertexType>* vertices, std::vector<uint16_t>* indices) {
  const size_t n = relative.size();
  if (n < 2) return;
  // A stamp of no size (an overlay line of width 0) would need endless stamps.
  if (!(r > 0) || !std::isfinite(r)) return;
  std::vector<float> lengths;
  CalculateLinearLengths(relative, &lengths);
  double total = 0;
  for (float length : lengths) total += length;
  // One estimate serves both the budget and the reservation: floor(total / r) plus one per point.
  // Chords of 3 and 4 with r = 1.5 and three points give 4 + 3 = 7.
  const double stamps = std::floor(total / r) + static_cast<double>(n);
  // Written as a negated <= so that a NaN or infinite estimate is refused as well. A 1e9 chord
  // with r = 1 estimates about 1e9 stamps and is refused.
  if (!(stamps <= kMaxStampsPerRow)) {
    KRV_REPORT_ERROR_INTERNAL("stamped polyline of %.0f stamps refused (at most %.0f)", stamps,
                              kMaxStampsPerRow);
    return;
  }
  const size_t k = static_cast<size_t>(stamps);
  // Four vertices per estimated stamp, plus four.
  const size_t v = 4 * k + 4;
  // 16-bit indices can address the row only when it starts at vertex 0 and needs at most 65535
  // vertices; a caller already holding indices keeps getting them. Example: a 20000-long chord
  // with r = 1 estimates 20002 stamps and v = 80012, so an empty output is filled unindexed.
  const bool indexed = (v <= 65535 && vertices->empty()) || !indices->empty();
  if (indexed) {
    indices->reserve(indices->size() + 3 * (2 * k + 2));
    vertices->reserve(vertices->size() + v);
  } else {
    // Six vertices per stamp instead of four.
    vertices->reserve(vertices->size() + v * 6 / 4);
  }
  // t3 is the texture extent: frontRight maps to (0, 0), backRight to (0, t3), frontLeft to (t3,
  // 0) and backLeft to (t3, t3).
  const StampCorners uv{{0, t3}, {0, 0}, {t3, 0}, {t3, t3}};
  const float inf = std::numeric_limits<float>::max();
  Vector2f last{inf, inf};
  // Tangents are a twentieth of the neighbouring chord, so the curve bends only slightly. The t1
  // of one segment becomes the t0 of the next, so the direction carries through each point, and
  // the final segment ends with a zero tangent.
  Vector2f t0 = (relative[1] - relative[0]) * 0.05f;
  for (size_t i = 0; i + 1 < n; ++i) {
    // Only the final segment is stretched toward its end point.
    const bool lastSegment = i + 2 == n;
    const Vector2f t1 = lastSegment ? Vector2f{} : (relative[i + 2] - relative[i + 1]) * 0.05f;
    OutputCardinalSplineSegment(relative[i], relative[i + 1], t0, t1, lengths[i], &last, r, uv,
                                lastSegment, vertices, indexed ? indices : nullptr);
    t0 = t1;
  }
}

template void ExtrudeStampedPolyline<TexturedVertex>(const std::vector<Vector2f>&, float, float,
                                                     std::vector<TexturedVertex>*,
                                                     std::vector<uint16_t>*);
template void ExtrudeStampedPolyline<ColoredTexturedVertex>(const std::vector<Vector2f>&, float,
                                                            float,
                                                            std::vector<ColoredTexturedVertex>*,
                                                            std::vector<uint16_t>*);

}  // namespace krvcore::vector
