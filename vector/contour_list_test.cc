#include "vector/contour_list.h"

#include <doctest/doctest.h>

#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>
#include <utility>

#include "model/contour_generator.h"
#include "renderer/builtin_shader_states.h"
#include "renderer/fixed_function_states.h"
#include "renderer/gl_render_test_support.h"

namespace contour_list_cases {

using krvcore::base::kAdoptRef;
using krvcore::base::reffed_ptr;
using krvcore::math::Matrix4f;
using krvcore::math::Vector2f;
using krvcore::model::ContourList;
using krvcore::renderer::BlendState;
using krvcore::renderer::ColoredShaderState;
using krvcore::renderer::InterleavedVertexData;
using krvcore::vector::ContourMesh;
using krvcore::vector::FitsSixteenBitIndices;
using krvcore::vector::KRVContour;
using krvcore::vector::KRVContourList;
using renderer_gl_test::DrawInClipSpace;
using renderer_gl_test::Pixel;
using renderer_gl_test::ScopedKRVContext;
using renderer_gl_test::ScopedRenderFramebuffer;

namespace {

KRVContourList Ring(std::vector<Vector2f> points) {
  KRVContourList list;
  list.Append(points, {0}, 0);
  return list;
}

// A regular n-gon, by default large enough that its corners stay distinct in single precision.
std::vector<Vector2f> Polygon(int n, double radius = 1e6) {
  std::vector<Vector2f> points;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    points.push_back(
        {static_cast<float>(radius * std::cos(a)), static_cast<float>(radius * std::sin(a))});
  }
  return points;
}

// Draws vertex data in red through the identity matrix, so positions are clip coordinates.
void DrawRed(InterleavedVertexData* data) {
  reffed_ptr<ColoredShaderState> state(new ColoredShaderState({1, 0, 0, 1}), kAdoptRef);
  REQUIRE(state->UsingRef());
  REQUIRE(data->UsingRef());
  DrawInClipSpace(data, state.get());
  data->UsingUnref();
  state->UsingUnref();
}

constexpr std::array<uint8_t, 4> kRed = {255, 0, 0, 255};
constexpr std::array<uint8_t, 4> kClear = {0, 0, 0, 0};

}  // namespace

TEST_CASE("contour point containment counts each crossing once") {
  const KRVContourList square = Ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  struct Case {
    Vector2f p;
    bool inside;
  };
  for (const Case& c :
       {Case{{5, 5}, true}, Case{{15, 5}, false}, Case{{10, 5}, true}, Case{{0, 5}, false},
        Case{{5, 0}, true}, Case{{5, 10}, false}, Case{{-5, 5}, false}}) {
    CAPTURE(c.p.x);
    CAPTURE(c.p.y);
    CHECK(square.ContainsPoint(c.p) == c.inside);
  }
  // The ray from (2, 5) passes through the vertex (10, 5): counted once, so inside.
  const KRVContourList diamond = Ring({{0, 5}, {5, 0}, {10, 5}, {5, 10}});
  CHECK(diamond.ContainsPoint({2, 5}));
  CHECK(diamond.ContainsPoint({5, 5}));
  CHECK_FALSE(diamond.ContainsPoint({11, 5}));
  // A horizontal edge lying on the ray does not count.
  const KRVContourList step = Ring({{0, 0}, {20, 0}, {20, 5}, {10, 5}, {10, 10}, {0, 10}});
  CHECK(step.ContainsPoint({5, 5}));
  CHECK_FALSE(step.ContainsPoint({15, 7}));
  CHECK_FALSE(KRVContourList().ContainsPoint({0, 0}));
  CHECK(square.Contour(3).VertexCount() == 0);
  CHECK(square.Contour(-1).CountRayCrosses({5, 5}) == 0);

  SUBCASE("a hole is outside") {
    KRVContourList holed = square;
    holed.Append(std::vector<Vector2f>{{3, 3}, {3, 7}, {7, 7}, {7, 3}}, {0}, 0);
    CHECK_FALSE(holed.ContainsPoint({5, 5}));
    CHECK(holed.ContainsPoint({1, 5}));
  }
}

TEST_CASE("contour meshes") {
  const KRVContourList square = Ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  const auto triangles = square.TriangleMeshGeometry();
  REQUIRE(triangles);
  CHECK(triangles->vertices.size() == 4);
  CHECK(triangles->indices.size() == 6);
  const auto lines = square.LineMeshGeometry();
  REQUIRE(lines);
  CHECK(lines->indices.size() == 10);  // four sides and the diagonal
}

