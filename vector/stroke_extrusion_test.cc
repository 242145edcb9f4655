/*
 * Checks ExtrudeStroke and GetPointWithOffset against hand-traced lines. Extrude fills fresh
 * mapped buffers from one extrusion. It copies back vertices, indices, per-vertex cap shapes and,
 * for dashed lines, stipple distances, so each case compares plain vectors. The counting cases pin
 * vertex and index totals for caps, mitres and bevels and keep them within StrokeVertexCapacity
 * and StrokeIndexCapacity. Later cases check vertex contents, the sideways shift, and that
 * dropping repeated points leaves the output byte for byte the same. Every case but the offset
 * test takes a GL context from ScopedKRVContext.
 */
#include "vector/stroke_extrusion.h"

#include <doctest/doctest.h>

#include <cmath>
#include <vector>

#include "platform/gl/gles.h"
#include "renderer/gl_render_test_support.h"
#include "vector/stipple_texture.h"

using krvcore::base::MakeReffed;
using krvcore::model::Point2D;
using krvcore::vector::CapShape;
using krvcore::vector::kCapShapeNone;
using krvcore::vector::kCapShapeRound;
using krvcore::vector::kCapShapeSquare;
using krvcore::vector::KRVLineVertex;
using krvcore::vector::StrokeExtrusion;
using renderer_gl_test::ScopedKRVContext;

namespace {

// Passed as in.scale; with it a coordinate of 1 << 15 is half a tile.
constexpr float kTile = 1 << 16;

// One polyline extruded into fresh buffers, with what it wrote.
struct Extruded {
  std::vector<KRVLineVertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<CapShape> caps;
  std::vector<float> stipple;
};

// Room for 64 vertices and 256 indices covers every case here. The index count starts at zero, so
// only this extrusion's writes are read back.
Extruded Extrude(std::vector<Point2D> points, float half_width, CapShape start, CapShape end,
                 bool one_sided = false, float offset = 0, bool dashed = false, float length = 0,
                 float stipple_at_length = 0) {
  auto vertices = krvcore::vector::MakeLineVertexBuffer(64);
  auto indices = MakeReffed<krvcore::vector::LineIndexBuffer>(256, GL_STATIC_DRAW, "Line IBO");
  indices->set_element_count(0);
  vertices->BindAndMapVertices();
  indices->BindAndMapIndices();
  Extruded out;
  StrokeExtrusion in;
  in.begin = points.data();
  in.end = points.data() + points.size();
  in.half_width = half_width;
  in.scale = kTile;
  in.line_vertices = vertices;
  in.line_indices = indices;
  in.start_cap = start;
  in.end_cap = end;
  in.one_sided = one_sided;
  in.cap_shapes = &out.caps;
  in.offset = offset;
  in.dashed = dashed;
  in.length = length;
  in.stipple_at_length = stipple_at_length;
  // A stipple buffer also makes the extruder pick the stippled stroke emitter.
  if (dashed) in.stipple_distances = krvcore::vector::KRVStippleTexture::MakeStippleVBO(64);
  krvcore::vector::ExtrudeStroke(in);
  // Read while the buffers are still mapped; they are unmapped only after copying.
  const auto* v = static_cast<const KRVLineVertex*>(vertices->mapped_pointer());
  out.vertices.assign(v, v + vertices->element_count());
  const auto* i = static_cast<const uint16_t*>(indices->mapped_pointer());
  out.indices.assign(i, i + indices->element_count());
  if (dashed) {
    const auto* s = reinterpret_cast<const float*>(in.stipple_distances->contents().data());
    out.stipple.assign(s, s + in.stipple_distances->element_count());
  }
  vertices->BindAndUnmapBuffer();
  indices->BindAndUnmapBuffer();
  return out;
}

// Vertex vectors are 14-bit fixed point, so 16384 reads as length 1.
float Length(const KRVLineVertex& v) {
  return std::hypot(static_cast<float>(v.vector[0]), static_cast<float>(v.vector[1])) / 16384.0f;
}

}  // namespace

