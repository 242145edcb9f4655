#include "mapview/camera_update.h"

#include <doctest/doctest.h>

#include <cmath>
#include <memory>

#include "mapview/map_layer.h"
#include "mapview/map_view_test_fixture.h"

namespace {

using Coordinate = platform::LocationCoordinate2D;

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
    CHECK(result->zoom() == k.zoom);
    CHECK(result->bearing() == k.bearing);
    CHECK(result->viewingAngle() == k.viewingAngle);
  }

  SUBCASE("zoom is clamped to the global limits") {
    auto at21 = KRVCameraPosition::cameraWithLatitude(0, 0, 21);
    CHECK(KRVCameraUpdate::zoomIn()->applyToCamera(at21, *map)->zoom() == 21);
    auto at2 = KRVCameraPosition::cameraWithLatitude(0, 0, 2);
    CHECK(KRVCameraUpdate::zoomOut()->applyToCamera(at2, *map)->zoom() == 2);
  }
  SUBCASE("relative updates need a camera to work from") {
    CHECK_FALSE(KRVCameraUpdate::zoomIn()->applyToCamera(nullptr, *map));
    CHECK(KRVCameraUpdate::setCamera(other)->applyToCamera(nullptr, *map) == other);
  }
}

TEST_CASE_FIXTURE(PublicMapViewFixture, "Camera updates that ask the map") {
  Show();
  map->setCamera(KRVCameraPosition::cameraWithLatitude(0, 0, 6));
  const auto c = map->camera();
  const platform::Point centre{160, 240};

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
  SUBCASE("zooming at the target's point is a plain zoom") {
    auto result = KRVCameraUpdate::zoomBy(2, centre)->applyToCamera(c, *map);
    REQUIRE(result);
    CHECK(result->zoom() == 8);
    CHECK(result->target().latitude == doctest::Approx(0).epsilon(1e-4));
    CHECK(std::abs(result->target().longitude) < 1e-4);
  }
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

}  // namespace