TEST_CASE("contour wrapping iterators run round the ring") {
  KRVContourList list = Ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  const KRVContour contour = list.Contour(0);
  const auto begin = contour.Wrapping(0);
  CHECK(contour.Wrapping(5) - begin == 5);
  struct Case {
    int k;
    Vector2f vertex;
  };
  for (const Case& c :
       {Case{0, {0, 0}}, Case{3, {0, 10}}, Case{4, {0, 0}}, Case{5, {10, 0}}, Case{-1, {0, 10}}}) {
    CAPTURE(c.k);
    CHECK(begin[c.k] == c.vertex);
  }
  std::vector<Vector2f> closed;
  for (auto it = contour.Wrapping(1); it != contour.Wrapping(6); ++it) closed.push_back(*it);
  CHECK(closed == std::vector<Vector2f>{{10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}});

  // Contours without vertices of their own read nothing outside the list.
  CHECK(list.Contour(7).Wrapping(0)[3] == Vector2f{});
  list.indices_.push_back(static_cast<int>(list.vertices_.size()));
  CHECK(list.Contour(1).Wrapping(0)[2] == Vector2f{});
}

TEST_CASE("a contour outline extrudes into a band along its edges") {
  const KRVContourList square = Ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  const float width = 1;
  const auto band = square.ExtrudedOutlineGeometry(width);
  REQUIRE(band);
  // A start pair, a mitred corner of 3 vertices at each of the three corners passed on the way,
  // and an end pair on the first vertex again.
  CHECK(band->vertices.size() == 2 + 3 * 3 + 2);
  CHECK(band->indices.size() == 3 * 9 + 6);
  for (const auto& v : band->vertices) {
    CAPTURE(v.position.x);
    CAPTURE(v.position.y);
    // Every vertex lies within the width of the square's edges, textured across the band.
    const float inside = std::min(std::min(v.position.x, 10 - v.position.x),
                                  std::min(v.position.y, 10 - v.position.y));
    const float outside = std::max(std::max(-v.position.x, v.position.x - 10),
                                   std::max(-v.position.y, v.position.y - 10));
    CHECK(std::max(inside, outside) <= width + 1e-4f);
    CHECK((v.texCoord.x == 0 || v.texCoord.x == 0.5f || v.texCoord.x == 1));
    CHECK(v.texCoord.y == 0);
  }
  for (uint16_t index : band->indices) CHECK(index < band->vertices.size());

  // Overlapping rings extrude the outline of their union only.
  KRVContourList overlapping = square;
  overlapping.Append(std::vector<Vector2f>{{5, 5}, {15, 5}, {15, 15}, {5, 15}}, {0}, 0);
  const auto unionBand = overlapping.ExtrudedOutlineGeometry(width);
  REQUIRE(unionBand);
  CHECK(unionBand->vertices.size() > band->vertices.size());
  for (const auto& v : unionBand->vertices) {
    CHECK_FALSE(
        (v.position.x > 6.5f && v.position.x < 8.5f && v.position.y > 6.5f && v.position.y < 8.5f));
  }
  CHECK(KRVContourList().ExtrudedOutlineGeometry(width)->vertices.empty());
}

TEST_CASE("GL contour meshes draw the area, its edges and its outline") {
  ScopedKRVContext scope;
  constexpr int kSize = 16;
  const KRVContourList square = Ring({{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}});

  SUBCASE("triangles") {
    ScopedRenderFramebuffer target(scope.state(), kSize, kSize);
    const auto mesh = square.GetTriangleMesh();
    REQUIRE(mesh);
    CHECK(mesh->name() == "TriangluatedPolygonVertexData");
    CHECK(mesh->format() == InterleavedVertexData::kVertexPosition2D);
    CHECK(mesh->mode() == GL_TRIANGLES);
    CHECK(mesh->count() == 6);
    DrawRed(mesh.get());
    CHECK(Pixel(8, 8) == kRed);
    CHECK(Pixel(1, 1) == kClear);
  }
  SUBCASE("lines") {
    const auto mesh = square.GetLineMesh();
    REQUIRE(mesh);
    CHECK(mesh->name() == "TriangluatedPolygonVertexData");
    CHECK(mesh->mode() == GL_LINES);
    CHECK(mesh->count() == 10);
  }
  SUBCASE("extruded outline") {
    ScopedRenderFramebuffer target(scope.state(), kSize, kSize);
    const auto mesh = square.GetExtrudedOutline(0.1f);
    REQUIRE(mesh);
    CHECK(mesh->name() == "PolygonOutlineVertexData");
    CHECK(mesh->format() ==
          (InterleavedVertexData::kVertexPosition2D | InterleavedVertexData::kVertexTexCoord2D));
    CHECK(mesh->mode() == GL_TRIANGLES);
    CHECK(mesh->count() == 33);
    DrawRed(mesh.get());
    // Pixel 12 spans x 0.5..0.625 in clip space: on the band round the right edge at 0.5.
    CHECK(Pixel(12, 8) == kRed);
    CHECK(Pixel(8, 8) == kClear);
    CHECK(Pixel(1, 8) == kClear);
  }
  CHECK(glGetError() == GL_NO_ERROR);
}

