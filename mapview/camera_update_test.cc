/*
 * Exercises the camera update factories against a shown map view. Updates that need only the
 * camera are checked against a fixed starting camera; scrolling, zooming at a point and fitting
 * bounds are checked through the map's projections; and the scroll and point-zoom edge cases (sky,
 * non-finite distances, the antimeridian, many world widths) are checked against either the
 * starting camera or a Mercator reference. UntiltedScroll gives that reference, and Near compares
 * two targets across the antimeridian.
 */
#include "mapview/camera_update.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>

#include "mapview/map_layer.h"
#include "mapview/map_view_test_fixture.h"

namespace {

using Coordinate = platform::LocationCoordinate2D;

// Each row applies its update to the same camera `c`. The expected bearing 30 and viewing angle 20
// carry over from `c` for every update except setCamera.
TEST_CASE_FIXTURE(PublicMapViewFixture, "Camera updates evaluate against the camera they get") {
  Show();
  const auto c = std::make_shared<KRVCameraPosition>(Coordinate{10, 20}, 8.5f, 30, 20);
  struct Case {
    const char* name;
    std::shared_ptr<KRVCameraUpdate> update;
    Coordinate target;
    float zoom;
    double bearing, viewingAngle;
  };
  // `other` serves both as the setCamera row and in the null-camera subcase, where the very same
  // shared pointer must come back.
  const auto other = std::make_shared<KRVCameraPosition>(Coordinate{-5, 7}, 3.0f, 90, 10);
  const Case cases[] = {
      {"zoomIn", KRVCameraUpdate::zoomIn(), {10, 20}, 9.5f, 30, 20},
      {"zoomOut", KRVCameraUpdate::zoomOut(), {10, 20}, 7.5f, 30, 20},
      {"zoomTo", KRVCameraUpdate::zoomTo(12), {10, 20}, 12, 30, 20},
      {"zoomBy", KRVCameraUpdate::zoomBy(-0.25f), {10, 20}, 8.25f, 30, 20},
      {"setTarget", KRVCameraUpdate::setTarget({1, 2}), {1, 2}, 8.5f, 30, 20},
      {"setTarget zoom", KRVCameraUpdate::setTarget({1, 2}, 5), {1, 2}, 5, 30, 20},
      {"setCamera", KRVCameraUpdate::setCamera(other), {-5, 7}, 3, 90, 10},
  };
  for (const Case& k : cases) {
    CAPTURE(k.name);
    auto result = k.update->applyToCamera(c, *map);
    REQUIRE(result);
    CHECK(result->target().latitude == doctest::Approx(k.target.latitude));
    CHECK(result->target().longitude == doctest::Approx(k.target.longitude));
    // Exact float equality holds because 8.5 ± 1, 8.5 − 0.25 and the literal zooms are all exactly
    // representable.
    CHECK(result->zoom() == k.zoom);
    CHECK(result->bearing() == k.bearing);
    CHECK(result->viewingAngle() == k.viewingAngle);
  }

  // A zoom of 21 stays 21 after zoomIn, and 2 stays 2 after zoomOut, because every result passes
  // through KRVCameraPosition's clamping.
  SUBCASE("zoom is clamped to the global limits") {
    auto at21 = KRVCameraPosition::cameraWithLatitude(0, 0, 21);
    CHECK(KRVCameraUpdate::zoomIn()->applyToCamera(at21, *map)->zoom() == 21);
    auto at2 = KRVCameraPosition::cameraWithLatitude(0, 0, 2);
    CHECK(KRVCameraUpdate::zoomOut()->applyToCamera(at2, *map)->zoom() == 2);
  }
  // Relative updates answer null without a camera. setCamera ignores the camera it gets, so it
  // still answers `other`.
  SUBCASE("relative updates need a camera to work from") {
    CHECK_FALSE(KRVCameraUpdate::zoomIn()->applyToCamera(nullptr, *map));
    CHECK(KRVCameraUpdate::setCamera(other)->applyToCamera(nullptr, *map) == other);
  }
}

// The camera starts at (0, 0), zoom 6, and `centre` is the point where that target shows.
TEST_CASE_FIXTURE(PublicMapViewFixture, "Camera updates that ask the map") {
  Show();
  map->setCamera(KRVCameraPosition::cameraWithLatitude(0, 0, 6));
  const auto c = map->camera();
  const platform::Point centre{160, 240};

  // The map's camera is unchanged by applyToCamera, so map->projection() here is still the
  // starting projection, and the new target must show 100 points right of and 50 points above the
  // centre.
  SUBCASE("scrolling moves the target by points on the map's projection") {
    auto result = KRVCameraUpdate::scrollByX(100, -50)->applyToCamera(c, *map);
    REQUIRE(result);
    const KRVProjection projection = map->projection();
    const platform::Point moved = projection.pointForCoordinate(result->target());
    CHECK(moved.x == doctest::Approx(centre.x + 100).epsilon(0.01));
    CHECK(moved.y == doctest::Approx(centre.y - 50).epsilon(0.01));
    CHECK(result->zoom() == 6);
    CHECK(events->Count("pg") >= 1);
  }
  // At the target's own point, the ground `a` and the re-projected `b` coincide, so the reflection
  // leaves the target at (0, 0).
  SUBCASE("zooming at the target's point is a plain zoom") {
    auto result = KRVCameraUpdate::zoomBy(2, centre)->applyToCamera(c, *map);
    REQUIRE(result);
    CHECK(result->zoom() == 8);
    CHECK(result->target().latitude == doctest::Approx(0).epsilon(1e-4));
    CHECK(std::abs(result->target().longitude) < 1e-4);
  }
  // `under` is read before the update. The y tolerance is looser because the reflection about `a`
  // keeps the point in place only to first order.
  SUBCASE("zooming at another point keeps the ground under it") {
    const platform::Point p{260, 140};
    const Coordinate under = map->projection().coordinateForPoint(p);
    auto result = KRVCameraUpdate::zoomBy(1, p)->applyToCamera(c, *map);
    REQUIRE(result);
    auto projection = map->projectionForCamera(result);
    REQUIRE(projection);
    const platform::Point after = projection->pointForCoordinate(under);
    CHECK(after.x == doctest::Approx(p.x).epsilon(0.01));
    CHECK(after.y == doctest::Approx(p.y).epsilon(0.02));
  }
  // A default-constructed bounds makes cameraForBounds answer none, so the update returns the very
  // pointer `c` it was given.
  SUBCASE("fitting bounds asks the map; invalid bounds leave the camera") {
    auto bounds = std::make_shared<KRVCoordinateBounds>(Coordinate{-10, -10}, Coordinate{10, 10});
    auto fitted = KRVCameraUpdate::fitBounds(bounds)->applyToCamera(c, *map);
    auto expected = map->cameraForBounds(*bounds, {32, 32, 32, 32});
    REQUIRE(fitted);
    REQUIRE(expected);
    CHECK(fitted->isEqual(*expected));
    auto invalid = std::make_shared<KRVCoordinateBounds>();
    CHECK(KRVCameraUpdate::fitBounds(invalid)->applyToCamera(c, *map) == c);
  }
  // Each moveCamera applies the update to the camera of that moment: 6 → 7 → 8, and the animation
  // then targets 9.
  SUBCASE("one update applied twice to the map zooms twice") {
    auto zoomIn = KRVCameraUpdate::zoomIn();
    map->moveCamera(*zoomIn);
    map->moveCamera(*zoomIn);
    CHECK(map->camera()->zoom() == 8);
    {
      platform::TransactionScope scope;
      platform::Transaction::setAnimationDuration(0.3);
      map->animateWithCameraUpdate(*zoomIn);
    }
    // The animate event counts twice, as the servers have always received it.
    CHECK(events->Count("ca") == 2);
    CHECK(map->mapLayer().cameraZoomLevel() == doctest::Approx(9));
  }
}

// Where an untilted, unturned camera at zoom z lands after a scroll of (dx, dy) points, worked
// out on the Mercator plane: 256 * 2^z points around the world, longitude wrapped into
// [-180, 180).
Coordinate UntiltedScroll(Coordinate from, float zoom, double dx, double dy) {
  // The world is 256·2^z points around 2π radians. At zoom 2 that is 1024 / 2π ≈ 163 points per
  // radian.
  const double pointsPerRadian = 256 * std::exp2(zoom) / (2 * std::numbers::pi);
  const double phi = from.latitude * std::numbers::pi / 180;
  // Mercator y is ln tan(π/4 + φ/2). Screen y grows downward, so a positive dy lowers the Mercator
  // y.
  const double y = std::log(std::tan(std::numbers::pi / 4 + phi / 2)) - dy / pointsPerRadian;
  // Inverse Mercator: 2·atan(e^y) − π/2, converted back to degrees.
  const double latitude =
      (2 * std::atan(std::exp(y)) - std::numbers::pi / 2) * 180 / std::numbers::pi;
  const double longitude = from.longitude + dx / pointsPerRadian * 180 / std::numbers::pi;
  // The inner fmod can come out negative, so 360 is added and fmod taken again. For example, from
  // 175° at zoom 5 with dx 200: 175 + 8.79 = 183.79, which gives 3.79 − 180 = −176.21.
  return {latitude, std::fmod(std::fmod(longitude + 180, 360) + 360, 360) - 180};
}

// Within a ten-thousandth of a degree, the same place on either side of the antimeridian.
bool Near(Coordinate a, Coordinate b) {
  // std::remainder brings the difference into [−180, 180], so 179.99999 and −180 count as near.
  const double dLongitude = std::remainder(a.longitude - b.longitude, 360);
  return std::abs(a.latitude - b.latitude) < 1e-4 && std::abs(dLongitude) < 1e-4;
}

TEST_CASE_FIXTURE(PublicMapViewFixture, "A scroll lands on the ground or leaves the camera") {
  Show();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // kStays: the moved point shows sky or is no point at all, and the camera stays where it is.
  // kUnderPoint: the new target shows at the moved point (checked on the starting projection).
  // kAt: an untilted scroll, checked against the Mercator plane.
  enum Expect { kStays, kUnderPoint, kAt };
  struct Case {
    const char* name;
    Coordinate from;
    float zoom;
    double bearing, viewingAngle;
    double dx, dy;
    Expect expect;
  };
  // kStays rows push the moved point past a tilted horizon or use infinite or NaN distances.
  // kUnderPoint rows stay on visible ground, and kAt rows are untilted.
  const Case cases[] = {
      {"tilted, far past the horizon", {40, -74}, 17, 0, 60, 0, -100000, kStays},
      {"tilted, past the horizon on a slant", {40, -74}, 17, 0, 60, 100000, -100000, kStays},
      {"tilted south near the south pole", {-80, 10}, 17, 180, 60, 0, -100000, kStays},
      {"tilted east over the antimeridian", {10, 179.9}, 17, 90, 60, 0, -5000, kStays},
      {"tilted, infinitely far", {40, -74}, 17, 0, 60, -kInf, 0, kStays},
      {"untilted, infinite and NaN", {47, 5}, 5, 0, 0, kInf, kNaN, kStays},
      {"untilted, NaN", {47, 5}, 5, 0, 0, kNaN, 0, kStays},
      {"untilted, infinitely far south", {47, 5}, 5, 0, 0, 0, kInf, kStays},
      {"tilted, short of the horizon", {40, -74}, 17, 0, 60, 0, -400, kUnderPoint},
      {"tilted, toward the viewer", {40, -74}, 17, 0, 60, 30, 200, kUnderPoint},
      {"tilted north near the north pole", {84, 10}, 12, 0, 30, -50, -300, kUnderPoint},
      {"tilted east up to the antimeridian", {10, 179.99}, 17, 90, 60, 0, -300, kUnderPoint},
      {"untilted east over the antimeridian", {0, 175}, 5, 0, 0, 200, 0, kAt},
      {"untilted west over the antimeridian", {-30, -179}, 5, 0, 0, -100, 40, kAt},
      {"untilted toward the north pole", {84, 0}, 5, 0, 0, 0, -200, kAt},
      {"untilted toward the south pole", {-84, 0}, 5, 0, 0, 0, 200, kAt},
      {"untilted past the top of the world", {80, 0}, 5, 0, 0, 0, -2000, kAt},
      {"untilted once and a quarter around the world", {0, 0}, 2, 0, 0, 1280, 0, kAt},
  };
  for (const Case& k : cases) {
    const std::string name = k.name;
    INFO(name);
    // `start` may be clamped on construction, so kStays compares against `start` itself rather
    // than against the row's values.
    const auto start =
        KRVCameraPosition::cameraWithTarget(k.from, k.zoom, k.bearing, k.viewingAngle);
    map->setCamera(start);
    const auto update = KRVCameraUpdate::scrollByX(k.dx, k.dy);
    // Captured before the update is applied, so kUnderPoint checks the new target on the
    // projection that the scroll was measured on.
    const KRVProjection before = map->projection();
    auto result = update->applyToCamera(map->camera(), *map);
    REQUIRE(result);
    const Coordinate target = result->target();
    CAPTURE(target.latitude);
    CAPTURE(target.longitude);
    CHECK(result->zoom() == k.zoom);
    CHECK(result->bearing() == k.bearing);
    CHECK(result->viewingAngle() == k.viewingAngle);
    switch (k.expect) {
      case kStays:
        CHECK(result->isEqual(*start));
        break;
      case kUnderPoint: {
        const platform::Point s = before.pointForCoordinate(k.from);
        const platform::Point moved = before.pointForCoordinate(target);
        // Half a point of slack in each axis.
        CHECK(std::abs(moved.x - (s.x + k.dx)) < 0.5);
        CHECK(std::abs(moved.y - (s.y + k.dy)) < 0.5);
        break;
      }
      case kAt:
        CHECK(Near(target, UntiltedScroll(k.from, k.zoom, k.dx, k.dy)));
        break;
    }

    // Moving and animating with the update take the same target.
    map->moveCamera(*update);
    CHECK(Near(map->camera()->target(), target));
    // Restoring `start` makes the animated update start from the same camera as the moved one.
    map->setCamera(start);
    {
      platform::TransactionScope scope;
      platform::Transaction::setAnimationDuration(0.3);
      map->animateWithCameraUpdate(*update);
    }
    CHECK(Near({map->mapLayer().cameraLatitude(), map->mapLayer().cameraLongitude()}, target));
    Settle();
  }
}

TEST_CASE_FIXTURE(PublicMapViewFixture,
                  "A scroll by any number of world widths lands on the wrapped longitude, both "
                  "ways, tilted or not") {
  Show();
  // 1024 points around the world at zoom 2.
  constexpr float kZoom = 2;
  // 256 · 2² = 1024 points, one full turn of longitude at zoom 2.
  constexpr double kWorld = 256 * 4;
  const Coordinate from = {20, 10};
  // Whole widths (2, 3, 7, 100, 1000) should land back on longitude 10, and fractional ones a
  // fraction of a turn away.
  const double widths[] = {0.25, 1.9, 2, 2.5, 3, 7, 100, 1000};
  for (const double viewingAngle : {0.0, 30.0}) {
    for (const double sign : {1.0, -1.0}) {
      for (const double w : widths) {
        const double dx = sign * w * kWorld;
        CAPTURE(viewingAngle);
        CAPTURE(dx);
        map->setCamera(KRVCameraPosition::cameraWithTarget(from, kZoom, 0, viewingAngle));
        // Guards against clamping of the 30° tilt, which would leave the tilted half of the test
        // silently untilted.
        REQUIRE(map->camera()->viewingAngle() == viewingAngle);
        auto result = KRVCameraUpdate::scrollByX(dx, 0)->applyToCamera(map->camera(), *map);
        REQUIRE(result);
        const Coordinate expected = UntiltedScroll(from, kZoom, dx, 0);
        CAPTURE(result->target().latitude);
        CAPTURE(result->target().longitude);
        CAPTURE(expected.longitude);
        // Screen positions are single-precision pixels and the tilted projection runs through
        // single-precision matrices: a scroll of w world widths lands within their relative
        // steps of w turns around the world.
        const double tolerance = 1e-4 + 360 * w * (viewingAngle == 0 ? 2.5e-7 : 2e-6);
        // With bearing 0, a purely horizontal scroll must leave the latitude at 20.
        CHECK(std::abs(result->target().latitude - from.latitude) < tolerance);
        CHECK(std::abs(std::remainder(result->target().longitude - expected.longitude, 360)) <
              tolerance);
      }
    }
  }
}

// Points far above a 60° tilt, far off to the side, or with a NaN coordinate show no ground, so
// zoomBy(1, p) must keep the target and only raise the zoom.
TEST_CASE_FIXTURE(PublicMapViewFixture, "A zoom at a point of sky zooms about the target") {
  Show();
  const auto start = KRVCameraPosition::cameraWithTarget({40, -74}, 17, 0, 60);
  map->setCamera(start);
  const platform::Point sky[] = {
      {160, -1000}, {-50000, -3000}, {160, std::numeric_limits<double>::quiet_NaN()}};
  for (const platform::Point& p : sky) {
    CAPTURE(p.x);
    CAPTURE(p.y);
    auto result = KRVCameraUpdate::zoomBy(1, p)->applyToCamera(map->camera(), *map);
    REQUIRE(result);
    CAPTURE(result->target().latitude);
    CAPTURE(result->target().longitude);
    // Target (40, −74) unchanged, zoom 17 + 1 = 18, attitude unchanged.
    CHECK(result->isEqual(*KRVCameraPosition::cameraWithTarget({40, -74}, 18, 0, 60)));
  }
}

}  // namespace
