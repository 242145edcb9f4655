/*
 * Extrudes a polyline whose colour may change at each point into quads drawn as GL_TRIANGLES with
 * 16-bit indices. BuildColoredPolylineVertices walks the entries one point ahead of the segment it
 * draws. PointInfo caches each incoming segment's unit direction, normal and turn cosine, and
 * Mitre turns two of them into the offset at a joint. Each step pushes one segment's end pair and,
 * where needed, a separate start pair for the next. PushQuad joins the newest pair to the one
 * before it, so pairs must be pushed in path order; ColoredPolylineData wraps the result as vertex
 * data.
 */
#include "vector/colored_polyline_data.h"

#include "platform/gl/gles.h"

namespace krvcore::vector {

using math::Vector2f;

namespace {

constexpr float kBlendZone = 0.8f;          // pixel sizes on each side of a point
// Blending needs width strictly greater, so width 4 switches colour at the point instead.
constexpr float kMinimumBlendWidth = 4;     // screen units
// The cosine is the dot of two unit directions; at the limit 1 + c is 0.3, so a mitre would
// already reach hw * sqrt(2 / 0.3), about 2.6 hw.
constexpr float kSharpTurnCosine = -0.7f;   // sharper turns end square, without a mitre
// The most vertices whose indices still fit uint16_t; PushQuad stops indexing past it and
// ColoredPolylineData rejects such results.
constexpr size_t kMaxVertices = 65535;

// Describes the segment arriving at entry i from entry i - 1; turnCosine is the turn at entry i -
// 1, between the segment before and this one.
struct PointInfo {
  uint32_t incoming = 0;
  uint32_t outgoing = 0;
  Vector2f point;
  Vector2f direction;
  Vector2f normal;
  float turnCosine = 0;
};

// A zero-length segment gets a zero direction and normal, which makes its own turn cosine and the
// next point's 0.
PointInfo MakePointInfo(const PointInfo& previous, const ColorPairPoint& entry) {
  PointInfo info;
  info.incoming = entry.incoming;
  info.outgoing = entry.outgoing;
  info.point = entry.point;
  const Vector2f d = entry.point - previous.point;
  const float length = d.Length();
  info.direction = length > 0 ? d * (1 / length) : Vector2f{};
  info.normal = {info.direction.y, -info.direction.x};
  info.turnCosine = previous.direction.Dot(info.direction);
  return info;
}

bool Transparent(uint32_t color) { return (color >> 24) == 0; }

// The mitre vector at a point between normals a and b; a sharp turn counts as straight.
Vector2f Mitre(const PointInfo& before, const PointInfo& at, float hw) {
  // For unit normals the sum has length sqrt(2 + 2c), so scaling by hw / (1 + c) gives hw /
  // cos(half the turn): c = 1 gives normal * hw, c = 0 gives length 1.414 hw.
  if (at.turnCosine < kSharpTurnCosine) return before.normal * hw;
  return (before.normal + at.normal) * (hw / (1 + at.turnCosine));
}

// The left vertex (t -1) gets offset a and the right (t +1) offset b; callers pass o * lo and o *
// hi with lo negative, and o runs along the normal to the right of travel.
void PushVertexPair(Vector2f centre, Vector2f a, Vector2f b, uint32_t color,
                    std::vector<ColoredTexture1DVertex>* vertices) {
  vertices->push_back({centre + a, color, -1});
  vertices->push_back({centre + b, color, 1});
}

void PushQuad(Vector2f centre, Vector2f a, Vector2f b, uint32_t color,
              std::vector<ColoredTexture1DVertex>* vertices, std::vector<uint16_t>* indices) {
  PushVertexPair(centre, a, b, color, vertices);
  const size_t m = vertices->size();
  // Fewer than two pairs leave nothing to join.
  if (m < 4 || m > kMaxVertices) return;
  // Two triangles over the older pair (m - 4, m - 3) and the newer pair (m - 2, m - 1).
  for (size_t i : {m - 4, m - 3, m - 2, m - 3, m - 2, m - 1}) {
    indices->push_back(static_cast<uint16_t>(i));
  }
}

// Exact comparison in which a value that is not a number differs.
bool Same(Vector2f a, Vector2f b) { return a.x == b.x && a.y == b.y; }

}  // namespace

bool BuildColoredPolylineVertices(const std::vector<ColorPairPoint>& entries, float width,
                                  float pixelSize, std::vector<ColoredTexture1DVertex>* vertices,
                                  std::vector<uint16_t>* indices) {
  const size_t n = entries.size();
  if (n < 5) return false;
  vertices->reserve(vertices->size() + 2 * n);
  indices->reserve(indices->size() + 6 * n);
  // Half width in point units: width 4 at pixelSize 1 gives offsets of 2 on each side.
  const float hw = 0.5f * width * pixelSize;
  const float g = kBlendZone * pixelSize;
  const bool wide = width > kMinimumBlendWidth;

  std::vector<PointInfo> info(n);
  info[0].point = entries[0].point;
  info[1] = MakePointInfo(info[0], entries[1]);
  info[2] = MakePointInfo(info[1], entries[2]);
  // A guide that turns straight back would put the mitre at infinity; it starts square.
  Vector2f o = Mitre(info[1], info[2], hw);
  // lo and hi scale o for the left and right vertex of the start pair; -1 and 1 use the full
  // mitre.
  float lo = -1, hi = 1;
  // Starts at 0, which reads as transparent, so a transparent first point pushes a pair without a
  // quad.
  uint32_t previousStartColor = 0;

  // Blends only on wide lines, at turns that are not sharp, where the two colours differ and are
  // not both transparent.
  const auto blendsAt = [&](const ColorPairPoint& entry, const PointInfo& turn) {
    return wide && turn.turnCosine >= kSharpTurnCosine && entry.incoming != entry.outgoing &&
           !(Transparent(entry.incoming) && Transparent(entry.outgoing));
  };

  // Step k reads entry k to get the end mitre of segment j -> j + 1. Point j's end pair and any
  // start pair are pushed, so segments from entry 1 to entry n - 3 are drawn.
  for (size_t k = 3; k < n; ++k) {
    const size_t j = k - 2;
    const ColorPairPoint& entry = entries[j];
    const Vector2f ea = o * lo, eb = o * hi;
    // After a sharp turn at point j the previous segment ended on its own normal, so this one
    // starts on its own normal and both ends are square.
    if (info[j + 1].turnCosine < kSharpTurnCosine) o = info[j + 1].normal * hw;
    info[k] = MakePointInfo(info[k - 1], entries[k]);
    const Vector2f next = Mitre(info[k - 1], info[k], hw);

    const bool blendStart = blendsAt(entry, info[j + 1]);
    const bool blendEnd = blendsAt(entries[j + 1], info[k]);
    // Length left after the blend zones: a 10-unit segment with g 1.6 blending at its start only
    // keeps 8.4.
    const float usable = (entries[j + 1].point - entry.point).Length() -
                         g * static_cast<float>(int{blendStart} + int{blendEnd});
    const float spread = (o - next).Length();
    if (spread <= usable) {
      lo = -1;
      hi = 1;
    } else {
      // Over a short segment the offsets of one side would cross; that side is pulled in.
      const float r = usable > 0 ? usable / spread : 0;
      // The sign of the cross product picks which side to scale down to r; the other side keeps
      // the full mitre.
      if (o.Cross(next) > 0) {
        lo = -r;
        hi = 1;
      } else {
        lo = -1;
        hi = r;
      }
    }
    const Vector2f sa = o * lo, sb = o * hi;

    // A new start pair is needed when the start offsets or the colour differ from the end pair
    // just pushed.
    const bool separateStart =
        !blendStart && (!Same(sa, ea) || !Same(sb, eb) || entry.incoming != entry.outgoing);
    // With a blend the incoming colour ends g before the point, and the outgoing colour starts g
    // after it.
    const Vector2f endAt = blendStart ? entry.point - g * info[j].direction : entry.point;
    // Between two transparent stretches no quad is made; the pair only anchors the next quad.
    if (Transparent(previousStartColor) && Transparent(entry.incoming)) {
      if (!separateStart) PushVertexPair(endAt, ea, eb, entry.incoming, vertices);
    } else {
      PushQuad(endAt, ea, eb, entry.incoming, vertices, indices);
    }
    if (blendStart) {
      PushQuad(entry.point + g * info[j + 1].direction, sa, sb, entry.outgoing, vertices, indices);
    } else if (separateStart) {
      // Pushed without indices, so the two colours meet at the point with no quad between them.
      PushVertexPair(entry.point, sa, sb, entry.outgoing, vertices);
    }
    previousStartColor = entry.outgoing;
    o = next;
  }
  return true;
}

base::reffed_ptr<renderer::InterleavedVertexData> ColoredPolylineData(
    const std::vector<ColorPairPoint>& entries, float width, float pixelSize) {
  std::vector<ColoredTexture1DVertex> vertices;
  std::vector<uint16_t> indices;
  if (!BuildColoredPolylineVertices(entries, width, pixelSize, &vertices, &indices)) return {};
  // Past kMaxVertices, PushQuad has already stopped indexing the extra vertices.
  if (vertices.size() < 4 || vertices.size() > kMaxVertices) return {};
  using IVD = renderer::InterleavedVertexData;
  return base::MakeReffed<IVD>(
      vertices, indices, IVD::kVertexPosition2D | IVD::kVertexColor | IVD::kVertexTexCoord1D,
      GL_TRIANGLES, "ColoredPolylineData");
}

}  // namespace krvcore::vector
