#include "vector/contour_list.h"

#include <doctest/doctest.h>

using krvcore::math::Vector2f;
using krvcore::model::ContourList;
using krvcore::vector::KRVContourList;

namespace {

KRVContourList Ring(std::vector<Vector2f> points) {
  KRVContourList list;
  list.Append(points, {0}, 0);
  return list;
}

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
  const auto triangles = square.GetTriangleMesh();
  CHECK(triangles.vertices.size() == 4);
  CHECK(triangles.indices.size() == 6);
  const auto lines = square.GetLineMesh();
  CHECK(lines.indices.size() == 10);  // four sides and the diagonal
}
