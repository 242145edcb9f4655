/*
 * Turns a polyline, given as points relative to an origin, into textured triangles appended to a
 * caller's vertex and index vectors. ExtrudeRelativeTexturedPolyline picks one of three drawings
 * by flag. Stamped squares go through ExtrudeStampedPolyline, a texture repeated along the length
 * goes through TexturedExtruder::Repeated, and otherwise a band with u running across the width
 * goes through TexturedExtruder::AcrossWidth, which adds corners, U-turns, caps and an arrowhead.
 * The extruder holds references to the caller's vectors and only appends, so its indices count
 * from the start of the whole vertex vector, and each corner helper relies on the last two
 * vertices appended being the left and right ends of the incoming quad. CreateTexturedPolylineData
 * makes the relative points, extrudes them with 16-bit indices and wraps the result as GL vertex
 * data.
 */
#include "vector/textured_polyline_extrusion.h"

#include <type_traits>

#include "base/internal_report.h"
#include "platform/gl/gles.h"
#include "vector/stamped_spline_polyline.h"

namespace krvcore::vector {

using math::Vector2f;

namespace {

// Unit vector of v, e.g. (3, 4) gives (0.6, 0.8).
Vector2f TexturedUnit(Vector2f v) {
  const float length = v.Length();
  // A repeated point has no direction; it extrudes to nothing rather than to NaN positions.
  return length > 0 ? v * (1 / length) : Vector2f{};
}
// Rotates d a quarter turn clockwise, so for d = (1, 0) the right normal is (0, -1) and the left
// (0, 1); the band's left edge takes u 0 and its right edge u 1.
Vector2f RightNormal(Vector2f d) { return {d.y, -d.x}; }
Vector2f LeftNormal(Vector2f d) { return {-d.y, d.x}; }
int Sign(float v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Builds a vertex of either layout from a position and (u, v); the coloured layout keeps its
// default colour.
template <class VertexType>
VertexType MakeVertex(Vector2f position, Vector2f texCoord);
template <>
TexturedVertex MakeVertex<TexturedVertex>(Vector2f position, Vector2f texCoord) {
  return {position, texCoord};
}
template <>
ColoredTexturedVertex MakeVertex<ColoredTexturedVertex>(Vector2f position, Vector2f texCoord) {
  ColoredTexturedVertex vertex;
  vertex.position = position;
  vertex.texCoord = texCoord;
  return vertex;
}

// The across-width and repeated drawings over one polyline; positions are already divided by
// scale, relative points are kept for the turn tests.
template <class VertexType, class IndexType>
class TexturedExtruder {
 public:
  // Positions are the relative points divided by scale; relative, vertices and indices are kept by
  // reference, so they must outlive the extruder.
  TexturedExtruder(const std::vector<Vector2f>& relative, float w, float scale, float t3,
                   uint32_t flags, std::vector<VertexType>* vertices,
                   std::vector<IndexType>* indices)
      : relative_(relative),
        w_(w),
        scale_(scale),
        t3_(t3),
        flags_(flags),
        vertices_(*vertices),
        indices_(*indices) {
    positions_.reserve(relative.size());
    for (const Vector2f& r : relative) positions_.push_back({r.x / scale, r.y / scale});
  }

  void AcrossWidth();
  void Repeated();

 private:
  // True only when every bit in bits is set, so Has(arrowhead | extended) needs both flags.
  bool Has(uint32_t bits) const { return (flags_ & bits) == bits; }
  size_t Count() const { return vertices_.size(); }
  void Add(Vector2f position, float u, float v = 0) {
    vertices_.push_back(MakeVertex<VertexType>(position, {u, v}));
  }
  // Goes to the CollectTriangle overload for IndexType, which casts each index to that type.
  void Triangle(size_t a, size_t b, size_t c) { CollectTriangle(&indices_, a, b, c); }
  // Direction of segment i -> i + 1.
  Vector2f Direction(size_t i) const { return TexturedUnit(relative_[i + 1] - relative_[i]); }

  void SimpleCorner(int turn, Vector2f p, Vector2f n1, Vector2f n2);
  void PrettyCorner(int turn, Vector2f p, Vector2f n1, Vector2f n2, Vector2f x);
  void Uturn(Vector2f p, Vector2f next, Vector2f n1, Vector2f n2, Vector2f shift);
  void Endcap(Vector2f c, Vector2f d, float k, bool start);
  void Arrowhead(Vector2f p, Vector2f n, Vector2f d, bool extended);

  const std::vector<Vector2f>& relative_;
  std::vector<Vector2f> positions_;
  float w_, scale_, t3_;
  uint32_t flags_;
  std::vector<VertexType>& vertices_;
  std::vector<IndexType>& indices_;
};

// Lays a band of half width w / scale along the points: a start pair, one corner drawing per
// interior point that does not go straight on, and an end pair, each new drawing joined to the
// last two vertices appended. Fewer than two points append nothing.
template <class VertexType, class IndexType>
void TexturedExtruder<VertexType, IndexType>::AcrossWidth() {
  const size_t n = positions_.size();
  if (n < 2) return;
  // The budget is an upper bound on what this call appends, so reserving it up front spares
  // reallocation while the helpers append.
  const auto [vertexBudget, indexBudget] = MaxVerticesAndIndicesFor1DTexturedPolyline(n, flags_);
  vertices_.reserve(Count() + vertexBudget);
  indices_.reserve(indices_.size() + indexBudget);
  const float h = w_ / scale_;
  const bool extendedArrow = Has(kTexturedPolylineArrowhead | kTexturedPolylineExtendedArrow);

  if (Has(kTexturedPolylineStartCap)) {
    // The cap direction points back from the first point, away from the line, and is divided by
    // scale so that with k = w the cap's half width comes out as h.
    Endcap(positions_[0], TexturedUnit(relative_[0] - relative_[1]) * (1 / scale_), w_, true);
  }
  // Continuing joins the pair the previous span left behind; without one there is nothing to
  // join, and indices reaching before the vector's start would name vertices that do not
  // exist, so such a span starts with a pair of its own.
  const bool continues = Has(kTexturedPolylineContinue) && Count() >= 2;
  Vector2f shift;
  bool hasRunStart = false;
  size_t runStart = 0;
  if (!continues) {
    const Vector2f d = Direction(0);
    // With the extended arrow the start pair moves forward by 0.7 w along the first segment.
    if (extendedArrow) shift = d * (0.7f * w_);
    runStart = Count();
    hasRunStart = true;
    // Left edge first with u 0, then right with u 1; every later pair keeps this order so the
    // quads that follow line up.
    Add(positions_[0] + LeftNormal(d) * h + shift, 0);
    Add(positions_[0] + RightNormal(d) * h + shift, 1);
  }

  for (size_t i = 1; i + 1 < n; ++i) {
    const Vector2f d1 = relative_[i] - relative_[i - 1];
    const Vector2f d2 = relative_[i + 1] - relative_[i];
    // A positive cross product is a left turn: (10, 0) then (10, 3) gives 30, turn 1. Zero with a
    // negative dot product is a reversal.
    const int turn = Sign(d1.Cross(d2));
    const bool reversal = turn == 0 && d1.Dot(d2) < 0;
    if (turn == 0 && !reversal) continue;  // straight on: the next quad spans the point
    const Vector2f u1 = TexturedUnit(d1), u2 = TexturedUnit(d2);
    const Vector2f p = positions_[i];
    if (reversal && !Has(kTexturedPolylineMitred)) {
      // Folding back without U-turn geometry: drawn as a corner turning right, whose normals
      // point left, so that the incoming quad keeps its left and right edges.
      SimpleCorner(-1, p, LeftNormal(u1) * h, LeftNormal(u2) * h);
      continue;
    }
    // n1 and n2 point to the outside of the turn: right for a left turn, left for a right turn,
    // and right of each direction for a reversal.
    const float s = reversal ? 1.0f : static_cast<float>(turn);
    const Vector2f n1 = RightNormal(u1) * (s * h), n2 = RightNormal(u2) * (s * h);
    if (!Has(kTexturedPolylineMitred)) {
      SimpleCorner(turn, p, n1, n2);
    } else if (reversal) {
      if (extendedArrow) {
        // Only the last run carries the arrow: the run before gives its start shift back.
        if (hasRunStart) {
          vertices_[runStart].position = vertices_[runStart].position - shift;
          vertices_[runStart + 1].position = vertices_[runStart + 1].position - shift;
        }
        // From here runStart names the first vertex Uturn appends, so that a later reversal takes
        // this run's shift back off.
        runStart = Count();
        hasRunStart = true;
        shift = u2 * (0.7f * w_);
      }
      // Uturn closes the incoming quad at p and draws the whole outgoing quad up to the next
      // point.
      Uturn(p, positions_[i + 1], n1, n2, shift);
    } else {
      // Where the inner edges of the two segments meet.
      const Vector2f a = positions_[i - 1] - n1, b = p - n1;
      const Vector2f c = p - n2, e = positions_[i + 1] - n2;
      // The inner edges run a to b and c to e, offset from the centre line by -n1 and -n2; x is
      // where their lines cross.
      const Vector2f r = b - a, q = e - c;
      const float denominator = r.Cross(q);
      bool pretty = denominator != 0;
      Vector2f x;
      if (pretty) {
        x = a + r * ((c - a).Cross(q) / denominator);
        // The mitre is kept only if x lies no earlier than the first segment's start and no later
        // than the second segment's end. Parallel edges (zero denominator) or a crossing beyond a
        // short segment fall back to SimpleCorner.
        pretty = u1.Dot(x - positions_[i - 1]) >= 0 && u2.Dot(x - positions_[i + 1]) <= 0;
      }
      if (pretty) {
        PrettyCorner(turn, p, n1, n2, x);
      } else {
        SimpleCorner(turn, p, n1, n2);
      }
    }
  }

  // The end pair joins the last two vertices appended, whether from the start pair, a corner, a
  // U-turn or, when continuing, the previous span.
  const Vector2f p = positions_[n - 1];
  const Vector2f d = Direction(n - 2);
  const Vector2f normal = RightNormal(d) * h;
  Add(p - normal, 0);
  Add(p + normal, 1);
  const size_t m = Count();
  Triangle(m - 4, m - 3, m - 2);
  Triangle(m - 3, m - 2, m - 1);
  // Arrowhead and end cap get the last direction divided by scale, as the start cap does.
  if (Has(kTexturedPolylineArrowhead)) Arrowhead(p, normal, d * (1 / scale_), extendedArrow);
  if (Has(kTexturedPolylineEndCap)) Endcap(p, d * (1 / scale_), w_, false);
}

// Appends 5 vertices and 3 triangles; m - 7 and m - 6 are the previous pair. The outer point p +
// n1 and the inner point p - n1 end the incoming quad, the centre p at u 0.5 fans the outer wedge
// to p + n2, and the pair at p ± n2 is ordered left then right to start the next quad. uA is the
// outer side's u: 1 on a left turn, where the outside is the right edge.
template <class VertexType, class IndexType>
void TexturedExtruder<VertexType, IndexType>::SimpleCorner(int turn, Vector2f p, Vector2f n1, Vector2f n2) {
  const float uA = turn == 1 ? 1 : 0, uB = 1 - uA;
  Add(p + n1, uA);
  Add(p - n1, uB);
  Add(p, 0.5f);
  if (turn == 1) {
    Add(p - n2, uB);
    Add(p + n2, uA);
  } else {
    Add(p + n2, uA);
    Add(p - n2, uB);
  }
  const size_t m = Count();
  Triangle(m - 7, m - 6, m - 5);
  if (turn == 1) {
    Triangle(m - 7, m - 5, m - 4);
    Triangle(m - 5, m - 1, m - 3);
  } else {
    Triangle(m - 6, m - 5, m - 4);
    Triangle(m - 5, m - 2, m - 3);
  }
}

// Appends 3 vertices and 3 triangles. The incoming quad ends at the outer point p + n1 and at the
// mitre point x where the inner edges meet, and the wedge p + n1, x, p + n2 fills the outside. The
// last two appended are again left then right.
template <class VertexType, class IndexType>
void TexturedExtruder<VertexType, IndexType>::PrettyCorner(int turn, Vector2f p, Vector2f n1, Vector2f n2,
                                                Vector2f x) {
  const float uA = turn == 1 ? 1 : 0, uB = 1 - uA;
  Add(p + n1, uA);
  if (turn == 1) {
    Add(x, uB);
    Add(p + n2, uA);
  } else {
    Add(p + n2, uA);
    Add(x, uB);
  }
  const size_t m = Count();
  Triangle(m - 5, m - 4, m - 3);
  if (turn == 1) {
    Triangle(m - 5, m - 3, m - 2);
  } else {
    Triangle(m - 4, m - 3, m - 1);
  }
  Triangle(m - 3, m - 2, m - 1);
}

// Appends 6 vertices and 4 triangles. The first two close the incoming quad at p. The next pair at
// p carries swapped u, since the sides trade places when the direction reverses, and with the pair
// at next it forms the outgoing quad. shift moves the four vertices at p.
template <class VertexType, class IndexType>
void TexturedExtruder<VertexType, IndexType>::Uturn(Vector2f p, Vector2f next, Vector2f n1, Vector2f n2,
                                         Vector2f shift) {
  Add(shift + p - n1, 0);
  Triangle(Count() - 3, Count() - 2, Count() - 1);
  Add(shift + p + n1, 1);
  Triangle(Count() - 1, Count() - 2, Count() - 3);
  Add(shift + p - n1, 1);
  Add(shift + p + n1, 0);
  Add(next + n2, 1);
  Triangle(Count() - 1, Count() - 2, Count() - 3);
  Add(next - n2, 0);
  Triangle(Count() - 1, Count() - 3, Count() - 2);
}

// Fans 4 triangles from c over 7 vertices: out k to each side along the right normal r of d, and
// in to the tip c + d k / 2 through two diagonal points. The tip is added twice so each half has
// one u; the half on r's side takes u 0 at the start and u 1 at the end, matching the band edge it
// meets.
template <class VertexType, class IndexType>
void TexturedExtruder<VertexType, IndexType>::Endcap(Vector2f c, Vector2f d, float k, bool start) {
  const Vector2f r = RightNormal(d);
  const float u1 = start ? 0 : 1, u2 = 1 - u1;
  const size_t q = Count();
  Add(c, 0.5f);
  Add(c + r * k, u1);
  Add(c + (d + r) * (k / 2), u1);
  Add(c + d * (k / 2), u1);
  Add(c + d * (k / 2), u2);
  Add(c + (d - r) * (k / 2), u2);
  Add(c - r * k, u2);
  Triangle(q, q + 1, q + 2);
  Triangle(q, q + 2, q + 3);
  Triangle(q, q + 4, q + 5);
  Triangle(q, q + 5, q + 6);
}

// At scale 1, t has length w along the line. The head's tip is p + 3t and its back corners p ± 2n,
// drawn as an outer triangle at u 0.96 and then a 0.9-scaled inner one at u 0.5. The plain head is
// pulled back by 0.105 t. The extended one moves forward by e = 0.7 t, and two triangles carry the
// band from p to p + e under it.
template <class VertexType, class IndexType>
void TexturedExtruder<VertexType, IndexType>::Arrowhead(Vector2f p, Vector2f n, Vector2f d, bool extended) {
  const Vector2f t = d * n.Length();
  const Vector2f e = extended ? t * 0.7f : Vector2f{};
  const Vector2f b = extended ? Vector2f{} : t * (0.7f * 0.15f);
  size_t q = Count();
  Add(p + t * 3 + e - b, 0.96f);
  Add(p - n * 2 + e - b, 0.96f);
  Add(p + n * 2 + e - b, 0.96f);
  Triangle(q, q + 1, q + 2);
  q = Count();
  Add(p + t * (0.9f * 3) + e, 0.5f);
  Add(p - n * (0.9f * 2) + e, 0.5f);
  Add(p + n * (0.9f * 2) + e, 0.5f);
  Triangle(q, q + 1, q + 2);
  if (!extended) return;
  // The body carried on under the longer head.
  q = Count();
  Add(p + n + e, 0);
  Add(p + n, 0);
  Add(p - n + e, 1);
  Add(p - n + e, 1);
  Add(p + n, 0);
  Add(p - n, 1);
  Triangle(q, q + 1, q + 2);
  Triangle(q + 3, q + 4, q + 5);
}

template <class VertexType, class IndexType>
void TexturedExtruder<VertexType, IndexType>::Repeated() {
  const size_t n = positions_.size();
  if (n < 2) return;
  const size_t segments = n - 1;
  const bool joints = Has(kTexturedPolylineJoints);
  const size_t perSegment = joints ? 5 : 4;
  const size_t base = Count();
  // A line whose first and last points are equal is closed and gets one more joint, between its
  // last and first segments.
  const bool closed = relative_.front() == relative_.back();
  vertices_.reserve(base + perSegment * segments);
  indices_.reserve(indices_.size() + (joints ? 9 * segments + (closed ? 3 : 0) : 6 * segments));
  const float h = w_ / scale_;
  float v = 0;
  for (size_t j = 0; j < segments; ++j) {
    const Vector2f a = positions_[j], b = positions_[j + 1];
    const Vector2f normal = RightNormal(Direction(j)) * h;
    Add(a - normal, 0, v);
    Add(a + normal, 1, v);
    v += (b - a).Length() * t3_;
    Add(b + normal, 1, v);
    Add(b - normal, 0, v);
    // The centre vertex follows the four corners, so each segment takes perSegment consecutive
    // vertices from base.
    if (joints) Add(b, 0.5f, v);
  }
  for (size_t j = 0; j < segments; ++j) {
    const size_t q = base + j * perSegment;
    Triangle(q, q + 1, q + 2);
    Triangle(q, q + 2, q + 3);
  }
  if (!joints) return;
  const auto cross = [this](size_t first, size_t second) {
    return (relative_[first + 1] - relative_[first])
        .Cross(relative_[second + 1] - relative_[second]);
  };
  // The joint fills the outside of the bend. On a left turn (positive cross) it fills the right
  // side, from this segment's end pair to the next segment's right start vertex; otherwise it
  // fills the left side.
  for (size_t j = 0; j + 1 < segments; ++j) {
    const size_t q = base + j * perSegment, next = q + perSegment;
    if (cross(j, j + 1) > 0) {
      Triangle(q + 2, next + 1, q + 3);
    } else {
      Triangle(q + 3, q + 2, next);
    }
  }
  if (closed) {
    const size_t q = base + (segments - 1) * perSegment;
    if (cross(segments - 1, 0) <= 0) {
      Triangle(q + 3, q + 4, base);
    } else {
      Triangle(q + 2, base + 1, q + 4);
    }
  }
}

// Extrudes with 16-bit indices into local vectors and hands them to InterleavedVertexData.
base::reffed_ptr<renderer::InterleavedVertexData> MakeTexturedPolylineData(
    const std::vector<Vector2f>& relative, float w, float scale, float t3, uint32_t flags) {
  std::vector<TexturedVertex> vertices;
  std::vector<uint16_t> indices;
  ExtrudeRelativeTexturedPolyline(relative, w, scale, t3, flags, &vertices, &indices);
  // Stamps written without indices are drawn as plain triangles, which no index limit binds.
  if (!indices.empty() && !FitsSixteenBitIndices(vertices.size())) {
    KRV_REPORT_ERROR_INTERNAL("textured polyline of %zu vertices exceeds 16-bit indices",
                              vertices.size());
    return {};
  }
  using IVD = renderer::InterleavedVertexData;
  return base::reffed_ptr<IVD>(
      new IVD(vertices, indices, IVD::kVertexPosition2D | IVD::kVertexTexCoord2D, GL_TRIANGLES,
              "debugTexturedPolylineData"),
      base::kAdoptRef);
}

}  // namespace

// n < 2 returns first because 3n - 6 would wrap in size_t. A mitred reversal of 3 points gives 6 +
// 2 + 2 = 10 vertices and 12 + 6 = 18 indices, exactly what it appends.
std::pair<size_t, size_t> MaxVerticesAndIndicesFor1DTexturedPolyline(size_t n, uint32_t flags) {
  if (n < 2) return {0, 0};
  const auto has = [flags](uint32_t bits) { return (flags & bits) == bits; };
  // Each interior point may add up to 6 vertices and 12 indices, as a U-turn does. The end pair
  // with its quad adds 2 and 6, an arrowhead 6 more of each, and an extended one 12 and 12.
  const size_t s = 3 * n - 6;
  const bool arrow = has(kTexturedPolylineArrowhead);
  const bool extended = has(kTexturedPolylineArrowhead | kTexturedPolylineExtendedArrow);
  size_t vertices = 2 * s;
  size_t indices = 4 * s;
  if (has(kTexturedPolylineStartCap)) {
    vertices += 7;
    indices += 12;
  }
  if (!has(kTexturedPolylineContinue)) vertices += 2;
  vertices += extended ? 14 : (arrow ? 8 : 2);
  indices += extended ? 18 : (arrow ? 12 : 6);
  if (has(kTexturedPolylineEndCap)) {
    vertices += 7;
    indices += 12;
  }
  return {vertices, indices};
}

// The cast keeps the low 16 bits of each index.
void CollectTriangle(std::vector<uint16_t>* indices, size_t a, size_t b, size_t c) {
  indices->push_back(static_cast<uint16_t>(a));
  indices->push_back(static_cast<uint16_t>(b));
  indices->push_back(static_cast<uint16_t>(c));
}

void CollectTriangle(std::vector<uint32_t>* indices, size_t a, size_t b, size_t c) {
  indices->push_back(static_cast<uint32_t>(a));
  indices->push_back(static_cast<uint32_t>(b));
  indices->push_back(static_cast<uint32_t>(c));
}

template <class VertexType, class IndexType>
void ExtrudeRelativeTexturedPolyline(const std::vector<Vector2f>& relative, float w, float scale,
                                     float t3, uint32_t flags, std::vector<VertexType>* vertices,
                                     std::vector<IndexType>* indices) {
  // The stamp flag takes precedence over every other flag, and the stamped path takes no scale.
  if (flags & kTexturedPolylineStamped) {
    if constexpr (std::is_same_v<IndexType, uint16_t>) {
      ExtrudeStampedPolyline(relative, w, t3, vertices, indices);
    } else {
      // Stamps index within 16 bits or not at all (see ExtrudeStampedPolyline).
      std::vector<uint16_t> narrow;
      ExtrudeStampedPolyline(relative, w, t3, vertices, &narrow);
      indices->insert(indices->end(), narrow.begin(), narrow.end());
    }
    return;
  }
  TexturedExtruder<VertexType, IndexType> extruder(relative, w, scale, t3, flags, vertices,
                                                   indices);
  // The repeated flag takes precedence over the across-width flags.
  if (flags & kTexturedPolylineRepeated) {
    extruder.Repeated();
  } else {
    extruder.AcrossWidth();
  }
}

// Only these three pairings are instantiated; coloured vertices come with 16-bit indices only.
template void ExtrudeRelativeTexturedPolyline<TexturedVertex, uint16_t>(
    const std::vector<Vector2f>&, float, float, float, uint32_t, std::vector<TexturedVertex>*,
    std::vector<uint16_t>*);
template void ExtrudeRelativeTexturedPolyline<ColoredTexturedVertex, uint16_t>(
    const std::vector<Vector2f>&, float, float, float, uint32_t,
    std::vector<ColoredTexturedVertex>*, std::vector<uint16_t>*);
template void ExtrudeRelativeTexturedPolyline<TexturedVertex, uint32_t>(
    const std::vector<Vector2f>&, float, float, float, uint32_t, std::vector<TexturedVertex>*,
    std::vector<uint32_t>*);

// Both overloads make the points relative to origin before extruding, Point2D ones through
// wrapping integer subtraction.
base::reffed_ptr<renderer::InterleavedVertexData> CreateTexturedPolylineData(
    std::vector<model::Point2D>::const_iterator begin,
    std::vector<model::Point2D>::const_iterator end, float w, const model::Point2D& origin,
    float scale, float t3, uint32_t flags) {
  std::vector<Vector2f> relative;
  for (auto it = begin; it != end; ++it) relative.push_back(RelativePosition(*it, origin));
  return MakeTexturedPolylineData(relative, w, scale, t3, flags);
}

base::reffed_ptr<renderer::InterleavedVertexData> CreateTexturedPolylineData(
    std::vector<Vector2f>::const_iterator begin, std::vector<Vector2f>::const_iterator end, float w,
    const Vector2f& origin, float scale, float t3, uint32_t flags) {
  std::vector<Vector2f> relative;
  for (auto it = begin; it != end; ++it) relative.push_back(RelativePosition(*it, origin));
  return MakeTexturedPolylineData(relative, w, scale, t3, flags);
}

}  // namespace krvcore::vector
