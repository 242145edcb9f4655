/*
 * Turns a polyline of tile points into triangles for the stroke shaders. ExtrudeStroke drops runs
 * of a repeated point, then ExtrudeDistinctPoints walks the line once. It writes a start pair with
 * any cap vertices before it, then a mitre pair or a five-vertex bevel at each interior point,
 * then an end pair and its cap. An Extruder carries the emitter, the running vertex index and the
 * index writes. Each quad is written as indices to the pair after the current one, before that
 * pair exists. GetPointWithOffset gives each point relative to the origin, shifted sideways when
 * an offset is set.
 */
#include "vector/stroke_extrusion.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

namespace krvcore {
namespace vector {

namespace {

using math::Vector2f;

// Subtracts in unsigned 32-bit arithmetic and reads the result as signed, so a difference beyond
// the int32 range wraps around instead of overflowing.
Vector2f Difference(const model::Point2D& a, const model::Point2D& b) {
  return {static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(a.x) -
                                                  static_cast<uint32_t>(b.x))),
          static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(a.y) -
                                                  static_cast<uint32_t>(b.y)))};
}

// A zero vector stays zero; callers test for that with IsZero instead of dividing by zero.
Vector2f Unit(Vector2f v) {
  const float length = v.Length();
  if (length == 0) return {0, 0};
  return v * (1.0f / length);
}

bool IsZero(Vector2f v) { return v.x == 0 && v.y == 0; }

Vector2f Times(Vector2f v, Vector2f s) { return {v.x * s.x, v.y * s.y}; }

Vector2f Negate(Vector2f v) { return {-v.x, -v.y}; }

}  // namespace

// a is the incoming unit direction and b the outgoing one; at either end the missing one copies
// the other, so an end point shifts straight sideways. m is their average and along = a·m, so
// offset / along stretches the left perpendicular of m until it lies offset from each leg.
// Example: east then north at (100, 0), offset 10: a = (1, 0), b = (0, 1), m = (0.5, 0.5), along =
// 0.5, w = (−10, 10), giving (90, 10).
Vector2f GetPointWithOffset(const model::Point2D* points, size_t count, size_t index,
                            float offset, const model::Point2D& origin) {
  const Vector2f r = Difference(points[index], origin);
  if (offset == 0) return r;
  const model::Point2D& prev = index == 0 ? points[0] : points[index - 1];
  const model::Point2D& next = index + 1 >= count ? points[index] : points[index + 1];
  Vector2f a = Unit(Difference(points[index], prev));
  Vector2f b = Unit(Difference(next, points[index]));
  if (IsZero(a) && IsZero(b)) return r;
  if (IsZero(a)) a = b;
  if (IsZero(b)) b = a;
  const Vector2f m = (a + b) * 0.5f;
  const float along = a.Dot(m);
  // The line reverses here: no bisector to shift along.
  if (along == 0) return r;
  Vector2f w = Vector2f{-m.y, m.x} * (offset / along);
  // A sharp corner makes along small and w long; the shift is clamped to length 2·|offset|.
  const float limit = 2.0f * std::fabs(offset);
  if (w.Length() > limit) w = Unit(w) * limit;
  return r + w;
}

// Round caps at both ends cost the most: six vertices and eighteen indices at the start, six and
// six at the end, so two points need 12 and 24; each interior bevel adds five vertices, giving 12
// + 5(n − 2) = 5n + 2.
size_t StrokeVertexCapacity(size_t n) { return n == 1 || n == 2 ? 12 : 5 * n + 2; }
// Each bevel adds nine indices (a triangle and a quad), and 11n + 2 stays above 24 + 9(n − 2) for
// every n over two.
size_t StrokeIndexCapacity(size_t n) { return n == 1 || n == 2 ? 6 * n + 12 : 11 * n + 2; }