TEST_CASE("GL contour meshes past 16-bit indices fail instead of wrapping") {
  ScopedKRVContext scope;
  CHECK(FitsSixteenBitIndices(65536));  // indices 0 to 65,535
  CHECK_FALSE(FitsSixteenBitIndices(65537));

  // 70,000 distinct corners: the triangulation would need indices past 65,535.
  const KRVContourList many = Ring(Polygon(70000));
  CHECK_FALSE(many.TriangleMeshGeometry());
  CHECK_FALSE(many.GetTriangleMesh());
  CHECK_FALSE(many.GetLineMesh());

  // 30,000 gently turning corners extrude into about 90,000 band vertices (see below).
  const KRVContourList ring = Ring(Polygon(30000));
  CHECK_FALSE(ring.ExtrudedOutlineGeometry(10));
  CHECK_FALSE(ring.GetExtrudedOutline(10));

  // A ring well inside the limit still meshes.
  const KRVContourList small = Ring(Polygon(1000));
  const auto mesh = small.GetTriangleMesh();
  REQUIRE(mesh);
  CHECK(mesh->count() == 3 * 998);
  // Each gentle corner takes 3 band vertices, so 30,000 corners need about 90,000.
  const auto band = small.ExtrudedOutlineGeometry(10);
  REQUIRE(band);
  CHECK(band->vertices.size() == 2 + 3 * 999 + 2);
  CHECK(small.GetExtrudedOutline(10));
}

TEST_CASE("A triangulation past 16-bit indices is drawn in meshes that cover it once") {
  ScopedKRVContext scope;
  // A 100,000-gon with a 20,000-gon hole, in clip space: about 120,000 vertices to triangulate.
  KRVContourList ring = Ring(Polygon(100000, 0.9));
  std::vector<Vector2f> hole = Polygon(20000, 0.3);
  std::reverse(hole.begin(), hole.end());
  ring.Append(hole, {0}, 0);

  const std::vector<ContourMesh> pieces = ring.TriangleMeshes();
  REQUIRE(pieces.size() >= 2);
  // Every triangle once, in the order the tessellator made them: the pieces are consecutive runs
  // of the whole triangulation, their corners at the same positions.
  krvcore::model::KRVContourMeshGenerator whole(GLU_TESS_WINDING_NONZERO);
  whole.AddContourList(ring);
  whole.ClosePolygon();
  std::vector<Vector2f> wanted, drawn;
  for (uint32_t index : whole.WideMeshIndices()) wanted.push_back(whole.vertices()[index]);
  size_t vertices = 0;
  for (const ContourMesh& piece : pieces) {
    CHECK(FitsSixteenBitIndices(piece.vertices.size()));
    vertices += piece.vertices.size();
    const size_t named = *std::max_element(piece.indices.begin(), piece.indices.end());
    REQUIRE(named < piece.vertices.size());
    for (uint16_t index : piece.indices) drawn.push_back(piece.vertices[index]);
  }
  CHECK(vertices >= 120000);
  CHECK(wanted.size() > 3 * 100000);
  CHECK(drawn == wanted);

  // Drawn half-transparent: the same colour everywhere inside, so no pixel between two meshes is
  // missed or blended twice; nothing in the hole or outside.
  constexpr int kSize = 128;
  ScopedRenderFramebuffer target(scope.state(), kSize, kSize);
  const auto mesh = ring.GetTriangleMeshes();
  REQUIRE(mesh);
  CHECK(mesh->name() == "TriangluatedPolygonVertexData");
  reffed_ptr<ColoredShaderState> red(new ColoredShaderState({1, 0, 0, 0.5f}), kAdoptRef);
  reffed_ptr<BlendState> blend(new BlendState(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), kAdoptRef);
  REQUIRE(red->UsingRef());
  REQUIRE(mesh->UsingRef());
  blend->PreDraw(nullptr, nullptr);
  DrawInClipSpace(mesh.get(), red.get());
  blend->PostDraw(nullptr, nullptr);
  std::vector<std::array<uint8_t, 4>> pixels(kSize * kSize);
  glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  const auto inside = Pixel(kSize / 2 + 40, kSize / 2);
  CHECK(inside[0] >= 126);
  CHECK(inside[0] <= 129);
  int insideCount = 0, wrong = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Pixel centres in clip space.
      const double r = std::hypot((x + 0.5) * 2 / kSize - 1, (y + 0.5) * 2 / kSize - 1);
      const auto& pixel = pixels[y * kSize + x];
      if (r > 0.32 && r < 0.88) {
        ++insideCount;
        if (pixel != inside) ++wrong;
      } else if ((r < 0.28 || r > 0.92) && pixel != kClear) {
        ++wrong;
      }
    }
  }
  CHECK(insideCount > 5000);
  CHECK(wrong == 0);
  mesh->UsingUnref();
  red->UsingUnref();
  CHECK(glGetError() == GL_NO_ERROR);
}

}  // namespace contour_list_cases
