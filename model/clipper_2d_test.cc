/*
 * Checks clipping against a rectangle, a trapezoid footprint and a list of separate segments,
 * comparing clipped points, recorded vertex indices and length offsets worked out by hand.
 */
#include "model/clipper_2d.h"

#include <doctest/doctest.h>

#include "model/frustum_2d.h"
#include "model/test_printers.h"

using krvcore::model::Clipper2D;
using krvcore::model::Frustum2D;
using krvcore::model::Point2D;
using krvcore::model::PolylineSpan2D;
using krvcore::model::Rectangle2D;

TEST_CASE("clipping a polyline to a rectangle") {
  const Clipper2D clipper;
  // Corners (10, -10) and (50, 10): x runs from 10 to 50, y from -10 to 10.
  const Rectangle2D box(10, -10, 50, 10);
  SUBCASE("a line through the rectangle and its length offset") {
    const std::vector<Point2D> line = {{0, 0}, {100, 0}};
    const auto result = clipper.ClipPolylineInternal(box, PolylineSpan2D(line), nullptr);
    REQUIRE(result.polylines.size() == 1);
    CHECK(result.polylines[0].points() == std::vector<Point2D>{{10, 0}, {50, 0}});
    // Both crossings lie on the segment from vertex 0 to vertex 1, so both record 0.
    CHECK(result.indices[0] == std::vector<int>{0, 0});
    // The piece starts 10 along the line, the distance from (0, 0) to (10, 0).
    CHECK(result.LengthOffsetsAlongPolyline(PolylineSpan2D(line)) == std::vector<float>{10});
  }
  SUBCASE("wholly inside and wholly outside") {
    const std::vector<Point2D> inside = {{20, 0}, {30, 5}, {40, -5}};
    const auto in = clipper.ClipPolylineInternal(box, PolylineSpan2D(inside), nullptr);
    REQUIRE(in.polylines.size() == 1);
    CHECK(in.polylines[0].points() == inside);
    CHECK(in.indices[0] == std::vector<int>{0, 1, 2});
    const std::vector<Point2D> outside = {{100, 100}, {200, 200}};
    CHECK(clipper.ClipPolylineInternal(box, PolylineSpan2D(outside), nullptr).polylines.empty());
  }
  SUBCASE("leaving and re-entering gives two pieces") {
    const std::vector<Point2D> line = {{20, 0}, {20, 30}, {40, 30}, {40, 0}};
    const auto result = clipper.ClipPolylineInternal(box, PolylineSpan2D(line), nullptr);
    REQUIRE(result.polylines.size() == 2);
    CHECK(result.polylines[0].points() == std::vector<Point2D>{{20, 0}, {20, 10}});
    CHECK(result.indices[0] == std::vector<int>{0, 0});
    CHECK(result.polylines[1].points() == std::vector<Point2D>{{40, 10}, {40, 0}});
    // The re-entry point carries the index of the vertex before it.
    CHECK(result.indices[1] == std::vector<int>{2, 3});
    // Vertices 0 to 2 give 30 + 20, then 20 more from (40, 30) down to the re-entry at (40, 10).
    CHECK(result.LengthOffsetsAlongPolyline(PolylineSpan2D(line)) ==
          std::vector<float>{0, 30 + 20 + 20});
  }
  SUBCASE("recorded indices come from the caller") {
    const std::vector<Point2D> line = {{0, 0}, {30, 0}, {100, 0}};
    const std::vector<int> indices = {7, 8, 9};
    const auto result = clipper.ClipPolylineInternal(box, PolylineSpan2D(line), &indices);
    REQUIRE(result.indices.size() == 1);
    // Entry (10, 0) records 7, vertex (30, 0) records 8 and exit (50, 0) records 8; the point at x
    // 100 is outside.
    CHECK(result.indices[0] == std::vector<int>{7, 8, 8});
  }
  SUBCASE("points on an edge are inside, and repeated crossings are dropped") {
    const std::vector<Point2D> along = {{0, 10}, {60, 10}};
    const auto result = clipper.ClipPolylineInternal(box, PolylineSpan2D(along), nullptr);
    REQUIRE(result.polylines.size() == 1);
    // The line runs along the top edge y = 10, so it is kept and cut only at x 10 and 50.
    CHECK(result.polylines[0].points() == std::vector<Point2D>{{10, 10}, {50, 10}});
    const std::vector<Point2D> touching = {{0, 0}, {10, 0}, {20, 0}};
    const auto touched = clipper.ClipPolylineInternal(box, PolylineSpan2D(touching), nullptr);
    REQUIRE(touched.polylines.size() == 1);
    // (10, 0) lies on the left edge, so its entry crossing is the point itself and appears once;
    // (0, 0) is outside.
    CHECK(touched.polylines[0].points() == std::vector<Point2D>{{10, 0}, {20, 0}});
  }
}