TEST_CASE("Stroke extrusion: vertex and index counts by caps and corners") {
  ScopedKRVContext context;
  struct Case {
    const char* name;
    std::vector<Point2D> points;
    float half_width;
    CapShape start, end;
    size_t vertices, indices;
  };
  // A plain pair is 4 vertices and one quad (6 indices). Round caps add a cap pair, a copy pair
  // and two quads per end: 12 and 24. Square caps add a cap pair and a quad per end: 8 and 18. A
  // segment of 5 is no longer than the half width of 10, so its square caps drop. A mitre adds a
  // pair and a quad: 6 and 12. A bevel adds five vertices, a triangle and a quad: 9 and 15.
  const Case cases[] = {
      {"two points, no caps", {{0, 0}, {100, 0}}, 10, kCapShapeNone, kCapShapeNone, 4, 6},
      {"two points, rounded caps", {{0, 0}, {100, 0}}, 10, kCapShapeRound, kCapShapeRound, 12, 24},
      {"two points, square caps", {{0, 0}, {100, 0}}, 10, kCapShapeSquare, kCapShapeSquare, 8, 18},
      {"square caps on a segment shorter than the half width", {{0, 0}, {5, 0}}, 10,
       kCapShapeSquare, kCapShapeSquare, 4, 6},
      {"a right angle takes the mitre", {{0, 0}, {100, 0}, {100, 100}}, 10, kCapShapeNone,
       kCapShapeNone, 6, 12},
      {"a turn past 90 degrees takes the bevel", {{0, 0}, {100, 0}, {0, 10}}, 10, kCapShapeNone,
       kCapShapeNone, 9, 15},
      {"a mitre reaching past the middle of a short segment bevels", {{0, 0}, {100, 0}, {100, 8}},
       10, kCapShapeNone, kCapShapeNone, 9, 15},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    const Extruded out = Extrude(c.points, c.half_width, c.start, c.end);
    CHECK(out.vertices.size() == c.vertices);
    CHECK(out.indices.size() == c.indices);
    CHECK(out.caps.size() == out.vertices.size());
    CHECK(out.vertices.size() <= krvcore::vector::StrokeVertexCapacity(c.points.size()));
    CHECK(out.indices.size() <= krvcore::vector::StrokeIndexCapacity(c.points.size()));
    // No index may point past the vertices written.
    for (uint16_t index : out.indices) CHECK(index < out.vertices.size());
  }
}

TEST_CASE("Stroke extrusion: rounded caps, sides and positions") {
  ScopedKRVContext context;
  SUBCASE("rounded caps write their first six indices twice and mark only the cap vertices") {
    const Extruded out = Extrude({{0, 0}, {100, 0}}, 10, krvcore::vector::kCapShapeRound,
                                 krvcore::vector::kCapShapeRound);
    // The second Quad(base) of a round start writes the same six indices as the first.
    CHECK(std::vector<uint16_t>(out.indices.begin(), out.indices.begin() + 6) ==
          std::vector<uint16_t>(out.indices.begin() + 6, out.indices.begin() + 12));
    std::vector<int> caps(out.caps.begin(), out.caps.end());
    // The start cap pair and body pair are marked round, the plain copy and end pairs 0, then the
    // end copy and cap pair round.
    CHECK(caps == std::vector<int>{3, 3, 3, 3, 0, 0, 0, 0, 3, 3, 3, 3});
  }
  SUBCASE("body pairs: left vertex first with the right-hand normal, at the tile position") {
    const Extruded out = Extrude({{0, 0}, {1 << 15, 0}}, 10, krvcore::vector::kCapShapeNone,
                                 krvcore::vector::kCapShapeNone);
    // Direction +x: the right-hand normal (d.y, -d.x) points to -y.
    CHECK(out.vertices[0].vector[1] == -16384);
    CHECK(out.vertices[1].vector[1] == 16384);
    // Origins are tile fixed point: 32768 / 65536 · 16384 = 8192.
    CHECK(out.vertices[2].origin[0] == 8192);
    CHECK(out.vertices[0].texture_coordinate[0] == 12288);  // s = 0.75
    CHECK(out.vertices[1].texture_coordinate[0] == 4096);   // s = 0.25
  }
  SUBCASE("a one-sided stroke keeps the polyline side at the zero vector") {
    const Extruded out = Extrude({{0, 0}, {100, 0}}, 10, krvcore::vector::kCapShapeNone,
                                 krvcore::vector::kCapShapeNone, true);
    // Vertices 1 and 3 are the polyline side of the start and end pairs.
    CHECK(Length(out.vertices[1]) == 0);
    CHECK(Length(out.vertices[3]) == 0);
    // The other side carries a unit normal, read back from fixed point.
    CHECK(Length(out.vertices[0]) == doctest::Approx(1).epsilon(0.001));
  }
  SUBCASE("stipple coordinates grow with the arc length") {
    const Extruded out = Extrude({{0, 0}, {100, 0}, {100, 100}}, 10,
                                 krvcore::vector::kCapShapeNone, krvcore::vector::kCapShapeNone,
                                 false, 0, true, 200, 4);
    // Three points with a mitre give three pairs. k = 4 / 200 = 0.02, so the corner pair (vertex
    // 2) reads 0.02 · 100 = 2 and the end pair (vertex 5) reads 4.
    REQUIRE(out.stipple.size() == 6);
    CHECK(out.stipple[0] == 0);
    CHECK(out.stipple[2] == doctest::Approx(2));
    CHECK(out.stipple[5] == doctest::Approx(4));
  }
}

