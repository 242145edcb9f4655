/*
 * Exercises the shared 2-D builders: the step around the unit circle, vertex reuse and the 16-bit
 * limit when collecting triangles, integer circle polygons, and, with a GL context and a 64-by-64
 * framebuffer, how circle, square and polyline data rasterise. The GL cases draw through
 * DrawInClipSpace with a red colour state, so vertex data in [-1, 1] covers the framebuffer
 * exactly and a pixel's red channel shows coverage. Each buffer and state is referenced before it
 * is drawn and unreferenced afterwards.
 */
#include "vector/geometry_utilities.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "renderer/builtin_shader_states.h"
#include "renderer/gl_render_test_support.h"

using krvcore::math::Vector2f;
using krvcore::model::Point2D;
using krvcore::model::TriangleList2D;
using krvcore::renderer::ColoredShaderState;
using krvcore::renderer::InterleavedVertexData;
using renderer_gl_test::DrawInClipSpace;
using renderer_gl_test::Pixel;
namespace geometry_utilities_cases {

using namespace krvcore::vector;

TEST_CASE("unit circle steps stay on the unit circle and come back near (1, 0)") {
  Vector2f p{1, 0};
  for (int i = 1; i <= kUnitCircleSteps; ++i) {
    const Vector2f next = GetNextPointAroundUnitCircle(p.x, p.y);
    CHECK(next.Length() == doctest::Approx(1.0).epsilon(2e-6));
    // Each step turns by 3.6 degrees.
    CHECK(std::atan2(p.Cross(next), p.Dot(next)) == doctest::Approx(2 * M_PI / 100).epsilon(1e-5));
    p = next;
  }
  // After 100 steps rounding leaves p within 1e-6 of (1, 0) but not equal to it, so stepping
  // around again drifts instead of closing exactly.
  CHECK(p.x == doctest::Approx(1.0f).epsilon(1e-6));
  CHECK(std::fabs(p.y) < 1e-6f);
  CHECK(p != Vector2f{1, 0});
}

TEST_CASE("triangle corners reuse the vertices written just before them") {
  const Point2D a{0, 0}, b{10, 0}, c{0, 10}, d{10, 10}, e{20, 0}, f{20, 20}, g{30, 0};
  struct Case {
    const char* name;
    std::vector<Point2D> corners;
    size_t vertices;
    std::vector<uint16_t> indices;
  };
  // In the reversed case the second triangle's c and b are found among the vertices just written,
  // so only d is new, giving 4. In the window case the third triangle's a gets a new index 6,
  // while e, written at index 4, is still found.
  const Case cases[] = {
      {"shared edge in reverse", {a, b, c, c, b, d}, 4, {0, 1, 2, 2, 1, 3}},
      // Corner 1 searches from two vertices back, so the B of the second triangle is found but
      // its C (corner 1 of nothing newer) is a new vertex.
      {"shared edge rotated", {a, b, c, b, c, d}, 5, {0, 1, 2, 1, 3, 4}},
      // a lies more than five vertices back when the third triangle repeats it.
      {"beyond the search window", {a, b, c, d, e, f, a, g, e}, 8, {0, 1, 2, 3, 4, 5, 6, 7, 4}},
  };
  for (const Case& test : cases) {
    CAPTURE(test.name);
    std::vector<Vertex2DPositionOnly> vertices;
    std::vector<uint16_t> indices;
    // Origin (0, 0) and scale 1 keep each position equal to its corner, so only vertex reuse is
    // under test.
    REQUIRE(Collect2DVerticesFromTriangles(TriangleList2D(test.corners.data(), test.corners.size()),
                                           Point2D{0, 0}, 1, &vertices, &indices));
    CHECK(vertices.size() == test.vertices);
    CHECK(indices == test.indices);
  }

  SUBCASE("positions are relative to the origin in units of scale, across the world's wrap") {
    // The expected values are the int32 differences wrapped modulo 2^32 and divided by 1024:
    // -2147483000 - 2147483000 wraps to 1296, 1019 - (-5) is 1024 and gives 1.0, and 2147483512 -
    // 2147483000 is 512 and gives 0.5.
    const Point2D origin{2147483000, -5};
    const std::vector<Point2D> corners{{-2147483000, -5}, {2147483000, 1019}, {2147483512, 507}};
    std::vector<Vertex2DPositionOnly> vertices;
    std::vector<uint16_t> indices;
    REQUIRE(Collect2DVerticesFromTriangles(TriangleList2D(corners.data(), 3), origin, 1024,
                                           &vertices, &indices));
    REQUIRE(vertices.size() == 3);
    CHECK(vertices[0].x == doctest::Approx(1296.0 / 1024));
    CHECK(vertices[1].y == 1.0f);
    CHECK(vertices[2].x == 0.5f);
  }

  SUBCASE("a vertex past index 65534 fails the whole list") {
    std::vector<Point2D> corners;
    // Every corner is a distinct point, so nothing is reused and each triangle adds three
    // vertices. 21845 triangles make 65535 vertices with indices up to 65534, and one more
    // triangle would need index 65535.
    for (int32_t i = 0; i < 21846; ++i) {
      corners.insert(corners.end(), {{i * 3, 0}, {i * 3 + 1, 0}, {i * 3 + 2, 5}});
    }
    const TriangleList2D fits(corners.data(), 21845 * 3);
    const TriangleList2D tooMany(corners.data(), corners.size());
    std::vector<Vertex2DPositionOnly> vertices;
    std::vector<uint16_t> indices;
    CHECK(Collect2DVerticesFromTriangles(fits, {}, 1, &vertices, &indices));
    CHECK(vertices.size() == 65535);
    vertices.clear();
    indices.clear();
    CHECK_FALSE(Collect2DVerticesFromTriangles(tooMany, {}, 1, &vertices, &indices));
  }
}

TEST_CASE("a circle polygon adds unit points to the centre in single precision, truncated") {
  const auto polygon = ApproximateCircleWithPolygon({1000, -1000}, 10.5f);
  const std::vector<Point2D>& points = polygon.points();
  REQUIRE(points.size() == 100);
  // 1000 + 10.5 is 1010.5, truncated to 1010. A quarter turn gives y = -1000 + 10.5 = -989.5,
  // truncated to -989, and three quarters gives -1010.5, truncated to -1010.
  CHECK(points[0] == Point2D{1010, -1000});
  // A quarter turn on: (0, 1) within rounding, truncated toward zero on both sides.
  CHECK(points[25].x == 1000);
  CHECK(points[25].y == -989);
  CHECK(points[75].y == -1010);
  // Near 2^28 consecutive floats are 32 apart, so every coordinate computed in single precision
  // lands on a multiple of 32, although neither the centre nor the radius is one.
  const auto far = ApproximateCircleWithPolygon({(1 << 28) + 300, -(1 << 28) - 300}, 100);
  for (const Point2D& p : far.points()) {
    CHECK(p.x % 32 == 0);
    CHECK(p.y % 32 == 0);
  }
}

TEST_CASE("circle, square and polyline data draw on GL") {
  renderer_gl_test::ScopedKRVContext scope;
  constexpr int kSize = 64;
  renderer_gl_test::ScopedRenderFramebuffer framebuffer(scope.state(), kSize, kSize);
  auto red = krvcore::base::MakeReffed<ColoredShaderState>(krvcore::math::Vector4f{1, 0, 0, 1});
  REQUIRE(red->UsingRef());

  SUBCASE("the filled circle covers the unit disc") {
    auto fill = CreateCircleFillData("fill");
    REQUIRE(fill);
    CHECK(fill->name() == "fill");
    CHECK(fill->mode() == GL_TRIANGLE_FAN);
    // The centre, the 100 circle points and (1, 0) again to close the fan.
    CHECK(fill->count() == 102);
    REQUIRE(fill->UsingRef());
    DrawInClipSpace(fill.get(), red.get());
    // Pixel centres at radius about 0.95 and 1.05 of the disc.
    CHECK(Pixel(kSize / 2, kSize / 2)[0] == 255);
    CHECK(Pixel(kSize - 2, kSize / 2)[0] == 255);
    CHECK(Pixel(kSize / 2, 1)[0] == 255);
    // The centre of pixel (59, 59) is at about (0.86, 0.86) in clip space, about 1.22 from the
    // origin, so it lies outside the disc.
    CHECK(Pixel(kSize - 5, kSize - 5)[0] == 0);
    CHECK(Pixel(2, 2)[0] == 0);
    fill->UsingUnref();
  }
  SUBCASE("outlines are line loops") {
    auto outline = CreateCircleOutlineData("outline");
    auto square = CreateSquareOutlineData("square");
    CHECK(outline->mode() == GL_LINE_LOOP);
    CHECK(outline->count() == 100);
    CHECK(square->mode() == GL_LINE_LOOP);
    CHECK(square->count() == 4);
    REQUIRE(square->UsingRef());
    DrawInClipSpace(square.get(), red.get());
    // The square runs from the centre to the top right corner; its inside stays clear.
    // The edges through the centre fall on a pixel boundary: one of its two sides is lit.
    CHECK(std::max(Pixel(kSize / 2 - 1, kSize * 3 / 4)[0], Pixel(kSize / 2, kSize * 3 / 4)[0]) ==
          255);
    CHECK(std::max(Pixel(kSize * 3 / 4, kSize / 2 - 1)[0], Pixel(kSize * 3 / 4, kSize / 2)[0]) ==
          255);
    // Pixel (48, 48) lies inside the square and away from all four edges, so a loop that only
    // draws the outline leaves it unlit.
    CHECK(Pixel(kSize * 3 / 4, kSize * 3 / 4)[0] == 0);
    square->UsingUnref();
  }
  SUBCASE("a simple polyline is a coloured line strip divided by scale") {
    static const char kPass[] = "test pass";
    // A single point cannot form a strip, so the call returns null.
    CHECK_FALSE(CreateSimplePolylineEntity({{1, 1}}, {1, 0, 0, 1}, 1, kPass));
    // Dividing by 200 puts the strip at y = 0.01 from x = -0.5 to 0.5. In 64 pixels that crosses
    // row 32 between columns 16 and 48, and column 8 lies outside it.
    auto entity = CreateSimplePolylineEntity({{-100, 2}, {100, 2}}, {1, 0, 0, 1}, 200, kPass);
    REQUIRE(entity);
    auto data = entity->GetVertexData(kPass);
    REQUIRE(data);
    auto* strip = static_cast<InterleavedVertexData*>(data.get());
    CHECK(strip->name() == "Simple Polyline");
    CHECK(strip->mode() == GL_LINE_STRIP);
    auto colour = entity->State(krvcore::renderer::kEntityStateShader, kPass);
    REQUIRE(colour);
    REQUIRE(strip->UsingRef());
    REQUIRE(colour->UsingRef());
    DrawInClipSpace(strip, static_cast<ColoredShaderState*>(colour.get()));
    CHECK(Pixel(kSize / 2, kSize / 2)[0] == 255);
    CHECK(Pixel(kSize / 8, kSize / 2)[0] == 0);
    colour->UsingUnref();
    strip->UsingUnref();
  }
  red->UsingUnref();
  CHECK(glGetError() == GL_NO_ERROR);
}

}  // namespace geometry_utilities_cases