namespace {

// The running state of one extrusion: the emitter, the next vertex index and the index writes.
class Extruder {
 public:
  // The emitter follows the stipple buffer: none gives the plain emitter; with one, dashed picks
  // the stippled stroke emitter and otherwise the road group emitter.
  explicit Extruder(const StrokeExtrusion& in) : in_(in) {
    if (in.stipple_distances == nullptr) {
      emitter_ = std::make_unique<KRVStrokeVertexEmitter>(in.line_vertices, in.scale);
    } else if (in.dashed) {
      emitter_ = std::make_unique<KRVStippledStrokeVertexEmitter>(in.line_vertices, in.scale,
                                                                  in.stipple_distances);
    } else {
      emitter_ = std::make_unique<KRVStippledRoadGroupVertexEmitter>(in.line_vertices, in.scale,
                                                                     in.stipple_distances);
    }
    // Vertex numbering continues after what the buffer already holds, so several polylines can
    // share one buffer pair.
    next_ = static_cast<uint16_t>(in.line_vertices->element_count());
    const size_t capacity = in.line_vertices->capacity();
    // The highest index the vertex buffer can hold, capped at the 16-bit limit; an empty buffer
    // gives 0.
    max_index_ = static_cast<uint16_t>(std::min<size_t>(capacity == 0 ? 0 : capacity - 1, 65535));
    indices_ = static_cast<uint16_t*>(in.line_indices->mapped_pointer());
  }

  // Looks up the texture coordinate pair for texture in kLineTexCoord, records cap when cap_shapes
  // is set, and returns the new vertex's index.
  uint16_t Emit(Vector2f vector, Vector2f position, int texture, float stipple, CapShape cap) {
    const auto& st = kLineTexCoord[static_cast<size_t>(texture)];
    emitter_->EmitVertex(vector, position, {st[0], st[1]}, stipple);
    if (in_.cap_shapes != nullptr) in_.cap_shapes->push_back(cap);
    return next_++;
  }

  // Each index is clamped to max_index_. Writing stops at the first index that finds the index
  // buffer full or unmapped; indices written before it stay.
  void Triangle(uint16_t a, uint16_t b, uint16_t c) {
    for (uint16_t index : {a, b, c}) {
      LineIndexBuffer& buffer = *in_.line_indices;
      const size_t count = buffer.element_count();
      if (count >= buffer.capacity() || indices_ == nullptr) return;
      indices_[count] = std::min(index, max_index_);
      buffer.set_element_count(count + 1);
    }
  }
  // The quad from the pair at c to the pair after it.
  void Quad(uint16_t c) {
    // For c = 4 this writes 4, 5, 6 and 6, 5, 7: pair c and pair c + 2 share the edge from c + 1
    // to c + 2.
    Triangle(c, static_cast<uint16_t>(c + 1), static_cast<uint16_t>(c + 2));
    Triangle(static_cast<uint16_t>(c + 2), static_cast<uint16_t>(c + 1), static_cast<uint16_t>(c + 3));
  }

  uint16_t next() const { return next_; }

 private:
  // Borrowed: the Extruder lives only for one extrusion call.
  const StrokeExtrusion& in_;
  std::unique_ptr<KRVStrokeVertexEmitter> emitter_;
  uint16_t next_ = 0;
  uint16_t max_index_ = 0;
  uint16_t* indices_ = nullptr;
};

}  // namespace