TEST_CASE("Points shifted sideways along the corner's bisector") {
  const Point2D origin{0, 0};
  const std::vector<Point2D> right_angle = {{0, 0}, {100, 0}, {100, 100}};
  auto p = krvcore::vector::GetPointWithOffset(right_angle.data(), 3, 1, 10, origin);
  // Travelling east then north, left is north-west of the corner: on the bisector, 10 from
  // each leg.
  CHECK(p.x == doctest::Approx(90));
  CHECK(p.y == doctest::Approx(10));
  // At the first point the missing incoming direction copies the outgoing one, so the shift is
  // straight sideways: (0, 10).
  auto start = krvcore::vector::GetPointWithOffset(right_angle.data(), 3, 0, 10, origin);
  CHECK(start.x == doctest::Approx(0));
  CHECK(start.y == doctest::Approx(10));
  // A sharp corner's shift is capped at twice the offset.
  const std::vector<Point2D> sharp = {{0, 0}, {100, 0}, {0, 5}};
  // Turning back towards (0, 5) nearly reverses, so along is tiny and the unclamped shift would be
  // far longer than 20.
  auto capped = krvcore::vector::GetPointWithOffset(sharp.data(), 3, 1, 10, origin);
  CHECK(std::hypot(capped.x - 100, capped.y) == doctest::Approx(20));
  // An exact reversal keeps the point.
  const std::vector<Point2D> back = {{0, 0}, {100, 0}, {0, 0}};
  // Incoming and outgoing directions are exact opposites, so along = 0 and the point keeps no
  // shift.
  auto reversed = krvcore::vector::GetPointWithOffset(back.data(), 3, 1, 10, origin);
  CHECK(reversed.x == 100);
  CHECK(reversed.y == 0);
}

TEST_CASE("Stroke extrusion: a repeated point changes no line's outline") {
  ScopedKRVContext context;
  struct Case {
    const char* name;
    std::vector<Point2D> repeated;
    std::vector<Point2D> plain;
    CapShape start, end;
    float offset;
    bool dashed;
  };
  // The plain line every repeated variant must reproduce.
  const std::vector<Point2D> corner = {{0, 0}, {500, 0}, {500, 700}};
  const Case cases[] = {
      {"a corner point twice", {{0, 0}, {500, 0}, {500, 0}, {500, 700}}, corner, kCapShapeNone,
       kCapShapeNone, 0, false},
      {"a corner point three times, rounded caps, dashed",
       {{0, 0}, {500, 0}, {500, 0}, {500, 0}, {500, 700}}, corner, kCapShapeRound, kCapShapeRound,
       0, true},
      {"a corner point twice, offset beside the line", {{0, 0}, {500, 0}, {500, 0}, {500, 700}},
       corner, kCapShapeNone, kCapShapeNone, 20, false},
      {"the first point twice, square caps", {{0, 0}, {0, 0}, {500, 0}, {500, 700}}, corner,
       kCapShapeSquare, kCapShapeSquare, 0, false},
      {"the last point twice", {{0, 0}, {500, 0}, {500, 700}, {500, 700}}, corner,
       kCapShapeRound, kCapShapeSquare, 0, true},
      {"a straight line's end twice", {{0, 0}, {500, 0}, {500, 0}}, {{0, 0}, {500, 0}},
       kCapShapeSquare, kCapShapeRound, 0, false},
  };
  auto bytes = [](const std::vector<KRVLineVertex>& v) {
    const auto* p = reinterpret_cast<const unsigned char*>(v.data());
    return std::vector<unsigned char>(p, p + v.size() * sizeof(KRVLineVertex));
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    // Both runs share k = 6 / 1200, so stipple values can match exactly.
    const float length = 1200;
    const Extruded repeated =
        Extrude(c.repeated, 50, c.start, c.end, false, c.offset, c.dashed, length, 6);
    const Extruded plain = Extrude(c.plain, 50, c.start, c.end, false, c.offset, c.dashed, length, 6);
    // Comparing raw bytes makes every field of every vertex match, not just positions.
    CHECK(bytes(repeated.vertices) == bytes(plain.vertices));
    CHECK(repeated.indices == plain.indices);
    CHECK(repeated.caps == plain.caps);
    CHECK(repeated.stipple == plain.stipple);
    // Checked against the repeated point count, the input size ExtrudeStroke receives.
    CHECK(repeated.vertices.size() <= krvcore::vector::StrokeVertexCapacity(c.repeated.size()));
    CHECK(repeated.indices.size() <= krvcore::vector::StrokeIndexCapacity(c.repeated.size()));
  }
  // A line of one point repeated has nothing to drop: it keeps its caps.
  const Extruded dot = Extrude({{5, 5}, {5, 5}}, 50, kCapShapeRound, kCapShapeRound);
  CHECK(dot.vertices.size() == 12);
  CHECK(dot.indices.size() == 24);
}
