/*
 * Tests the polygon and circle overlays: draw-style caching, geodesic densification of the closing
 * edge, copying and checking holes, copies, and the circle's vertices and proxy polygon. Tests on
 * OverlayMapFixture attach the overlay to a map. They read the handed-over calls with
 * handler->Take(), calling it first to drop the calls made so far, and count usage events with
 * events->Count.
 */
#include "overlays/polygon.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "overlays/circle.h"
#include "overlays/coords_to_points.h"
#include "overlays/geodesy_test_support.h"
#include "overlays/overlay_test_support.h"

namespace {

using krvcore::model::Point2D;
using overlay_testing::FromWorld;
using overlay_testing::Haversine;
constexpr platform::Color kRed{1, 0, 0, 1};

std::shared_ptr<KRVPath> PathOf(std::vector<KRVCoordinate> coords) {
  return KRVPath::pathWithVector(std::move(coords));
}

}  // namespace

TEST_CASE("A polygon's draw style") {
  KRVPolygon polygon;
  auto style = polygon.style();
  REQUIRE(style->fillColor());
  // 0.30000001192092896 is 0.3f widened to double, the default fill's alpha; a plain 0.3 would not
  // compare equal.
  CHECK(*style->fillColor() == platform::Color{0, 0, 1, 0.30000001192092896});
  CHECK(style->strokeStyle() == nullptr);
  CHECK(polygon.style() == style);  // kept until something it is made of changes

  // With the default width of 1 and a colour now set, style() adds a solid outline.
  polygon.setStrokeColor(kRed);
  style = polygon.style();
  REQUIRE(style->strokeStyle());
  CHECK(style->strokeStyle()->strokeWidth() == 1.0);
  CHECK(style->strokeStyle()->drawMode() == kKRVPolylineDrawModeSolid);
  // The same colour object while the colour stays, so rebuilt outlines still combine.
  polygon.setStrokeWidth(2);
  CHECK(polygon.style()->strokeStyle()->strokeColor() == style->strokeStyle()->strokeColor());

  // setGeodesic does not clear the cached style, so the same object comes back.
  polygon.setGeodesic(true);
  const auto kept = polygon.style();
  CHECK(polygon.style() == kept);
  // A width of 0 fails style()'s width-above-0 test, so the outline goes although a colour is
  // still set.
  polygon.setStrokeWidth(0);
  CHECK(polygon.style()->strokeStyle() == nullptr);
  polygon.setFillColor(std::nullopt);
  CHECK(polygon.style()->fillColor() == nullptr);
}

TEST_CASE("A geodesic polygon's closing edge is densified without repeating the first vertex") {
  const KRVCoordinate a{0, 0}, b{0, 20}, c{30, 20};
  auto polygon = KRVPolygon::polygonWithPath(PathOf({a, b, c}));
  // Without the geodesic flag the contour is just the three vertices, and the first one is not
  // repeated at the end.
  CHECK(polygon->outerContourPoints().size() == 3);
  polygon->setGeodesic(true);
  const auto points = polygon->outerContourPoints();
  REQUIRE(points.size() > 10);
  CHECK(points.front() == Point2D::MakeWithCoordinate(a));
  CHECK(points.back() != points.front());
  // The contour runs a .. b .. c, then the closing edge's own points after c.
  const auto cAt = std::find(points.begin(), points.end(), Point2D::MakeWithCoordinate(c));
  REQUIRE(cAt != points.end());
  // More than two points after c show that the closing edge was densified.
  REQUIRE(points.end() - cAt > 2);
  // Those lie on the great circle from c to a, each nearer a than the one before, the last one
  // short of a by less than the longest step of the densification (about 222 km).
  const double kRad = overlay_testing::kRadiansPerDegree;
  // Unit vector on the unit sphere for a latitude and longitude given in degrees.
  const auto unit = [&](KRVCoordinate p) {
    return std::array<double, 3>{std::cos(p.latitude * kRad) * std::cos(p.longitude * kRad),
                                 std::cos(p.latitude * kRad) * std::sin(p.longitude * kRad),
                                 std::sin(p.latitude * kRad)};
  };
  const auto u = unit(c), v = unit(a);
  // n = u × v is normal to the plane of the great circle through c and a. asin(w·n/|n|) is a
  // point's angle off that plane, which must be within 1e-8 radians.
  const std::array<double, 3> n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                   u[0] * v[1] - u[1] * v[0]};
  const double norm = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Distances to a must strictly shrink along the closing points, starting from the full distance
  // from c to a.
  double previous = Haversine(c, a);
  for (auto it = cAt + 1; it != points.end(); ++it) {
    const KRVCoordinate p = FromWorld(*it);
    const auto w = unit(p);
    CHECK(std::abs(std::asin((w[0] * n[0] + w[1] * n[1] + w[2] * n[2]) / norm)) <= 1e-8);
    const double toA = Haversine(p, a);
    CHECK(toA < previous);
    previous = toA;
  }
  // Above 1000 m, the last point is not a itself. Below 0.0349 radians of arc, just under two
  // degrees, it is within one longest step of a.
  CHECK(previous > 1000);
  CHECK(previous < 0.0349 * overlay_testing::kEarthRadius);
  // Rebuilt on every read: kept while its contours are looked at.
  const auto polygon2D = polygon->polygon2D();
  REQUIRE(polygon2D->contourList()->ContourCount() == 1);

  KRVPolygon empty;
  // A default polygon has no path: no outer points and no contours.
  CHECK(empty.outerContourPoints().empty());
  CHECK(empty.polygon2D()->contourList()->ContourCount() == 0);
}