namespace {

// Expects at least two points and both buffers; ExtrudeStroke has removed adjacent repeats unless
// every point is equal.
void ExtrudeDistinctPoints(const StrokeExtrusion& in) {
  const size_t n = static_cast<size_t>(in.end - in.begin);
  Extruder out(in);
  const bool two_sided = !in.one_sided;
  // f scales the forward vector for the square-cap pull-back and the cap vertex placement: half as
  // far for one-sided strokes.
  const float f = in.one_sided ? 0.5f : 1.0f;
  const Vector2f s1 = in.one_sided ? Vector2f{1.1803f, 1.0f} : Vector2f{1.4142135f, 1.4142135f};
  const Vector2f s2 = in.one_sided ? Vector2f{0.5f, 0.5f} : Vector2f{1.4142135f, 1.4142135f};
  // A flipped one-sided stroke negates the half width, which turns the normal, and forward with
  // it, to the other side.
  const float sA = in.one_sided && in.flip ? -in.half_width : in.half_width;
  const float A = in.half_width;
  // Right-hand normal of length |A|: d = (100, 0) with A = 10 gives (0, −10).
  auto normal = [sA](Vector2f d) -> Vector2f {
    const float length = d.Length();
    if (length == 0) return {0, 0};
    return Vector2f{d.y, -d.x} * (sA / length);
  };
  // A quarter turn back from the normal: (0, −10) gives (10, 0), along the travel when sA is
  // positive.
  auto forward = [](Vector2f normal_vector) { return Vector2f{-normal_vector.y, normal_vector.x}; };
  // One-sided strokes keep the polyline side at the zero vector.
  auto other_side = [two_sided](Vector2f v) { return two_sided ? Unit(Negate(v)) : Vector2f{}; };
  auto point = [&](size_t i) {
    return GetPointWithOffset(in.begin, n, i, in.offset, in.origin);
  };

  Vector2f P0 = point(0);
  const Vector2f P1 = point(1);
  Vector2f d = P1 - P0;
  Vector2f N = normal(d);
  Vector2f F = forward(N);

  // Start cap.
  CapShape start_cap = in.start_cap;
  // If the first segment is no longer than f·A the square cap is dropped: 5 against a half width
  // of 10 leaves the plain four-vertex line. Otherwise the body start moves f·A forward, so cap
  // vertices placed f·A back reach the given point.
  if (start_cap == kCapShapeSquare) {
    if (d.Length() <= f * N.Length()) {
      start_cap = kCapShapeNone;
    } else {
      P0 = P0 + f * F;
      d = P1 - P0;
    }
  }
  const uint16_t base = out.next();
  if (start_cap != kCapShapeNone) {
    const Vector2f B = P0 - f * F;
    out.Emit(Times(Unit(N - f * F), s1), P0, 0, 0, start_cap);
    out.Emit(Times(Unit((two_sided ? B - N : B) - P0), s2), P0, 1, 0, start_cap);
  }
  out.Emit(Unit(N), P0, 2, 0, start_cap);
  out.Emit(other_side(N), P0, 3, 0, start_cap);
  uint16_t current = base;
  // With a cap, the cap pair sits at base and the body pair at base + 2. A round cap adds a copy
  // of the body pair at base + 4, joined by a second Quad(base) that repeats the first six
  // indices. current names the pair the first body quad leaves from.
  if (start_cap != kCapShapeNone) {
    out.Quad(base);
    current = static_cast<uint16_t>(base + 2);
    if (start_cap == kCapShapeRound) {
      out.Emit(Unit(N), P0, 2, 0, kCapShapeNone);
      out.Emit(other_side(N), P0, 3, 0, kCapShapeNone);
      out.Quad(base);
      current = static_cast<uint16_t>(base + 4);
    }
  }
  // The far pair of this quad is the next one emitted: the first corner's pair or, for two points,
  // the end pair.
  out.Quad(current);

  // Stipple grows linearly with arc length: L = 200, D = 4 gives 2 at arc 100. A zero length gives
  // zero everywhere.
  const float k = in.length != 0 ? in.stipple_at_length / in.length : 0.0f;
  float arc = 0;
  Vector2f previous_point = P0;
  Vector2f P = P1;
  Vector2f previous_d = d;
  Vector2f previous_N = N;
  for (size_t i = 2; i < n; ++i) {
    const Vector2f next_point = point(i);
    arc += previous_d.Length();
    const float stipple = k * arc;
    d = next_point - P;
    N = normal(d);
    // Positive cross means a left turn.
    const float cross = previous_d.x * d.y - previous_d.y * d.x;
    // dot = A²(1 + cos θ) for turn angle θ. One or less means a near reversal. A turn past 90
    // degrees also bevels.
    const float dot = N.Dot(previous_N + N);
    bool bevel = !(dot > 1.0f) || previous_d.Dot(d) < 0 || std::isnan(cross) || std::isnan(dot);
    Vector2f M;
    if (!bevel) {
      // Scales the normal sum so its projection on each normal is A, reaching both offset edges.
      // East then north with A = 10: previous_N = (0, −10), N = (10, 0), dot = 100, M = (10, −10).
      M = (previous_N + N) * (A * A / dot);
      // Q is the inner mitre corner. The mitre still bevels when Q projects past the middle of
      // either neighbouring segment. At (100, 0) with next point (100, 8), Q − P = (−10, 10)
      // projects 80 / 64 = 1.25 of the way along it.
      const Vector2f Q = cross > 0 ? (two_sided ? P - M : P) : P + M;
      auto past_middle = [&](Vector2f neighbour) {
        const Vector2f to = neighbour - P;
        return (Q - P).Dot(to) / to.Dot(to) >= 0.5f;
      };
      bevel = past_middle(previous_point) || past_middle(next_point);
    }
    if (!bevel) {
      const float length = std::fabs(A);
      // Mitre vectors are M over |A|, longer than one at a turn (about 1.41 at a right angle).
      const uint16_t j = out.Emit(M * (1.0f / length), P, 4, stipple, kCapShapeNone);
      out.Emit(two_sided ? M * (-1.0f / length) : Vector2f{}, P, 5, stipple, kCapShapeNone);
      out.Quad(j);
    } else {
      // The pair along the incoming normal (j, j + 1) receives the previous quad. A centre vertex
      // at j + 2 hinges the gap. The pair along the outgoing normal (j + 3, j + 4) starts the next
      // quad.
      const uint16_t j = out.Emit(Unit(previous_N), P, 4, stipple, kCapShapeNone);
      out.Emit(other_side(previous_N), P, 5, stipple, kCapShapeNone);
      out.Emit({0, 0}, P, 6, stipple, kCapShapeNone);
      out.Emit(Unit(N), P, 4, stipple, kCapShapeNone);
      out.Emit(other_side(N), P, 5, stipple, kCapShapeNone);
      // The triangle fills the outer side: the left vertices j + 1 and j + 4 for a right turn or
      // straight line, the right vertices j and j + 3 for a left turn.
      if (cross <= 0) {
        out.Triangle(static_cast<uint16_t>(j + 2), static_cast<uint16_t>(j + 1),
                     static_cast<uint16_t>(j + 4));
      } else {
        out.Triangle(j, static_cast<uint16_t>(j + 2), static_cast<uint16_t>(j + 3));
      }
      out.Quad(static_cast<uint16_t>(j + 3));
    }
    previous_point = P;
    P = next_point;
    previous_d = d;
    previous_N = N;
  }

  // End.
  F = forward(N);
  Vector2f end_point = P;
  CapShape end_cap = in.end_cap;
  float end_arc = arc + d.Length();
  // A square end mirrors the start: the end pair pulls back f·A and the stipple end drops to
  // match.
  if (end_cap == kCapShapeSquare) {
    if (d.Length() <= f * N.Length()) {
      end_cap = kCapShapeNone;
    } else {
      end_point = end_point - f * F;
      end_arc -= f * N.Length();
    }
  }
  const float stipple = k * end_arc;
  // The previous body quad already points at this pair, so without a cap nothing more is written.
  uint16_t e = out.Emit(Unit(N), end_point, 2, stipple, kCapShapeNone);
  out.Emit(other_side(N), end_point, 3, stipple, kCapShapeNone);
  if (end_cap != kCapShapeNone) {
    // A copy of the end pair marked round becomes the cap quad's near pair.
    if (end_cap == kCapShapeRound) {
      e = out.Emit(Unit(N), end_point, 2, stipple, kCapShapeRound);
      out.Emit(other_side(N), end_point, 3, stipple, kCapShapeRound);
    }
    // G lies f·A beyond the end, mirroring B at the start.
    const Vector2f G = end_point + f * F;
    out.Emit(Times(Unit(N + f * F), s1), end_point, 0, stipple, end_cap);
    out.Emit(Times(Unit((two_sided ? G - N : G) - end_point), s2), end_point, 1, stipple, end_cap);
    out.Quad(e);
  }
}

}  // namespace

