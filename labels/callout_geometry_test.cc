/*
 * Checks the callout geometry helpers with table-driven and subcase tests. The helpers covered are
 * the share of one rectangle that another covers, evenly spaced points along a polyline, a
 * middle-out order of candidate indices, candidate points on the on-screen piece of a route, and
 * the ground frustum of a screen rectangle. The last two tests build a camera with
 * callout_test::MakeCamera. They map ground points back through ScreenPointFromGroundPoint so
 * results can be checked in screen points, with one or two points of slack for rounding.
 */
#include "labels/callout_geometry.h"

#include <doctest/doctest.h>

#include <cmath>
#include <vector>

#include "labels/callout_test_support.h"
#include "model/vector2f.h"

namespace {

using krvcore::model::Point2D;
using krvcore::model::Polyline2D;
using krvcore::model::Rectangle2D;
using namespace krvcore::vector;

// Rectangles are (min x, min y, max x, max y). The "empty first rectangle" case only gives 0 under
// that reading, and the ratio is the intersection area over the first rectangle's area. In the
// "right half" case that is 5 x 10 = 50 over 100, or 0.5. The last case has areas of 10^10, beyond
// a 32-bit integer, and must still come out 0.5.
TEST_CASE("The overlap ratio is the part of the first rectangle the second covers") {
  struct Case {
    const char* name;
    Rectangle2D a, b;
    float ratio;
  };
  const Case cases[] = {
      {"right half", {0, 0, 10, 10}, {5, 0, 10, 10}, 0.5f},
      {"covering", {0, 0, 10, 10}, {-5, -5, 20, 20}, 1.0f},
      {"disjoint", {0, 0, 10, 10}, {20, 20, 30, 30}, 0.0f},
      {"touching edge", {0, 0, 10, 10}, {10, 0, 20, 10}, 0.0f},
      {"empty first rectangle", {5, 5, 5, 5}, {0, 0, 10, 10}, 0.0f},
      {"products past 32 bits", {0, 0, 100000, 100000}, {0, 50000, 100000, 100000}, 0.5f},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    const float ratio = OverlapRatioForRectangles(c.a, c.b);
    // The empty first rectangle has zero area, so a plain division would give NaN; the result must
    // stay finite and be 0.
    CHECK(std::isfinite(ratio));
    CHECK(ratio == doctest::Approx(c.ratio));
  }
}

// The points start at the first vertex and step by length / n, so the last vertex is not among
// them. A route 100 long with n = 4 gives 0, 25, 50 and 75.
TEST_CASE("Points along a polyline start at its first vertex and lie a n-th of it apart") {
  const std::vector<Point2D> expected = {{0, 0}, {25, 0}, {50, 0}, {75, 0}};
  SUBCASE("straight span") {
    CHECK(InterpolatedPointsInsidePolyline(Polyline2D({{0, 0}, {100, 0}}), 4) == expected);
  }
  // Repeated vertices form segments of zero length; the result must match the plain span exactly.
  SUBCASE("repeated vertices are stepped over, never divided by") {
    const Polyline2D line({{0, 0}, {0, 0}, {50, 0}, {50, 0}, {50, 0}, {100, 0}});
    CHECK(InterpolatedPointsInsidePolyline(line, 4) == expected);
  }
  // The route is 60 + 40 = 100 long. Steps 0, 25 and 50 fall on the first segment, and 75 lies 15
  // past the corner at (60, 0), giving (60, 15).
  SUBCASE("around a corner") {
    const Polyline2D line({{0, 0}, {60, 0}, {60, 40}});
    CHECK(InterpolatedPointsInsidePolyline(line, 4) ==
          std::vector<Point2D>{{0, 0}, {25, 0}, {50, 0}, {60, 15}});
  }
  // With one vertex, or a route of zero length, a single point comes back, the vertex itself,
  // whatever n is.
  SUBCASE("a single vertex, or a span of no length") {
    CHECK(InterpolatedPointsInsidePolyline(Polyline2D({{7, 7}}), 4) ==
          std::vector<Point2D>{{7, 7}});
    CHECK(InterpolatedPointsInsidePolyline(Polyline2D({{7, 7}, {7, 7}}), 4) ==
          std::vector<Point2D>{{7, 7}});
  }
}

// The order starts at count / 2 and then alternates one below and one above. With 10 candidates
// that is 5, 4, 6, and so on; index 0 is left alone at the end because an even count has one more
// index below the middle than above it.
TEST_CASE("Candidates are visited from the middle outwards") {
  CHECK(MiddleOutOrder(10) == std::vector<size_t>{5, 4, 6, 3, 7, 2, 8, 1, 9, 0});
  CHECK(MiddleOutOrder(3) == std::vector<size_t>{1, 0, 2});
  CHECK(MiddleOutOrder(1) == std::vector<size_t>{0});
  CHECK(MiddleOutOrder(0).empty());
}

TEST_CASE("Candidate points lie on the visible piece of a route, nearest its middle first") {
  const auto camera = callout_test::MakeCamera({1 << 20, 1 << 20}, 15);
  bool valid = false;
  // The validity flag the camera writes is not checked; both route ends are taken as they come
  // back.
  const auto ground = [&](float x, float y) {
    return camera->GetGroundPlaneCoordinatesPx(krvcore::math::Vector2f{x, y}, &valid);
  };
  // Across the screen at mid-height, from far off its left edge to far off its right.
  const std::vector<Polyline2D> routes = {
      Polyline2D(std::vector<Point2D>{ground(-400, 150), ground(800, 150)})};
  // There is one value per route. The subcase shows it acts as the route's starting distance,
  // since its minimum adds 1000 to a distance measured along the route.
  const std::vector<float> values = {1000.0f};
  const std::vector<Point2D> points = InterpolatedPointsInsideViewport(
      routes.begin(), routes.end(), values.begin(), values.end(), 0.0f, camera);
  // Ten candidates come back, one per tenth of the visible piece. The screen runs from x 0 to 400,
  // so they sit near screen x 0, 40, ..., 360.
  REQUIRE(points.size() == 10);
  std::vector<int> xs;
  for (const Point2D& p : points) {
    const Point2D s = ScreenPointFromGroundPoint(p, camera);
    // One point of slack on each side allows for rounding in the ground-to-screen round trip.
    CHECK(s.x >= -1);
    CHECK(s.x <= 401);
    CHECK(std::abs(s.y - 150) <= 1);
    xs.push_back(s.x);
  }
  // The first candidate is the middle of the visible piece; the next ones step outwards.
  CHECK(std::abs(xs[0] - 200) <= 2);
  // The middle-out order visits index 5 (x 200) first, then 4 (x 160), then 6 (x 240).
  CHECK(xs[1] < xs[0]);
  CHECK(xs[2] > xs[0]);

  SUBCASE("a minimum along the route leaves out the candidates before it") {
    // The route covers 1200 screen points starting 400 points left of the screen. The visible
    // piece therefore starts a third of the way along and is a third of the length long.
    const float start = routes[0].Length() / 3;  // where the screen's left edge cuts the route
    const float piece = routes[0].Length() / 3;
    const std::vector<Point2D> later =
        InterpolatedPointsInsideViewport(routes.begin(), routes.end(), values.begin(), values.end(),
                                         1000.0f + start + piece * 0.45f, camera);
    CHECK(later.size() == 5);
    // The bound of 195 leaves slack below the first kept candidate at x 200.
    for (const Point2D& p : later) CHECK(ScreenPointFromGroundPoint(p, camera).x >= 195);
  }
}

TEST_CASE("A screen rectangle's ground frustum maps back onto the rectangle") {
  const auto camera = callout_test::MakeCamera({1 << 20, 1 << 20}, 15, 40);
  const Rectangle2D screen(100, 120, 300, 250);
  const auto frustum = GroundFrustum2DForScreenRect(screen, camera);
  // Corners (min x, max y), (max x, max y), (max x, min y), (min x, min y) around the loop.
  const std::vector<Point2D> corners = {{100, 250}, {300, 250}, {300, 120}, {100, 120}};
  for (int i = 0; i < 4; ++i) {
    const Point2D s = ScreenPointFromGroundPoint(frustum.VertexAtIndex(i), camera);
    CHECK(std::abs(s.x - corners[i].x) <= 1);
    CHECK(std::abs(s.y - corners[i].y) <= 1);
  }
  // The bounding box of the unwrapped full frustum must equal that of its 2D form.
  CHECK(GroundFrustumForScreenRect(screen, camera).UnwrappedBoundingBox() == frustum.BoundingBox());
}

}  // namespace