TEST_CASE_FIXTURE(OverlayMapFixture, "Polygon holes") {
  auto polygon = KRVPolygon::polygonWithPath(PathOf({{0, 0}, {0, 10}, {10, 10}, {10, 0}}));
  polygon->setMap(map);
  // Drops the calls made by setMap, so that only the hand-over from setHoles is counted below.
  handler->Take();
  auto hole = KRVMutablePath::path();
  hole->addLatitude(2, 2);
  hole->addLatitude(2, 4);
  hole->addLatitude(4, 4);
  polygon->setHoles(KRVPolygon::Holes{hole});
  REQUIRE(polygon->holes()->size() == 1);
  // Copied: later changes to the mutable path do not reach the polygon.
  hole->addLatitude(5, 5);
  CHECK((*polygon->holes())[0]->count() == 3);
  CHECK(events->Count("sh") == 1);
  CHECK(handler->Take().size() == 1);
  // The outer contour plus the one hole.
  CHECK(polygon->polygon2D()->contourList()->ContourCount() == 2);

  std::optional<std::string> reason;
  try {
    // The null second member throws before anything is stored, so the earlier hole with its 3
    // vertices and the single event stay.
    polygon->setHoles(KRVPolygon::Holes{hole, nullptr});
  } catch (const platform::Exception& e) {
    CHECK(e.name() == platform::kInvalidArgumentException);
    reason = e.reason();
  }
  CHECK(reason == "A member of holes was not a KRVPath.");
  CHECK((*polygon->holes())[0]->count() == 3);
  CHECK(events->Count("sh") == 1);

  // nullopt stores no holes and counts no event.
  polygon->setHoles(std::nullopt);
  CHECK_FALSE(polygon->holes());
  CHECK(events->Count("sh") == 1);
  // Losing the geometry still hands over, with nothing to draw.
  handler->Take();
  polygon->setPath(nullptr);
  CHECK(handler->Take().size() == 1);
  CHECK(polygon->polygon2D()->contourList()->ContourCount() == 0);
}

TEST_CASE("Polygon copies keep the geodesic flag") {
  auto polygon = KRVPolygon::polygonWithPath(PathOf({{0, 0}, {0, 1}, {1, 1}}));
  polygon->setGeodesic(true);
  polygon->setStrokeColor(kRed);
  polygon->setStrokeWidth(3);
  polygon->setHoles(KRVPolygon::Holes{PathOf({{0.2, 0.5}, {0.4, 0.6}, {0.3, 0.7}})});
  auto copy = std::dynamic_pointer_cast<KRVPolygon>(polygon->copy());
  REQUIRE(copy);
  CHECK(copy->geodesic());
  CHECK(copy->strokeColor() == kRed);
  CHECK(copy->strokeWidth() == 3);
  // The fill colour object is shared by copy(), so the fills match.
  CHECK(copy->fillColor() == polygon->fillColor());
  CHECK(copy->holes()->size() == 1);
  // The same path and the same geodesic flag give identical contour points.
  CHECK(copy->outerContourPoints() == polygon->outerContourPoints());
}