TEST_CASE("clipping to a camera footprint") {
  // Near corners then far corners: a trapezoid widening northward.
  const Frustum2D footprint({-100, 0}, {100, 0}, {-300, 400}, {300, 400});
  const std::vector<Point2D> road = {{-500, 200}, {0, 200}, {0, 600}, {200, 600}, {200, 100}};
  const Clipper2D clipper;
  const auto result = clipper.ClipPolylineInternal(footprint, PolylineSpan2D(road), nullptr);
  REQUIRE(result.polylines.size() == 2);
  // The road enters on the left side at y 200 (x -200) and leaves through the top at (0, 400), a
  // crossing on the segment from vertex 1.
  CHECK(result.polylines[0].points() == std::vector<Point2D>{{-200, 200}, {0, 200}, {0, 400}});
  CHECK(result.indices[0] == std::vector<int>{0, 1, 1});
  // From (200, 600) down to (200, 100) the road re-enters at the top and leaves through the right
  // side where 100 + y / 2 = 200, at y 200; both crossings are on the segment from vertex 3.
  CHECK(result.polylines[1].points() == std::vector<Point2D>{{200, 400}, {200, 200}});
  CHECK(result.indices[1] == std::vector<int>{3, 3});
  for (const auto& piece : result.polylines) {
    for (const Point2D& p : piece.points()) {
      CAPTURE(p);
      // Every output point lies in the footprint or on its top or right boundary.
      CHECK((footprint.ContainsPoint(p) || p.y == 400 || p.x == 100 + p.y / 2));
    }
  }
  // 300 from (-500, 200) to (-200, 200); then 500 + 400 + 200 along vertices 0 to 3, plus 200 down
  // to (200, 400).
  CHECK(result.LengthOffsetsAlongPolyline(PolylineSpan2D(road)) == std::vector<float>{300, 1300});
}

TEST_CASE("clipping separate segments") {
  const Rectangle2D box(0, 0, 10, 10);
  const std::vector<Point2D> points = {{-5, 5}, {5, 5}, {5, -5}, {5, 15}, {1, 1}};
  const Clipper2D clipper;
  const auto result = clipper.ClipLineSegmentsForPolyline(box, PolylineSpan2D(points));
  REQUIRE(result.polylines.size() == 2);
  // The unpaired point (1, 1) makes no segment.
  CHECK(result.polylines[0].points() == std::vector<Point2D>{{0, 5}, {5, 5}});
  CHECK(result.indices[0] == std::vector<int>{0, 1});
  CHECK(result.polylines[1].points() == std::vector<Point2D>{{5, 0}, {5, 10}});
  // (5, 0) and (5, 10) both cross the segment that starts at point 2.
  CHECK(result.indices[1] == std::vector<int>{2, 2});
  // The clipper is reusable after each clip.
  const auto again = clipper.ClipLineSegmentsForPolyline(box, PolylineSpan2D(points));
  CHECK(again.polylines.size() == 2);
}
