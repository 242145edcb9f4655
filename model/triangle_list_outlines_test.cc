#include "model/triangle_list_outlines.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <vector>

#include "model/test_printers.h"

using krvcore::model::ContourList;
using krvcore::model::IndexedTriangleList2D;
using krvcore::model::IndexedTriangleList2DToContourList;
using krvcore::model::IndexedTriangleList2DToPolylines;
using krvcore::model::Point2D;
using krvcore::model::TriangleList2D;
using krvcore::model::TriangleList2DToPolylines;

namespace {

platform::Data Flags(std::vector<uint8_t> bytes) { return platform::Data(std::move(bytes)); }

}  // namespace

TEST_CASE("triangle outlines join into one closed line") {
  const Point2D points[] = {{0, 0}, {10, 0}, {10, 10}, {0, 0}, {10, 10}, {0, 10}};
  const TriangleList2D list(points, 6);
  CHECK(TriangleList2DToPolylines(list, Flags({3})).empty());
  CHECK(TriangleList2DToPolylines(list, Flags({3, 6, 0})).empty());
  CHECK(TriangleList2DToPolylines(list, Flags({0, 0})).empty());

  const auto lines = TriangleList2DToPolylines(list, Flags({3, 6}));
  REQUIRE(lines.size() == 1);
  const auto& line = lines[0];
  CHECK(line->isLoop());
  CHECK(line->numberOfVertices() == 5);
  for (const Point2D corner : {Point2D{0, 0}, Point2D{10, 0}, Point2D{10, 10}, Point2D{0, 10}}) {
    const auto& v = line->vertices();
    CHECK(std::count(v.begin(), v.end(), corner) >= 1);
  }
  // Every joined edge is an edge of the flags, walked in the triangle's direction.
  CHECK(line->length() == doctest::Approx(40));

  // Two edges leaving the same point do not join; the shared diagonal walked out and back does.
  CHECK(TriangleList2DToPolylines(list, Flags({1, 1})).size() == 2);
  const auto backAndForth = TriangleList2DToPolylines(list, Flags({4, 1}));
  REQUIRE(backAndForth.size() == 1);
  CHECK(backAndForth[0]->vertices() == std::vector<Point2D>{{10, 10}, {0, 0}, {10, 10}});
}

TEST_CASE("indexed outlines read edge pairs and skip unknown vertices") {
  IndexedTriangleList2D list({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {0, 1, 2, 0, 2, 3});
  // The edges come out of order; joining puts them head to tail. A lone trailing index and a
  // pair naming a missing vertex add nothing.
  const std::vector<uint16_t> edges{2, 3, 0, 1, 3, 0, 1, 2, 7, 0, 1};
  const auto lines = IndexedTriangleList2DToPolylines(list, edges);
  REQUIRE(lines.size() == 1);
  CHECK(lines[0]->isLoop());
  CHECK(lines[0]->numberOfVertices() == 5);
  CHECK(lines[0]->length() == doctest::Approx(40));

  const auto open = IndexedTriangleList2DToPolylines(list, {0, 1, 2, 3});
  CHECK(open.size() == 2);
  CHECK(IndexedTriangleList2DToPolylines(list, {}).empty());
}

TEST_CASE("indexed outline as one contour") {
  IndexedTriangleList2D list({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {0, 1, 2, 0, 2, 3});
  const ContourList contours = IndexedTriangleList2DToContourList(list, {3, 2, 1, 0, 9});
  CHECK(contours.indices_ == std::vector<int>{0});
  REQUIRE(contours.vertices_.size() == 4);
  CHECK(contours.vertices_[0].x == 0);
  CHECK(contours.vertices_[0].y == 10);
  CHECK(contours.vertices_[3].x == 0);
  CHECK(contours.vertices_[3].y == 0);
}