TEST_CASE("Circle vertices lie at the radius") {
  struct Case {
    KRVCoordinate centre;
    double radius;
  };
  // Each vertex must lie within 0.1% of the radius from the centre by haversine distance. The
  // cases are a high latitude, the southern hemisphere and a centre next to longitude 180.
  for (Case c : {Case{{60, 10}, 1000}, Case{{-33.9, 151.2}, 25000}, Case{{0, 179.999}, 5000}}) {
    CAPTURE(c.radius);
    auto circle = KRVCircle::circleWithPosition(c.centre, c.radius);
    const auto& path = circle->polygon()->path();
    REQUIRE(path);
    for (const KRVCoordinate& v : path->coords()) {
      CHECK(std::abs(Haversine(c.centre, v) - c.radius) <= c.radius * 0.001);
    }
  }
  CHECK(KRVCircle::circleWithPosition({10, 10}, 5000000)->polygon()->path()->count() == 192);
}

TEST_CASE("A circle needs a position and a radius that is not negative") {
  KRVCircle circle;
  circle.setRadius(100);
  // With a radius but no position, the proxy polygon has no path; a negative radius clears it
  // again.
  CHECK(circle.polygon()->path() == nullptr);
  circle.setPosition({1, 2});
  CHECK(circle.polygon()->path() != nullptr);
  circle.setRadius(-1);
  CHECK(circle.polygon()->path() == nullptr);
  // The circle reports the base overlay type and default outline values; drawing goes through its
  // proxy polygon.
  CHECK(circle.type() == kKRVOverlayTypeBase);
  CHECK(circle.strokeColor() == platform::Color{0, 0, 0, 1});
  CHECK_FALSE(circle.fillColor());
  CHECK(circle.strokeWidth() == 1.0);
}

TEST_CASE_FIXTURE(OverlayMapFixture, "A circle is drawn through its proxy polygon") {
  auto circle = KRVCircle::circleWithPosition({10, 20}, 500);
  circle->setFillColor(kRed);
  CHECK(circle->polygon()->fillColor() == kRed);
  circle->setMap(map);
  // Attaching hands over the proxy polygon first, then a proxy call that links it to the circle.
  auto calls = handler->Take();
  REQUIRE(calls.size() == 2);
  CHECK(calls[0].what == "update");
  CHECK(calls[0].overlay == circle->polygon());
  CHECK(calls[1].what == "proxy");
  CHECK(calls[1].proxy == circle->polygon());
  CHECK(calls[1].overlay == circle);
  CHECK(circle->map() == map);
  CHECK(circle->polygon()->map() == map);

  circle->setRadius(700);
  circle->setZIndex(5);
  circle->setTappable(true);
  // Radius, z-index and tappable each hand over the proxy polygon, never the circle itself.
  calls = handler->Take();
  REQUIRE(calls.size() == 3);
  for (const auto& call : calls) CHECK(call.overlay == circle->polygon());
  CHECK(circle->polygon()->zIndex() == 5);
  CHECK(circle->isTappable());
  CHECK(circle->polygon()->isTappable());

  circle->setTitle("Zone");
  // A copy is not on a map, keeps the circle's properties and title, and gets its own proxy
  // polygon.
  auto copy = std::dynamic_pointer_cast<KRVCircle>(circle->copy());
  REQUIRE(copy);
  CHECK(copy->map() == nullptr);
  CHECK(copy->position().latitude == 10);
  CHECK(copy->radius() == 700);
  CHECK(copy->fillColor() == kRed);
  CHECK(copy->strokeColor() == circle->strokeColor());
  CHECK(copy->title() == "Zone");
  CHECK(copy->zIndex() == 5);
  CHECK(copy->isTappable());
  CHECK(copy->polygon() != circle->polygon());

  handler->Take();
  circle->setMap(nullptr);
  // Removing the circle gives one call, with a null map.
  calls = handler->Take();
  REQUIRE(calls.size() == 1);
  CHECK(calls[0].overlayMap == nullptr);
}