void ExtrudeStroke(const StrokeExtrusion& in) {
  const size_t n = static_cast<size_t>(in.end - in.begin);
  // Fewer than two points or a missing buffer adds nothing.
  if (n < 2 || in.line_vertices == nullptr || in.line_indices == nullptr) return;
  // A segment of zero length has no direction: its normal is zero, and the corner after it would
  // draw a bevel out of zero vectors, leaving a notch in the outline. Tile vertices rounded to
  // tile units repeat often, so a repeated point is dropped and the line is drawn as if it had
  // never been there. A line of one point repeated keeps its caps.
  const model::Point2D* repeat = std::adjacent_find(in.begin, in.end);
  if (repeat == in.end) return ExtrudeDistinctPoints(in);
  std::vector<model::Point2D> distinct;
  distinct.reserve(n);
  std::unique_copy(in.begin, in.end, std::back_inserter(distinct));
  // When every point is equal, unique_copy leaves one, so the original points are drawn and keep
  // their caps.
  if (distinct.size() < 2) return ExtrudeDistinctPoints(in);
  // Only begin and end change; distinct outlives the extrusion call.
  StrokeExtrusion without_repeats = in;
  without_repeats.begin = distinct.data();
  without_repeats.end = distinct.data() + distinct.size();
  ExtrudeDistinctPoints(without_repeats);
}

}  // namespace vector
}  // namespace krvcore
