/*
 * Exercises polygon construction, hole cutting, overlap tests and concurrent first use of the
 * merged contour list. Squares are given in absolute coordinates and shifted by the polygon's
 * origin.
 */
#include "model/krv_polygon_2d.h"

#include <doctest/doctest.h>

#include <thread>

#include "model/square_test_support.h"

using krvcore::model::ContourList;
using krvcore::model::Point2D;
using krvcore::model::testing::Square;

namespace {

// Shifts the points into the polygon's frame and wraps them as one contour, so overlap tests
// compare like with like.
ContourList Relative(const std::vector<Point2D>& points, Point2D origin) {
  std::vector<Point2D> rel;
  for (Point2D p : points) rel.push_back(p - origin);
  ContourList list;
  list.Append(rel, {0}, 0);
  return list;
}

}  // namespace

TEST_CASE("polygon with holes") {
  const auto outer = Square(0, 0, 100);
  SUBCASE("a hole inside gives two contours") {
    auto polygon = KRVPolygon2D::polygonForPoints(outer, {Square(40, 40, 20)});
    // The origin is the centre of the outer square's bounding box.
    CHECK(polygon->origin() == Point2D{50, 50});
    CHECK(polygon->contourList()->ContourCount() == 2);
    const Point2D o = polygon->origin();
    CHECK(polygon->overlapsContours(Relative(Square(10, 10, 5), o)));
    CHECK_FALSE(polygon->overlapsContours(Relative(Square(45, 45, 5), o)));  // inside the hole
    CHECK_FALSE(polygon->overlapsContours(Relative(Square(200, 0, 10), o)));
    CHECK(polygon->overlapsContours(Relative(Square(90, 90, 50), o)));
  }
  SUBCASE("a hole outside leaves one contour") {
    auto polygon = KRVPolygon2D::polygonForPoints(outer, {Square(200, 200, 20)});
    CHECK(polygon->contourList()->ContourCount() == 1);
  }
  SUBCASE("other contours overlapping each other do not count as covering the polygon") {
    auto polygon = KRVPolygon2D::polygonForPoints(outer);
    ContourList pair;
    const Point2D o = polygon->origin();
    std::vector<Point2D> both = Square(200, 200, 20);
    const auto second = Square(210, 210, 20);
    both.insert(both.end(), second.begin(), second.end());
    for (Point2D& p : both) p = p - o;
    // Offsets 0 and 4 split the eight points into two contours, which overlap each other but not
    // the polygon.
    pair.Append(both, {0, 4}, 0);
    CHECK_FALSE(polygon->overlapsContours(pair));
  }
  SUBCASE("an empty outer contour gives the empty polygon") {
    auto polygon = KRVPolygon2D::polygonForPoints({}, {Square(0, 0, 5)});
    CHECK(polygon->contourList()->ContourCount() == 0);
    CHECK_FALSE(polygon->overlapsContours(Relative(Square(0, 0, 5), {})));
  }
  SUBCASE("the list is built once when several threads ask at once") {
    auto polygon = KRVPolygon2D::polygonForPoints(outer, {Square(40, 40, 20)});
    const ContourList* seen[4] = {};
    std::vector<std::thread> threads;
    // Each thread stores the pointer it got. All pointers must match, and the list must hold the
    // outer ring and the hole, built once.
    for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { seen[i] = polygon->contourList(); });
    for (auto& t : threads) t.join();
    for (const ContourList* s : seen) CHECK(s == seen[0]);
    CHECK(seen[0]->ContourCount() == 2);
  }
}
