#include "vector/textured_polyline_extrusion.h"

#include <doctest/doctest.h>

#include <climits>
#include <vector>

#include "renderer/gl_render_test_support.h"

using krvcore::math::Vector2f;
using krvcore::model::Point2D;
using krvcore::renderer::InterleavedVertexData;
namespace textured_polyline_extrusion_cases {

using namespace krvcore::vector;

namespace {

struct Extrusion {
  std::vector<TexturedVertex> vertices;
  std::vector<uint16_t> indices;
};

Extrusion Extrude(const std::vector<Vector2f>& points, float w, uint32_t flags, float t3 = 1) {
  Extrusion out;
  ExtrudeTexturedPolyline(points.begin(), points.end(), w, Vector2f{}, 1.0f, t3, flags,
                          &out.vertices, &out.indices);
  return out;
}

}  // namespace

TEST_CASE("textured polylines extrude across their width by corner kind") {
  struct Case {
    const char* name;
    std::vector<Vector2f> points;
    float w;
    uint32_t flags;
    size_t vertices, indices;
  };
  const Case cases[] = {
      {"two points", {{0, 0}, {10, 0}}, 1, 0, 4, 6},
      {"two points with both caps", {{0, 0}, {10, 0}}, 1, 0x40 | 0x80, 18, 30},
      {"straight on", {{0, 0}, {5, 0}, {10, 0}}, 1, 0x20, 4, 6},
      {"gentle turn, mitred", {{0, 0}, {10, 0}, {20, 3}}, 1, 0x20, 7, 15},
      {"gentle turn, plain", {{0, 0}, {10, 0}, {20, 3}}, 1, 0, 9, 15},
      // The inner corner of a wide line falls before the short first segment's start.
      {"sharp turn after a short segment", {{0, 0}, {1, 0}, {-9, 2}}, 5, 0x20, 9, 15},
      {"reversal, mitred", {{0, 0}, {10, 0}, {4, 0}}, 1, 0x20, 10, 18},
      {"reversal, plain", {{0, 0}, {10, 0}, {4, 0}}, 1, 0, 9, 15},
      {"arrowhead", {{0, 0}, {10, 0}}, 1, 0x2, 10, 12},
      {"extended arrowhead", {{0, 0}, {10, 0}}, 1, 0x2 | 0x4, 16, 18},
      {"one point", {{3, 3}}, 1, 0x40 | 0x80, 0, 0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    const Extrusion e = Extrude(c.points, c.w, c.flags);
    CHECK(e.vertices.size() == c.vertices);
    CHECK(e.indices.size() == c.indices);
    const auto [maxVertices, maxIndices] =
        MaxVerticesAndIndicesFor1DTexturedPolyline(c.points.size(), c.flags);
    CHECK(e.vertices.size() <= maxVertices);
    CHECK(e.indices.size() <= maxIndices);
    for (uint16_t index : e.indices) CHECK(index < e.vertices.size());
  }
}

TEST_CASE("a textured line has its left edge at u 0 and its right edge at u 1") {
  const Extrusion e = Extrude({{0, 0}, {10, 0}}, 2, 0);
  REQUIRE(e.vertices.size() == 4);
  struct Expected {
    Vector2f position;
    float u;
  };
  const Expected expected[] = {{{0, 2}, 0}, {{0, -2}, 1}, {{10, 2}, 0}, {{10, -2}, 1}};
  for (size_t i = 0; i < 4; ++i) {
    CAPTURE(i);
    CHECK(e.vertices[i].position == expected[i].position);
    CHECK(e.vertices[i].texCoord == Vector2f{expected[i].u, 0});
  }
  CHECK(e.indices == std::vector<uint16_t>{0, 1, 2, 1, 2, 3});

  // World points subtract in wrapping integers: a line across the wrap is 10 units long.
  const std::vector<Point2D> wrapped{{INT_MAX - 4, 0}, {INT_MIN + 5, 0}};
  std::vector<TexturedVertex> vertices;
  std::vector<uint16_t> indices;
  ExtrudeTexturedPolyline(wrapped.begin(), wrapped.end(), 2, Point2D{INT_MAX - 4, 0}, 1.0f, 1.0f, 0,
                          &vertices, &indices);
  REQUIRE(vertices.size() == 4);
  CHECK(vertices[3].position == Vector2f{10, -2});
  // The scale divides every position.
  vertices.clear();
  indices.clear();
  ExtrudeTexturedPolyline(wrapped.begin(), wrapped.end(), 2, Point2D{INT_MAX - 4, 0}, 2.0f, 1.0f, 0,
                          &vertices, &indices);
  CHECK(vertices[3].position == Vector2f{5, -1});
}

TEST_CASE("a continued textured span joins the pair already drawn") {
  Extrusion e = Extrude({{0, 0}, {10, 0}}, 1, 0);
  const std::vector<Vector2f> next{{10, 0}, {20, 0}};
  ExtrudeTexturedPolyline(next.begin(), next.end(), 1, Vector2f{}, 1.0f, 1.0f, 0x10, &e.vertices,
                          &e.indices);
  // No start pair of its own: the quad runs from vertices 2 and 3 to the new end pair.
  CHECK(e.vertices.size() == 6);
  CHECK(std::vector<uint16_t>(e.indices.begin() + 6, e.indices.end()) ==
        std::vector<uint16_t>{2, 3, 4, 3, 4, 5});

  // With nothing to join, the span starts with its own pair instead of indices before vertex 0.
  const Extrusion alone = Extrude({{0, 0}, {10, 0}}, 1, 0x10);
  CHECK(alone.vertices.size() == 4);
  for (uint16_t index : alone.indices) CHECK(index < alone.vertices.size());
}

TEST_CASE("a repeated texture runs along the scaled length") {
  const Extrusion e = Extrude({{0, 0}, {3, 4}, {3, 10}}, 1, 0x1, 0.5f);
  REQUIRE(e.vertices.size() == 8);
  CHECK(e.indices.size() == 12);
  const float v[] = {0, 0, 2.5f, 2.5f, 2.5f, 2.5f, 5.5f, 5.5f};
  for (size_t i = 0; i < 8; ++i) {
    CAPTURE(i);
    CHECK(e.vertices[i].texCoord.y == doctest::Approx(v[i]));
  }
  // Each call starts again at 0.
  const Extrusion again = Extrude({{0, 0}, {3, 4}}, 1, 0x1, 0.5f);
  CHECK(again.vertices[0].texCoord.y == 0);

  // With joints every segment gains a centre vertex; a closed line one joint more.
  const Extrusion open = Extrude({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1, 0x1 | 0x8);
  const Extrusion closed = Extrude({{0, 0}, {10, 0}, {10, 10}, {0, 0}}, 1, 0x1 | 0x8);
  CHECK(open.vertices.size() == 15);
  CHECK(open.indices.size() == 6 * 3 + 3 * 2);
  CHECK(closed.indices.size() == open.indices.size() + 3);
  for (uint16_t index : closed.indices) CHECK(index < closed.vertices.size());
  CHECK(Extrude({{1, 1}}, 1, 0x1).vertices.empty());
}

TEST_CASE("the stamp flag draws squares along the line instead of a band") {
  // Two stamps of half size 1 on a line 10 long, each four vertices and two triangles that take
  // the whole texture.
  const Extrusion e = Extrude({{0, 0}, {10, 0}, {20, 0}}, 1, 0x100 | 0x20 | 0x40, 0.5f);
  REQUIRE(e.vertices.size() % 4 == 0);
  REQUIRE(e.vertices.size() >= 8);
  CHECK(e.indices.size() == e.vertices.size() / 4 * 6);
  for (uint16_t index : e.indices) CHECK(index < e.vertices.size());
  CHECK(e.vertices[0].texCoord == Vector2f{0, 0.5f});
  CHECK(e.vertices[1].texCoord == Vector2f{0, 0});
  CHECK(e.vertices[2].texCoord == Vector2f{0.5f, 0});
  CHECK(e.vertices[3].texCoord == Vector2f{0.5f, 0.5f});
  // The first stamp sits on the first point, its square one stamp size wide.
  CHECK(e.vertices[0].position == Vector2f{-1, -1});
  CHECK(e.vertices[2].position == Vector2f{1, 1});
}

TEST_CASE("GL textured polyline data holds one extrusion") {
  renderer_gl_test::ScopedKRVContext scope;
  const std::vector<Point2D> points{{100, 100}, {110, 100}, {110, 120}};
  const auto data =
      CreateTexturedPolylineData(points.begin(), points.end(), 1, Point2D{100, 100}, 1, 1, 0x20);
  REQUIRE(data);
  CHECK(data->name() == "debugTexturedPolylineData");
  CHECK(data->format() ==
        (InterleavedVertexData::kVertexPosition2D | InterleavedVertexData::kVertexTexCoord2D));
  CHECK(data->mode() == GL_TRIANGLES);
  CHECK(data->count() == 15);
  const std::vector<Vector2f> floats{{0, 0}, {10, 0}};
  const auto line =
      CreateTexturedPolylineData(floats.begin(), floats.end(), 1, Vector2f{}, 1, 1, 0);
  REQUIRE(line);
  CHECK(line->count() == 6);
  // A stamped row too long for 16-bit indices is drawn as plain triangles.
  const std::vector<Vector2f> longLine{{0, 0}, {40000, 0}};
  const auto stamps =
      CreateTexturedPolylineData(longLine.begin(), longLine.end(), 1, Vector2f{}, 1, 1, 0x100);
  REQUIRE(stamps);
  CHECK(stamps->count() % 6 == 0);
  CHECK(stamps->count() > 65536);
  CHECK(glGetError() == GL_NO_ERROR);
}

}  // namespace textured_polyline_extrusion_cases
