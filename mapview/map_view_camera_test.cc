// Camera values that are not finite, handed to a live map view through its public calls: none
// of them reaches the camera the map reports or the frame it draws.

#include <doctest/doctest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "mapview/camera_update.h"
#include "mapview/map_view_test_fixture.h"
#include "platform/gl/gl_layer.h"

namespace {

// Both double and float kinds, since the zoom is a float and the other camera values are doubles.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();

// True only when all five camera values are finite; it is applied to the map's camera and to the
// delegate's last report.
bool Finite(const KRVCameraPosition& camera) {
  return std::isfinite(camera.target().latitude) && std::isfinite(camera.target().longitude) &&
         std::isfinite(camera.zoom()) && std::isfinite(camera.bearing()) &&
         std::isfinite(camera.viewingAngle());
}

TEST_CASE_FIXTURE(PublicMapViewFixture, "Camera values that are not finite never reach the map") {
  Show();
  map->setCamera(KRVCameraPosition::cameraWithLatitude(10, 20, 6, 30, 20));
  Settle();
  REQUIRE(map->camera());
  auto frame = map->mapView()->drawable()->lastPresentedFrame();
  REQUIRE(frame);
  // The centre pixel of the first settled frame; each later frame must match it, which shows the
  // map still draws after every call.
  const uint32_t background = frame->rgbaAt(frame->width() / 2, frame->height() / 2);

  // Each call, and the latitude the map shows after it (the calls start from 10°N); an infinite
  // latitude is clamped by the camera itself, towards its pole.
  struct Call {
    const char* name;
    std::function<void(KRVMapView&)> call;
    // Defaults to the starting 10°N. setCamera replaces a bad target as a whole, so a NaN latitude
    // keeps 10, while a bad zoom or angle keeps that call's own finite target, such as 11.
    double latitude = 10;
  };
  // Marks the entries whose latitude is checked as above 85 instead of compared exactly.
  constexpr double kClamped = 90;
  auto at = [](double lat, double lng, float zoom, double bearing, double tilt) {
    return KRVCameraPosition::cameraWithLatitude(lat, lng, zoom, bearing, tilt);
  };
  const Call calls[] = {
      {"setCamera NaN latitude", [&](KRVMapView& m) { m.setCamera(at(kNaN, 20, 7, 30, 20)); }},
      {"setCamera NaN longitude", [&](KRVMapView& m) { m.setCamera(at(10, kNaN, 7, 30, 20)); }},
      {"setCamera infinite latitude", [&](KRVMapView& m) { m.setCamera(at(kInf, 20, 7, 0, 0)); },
       kClamped},
      {"setCamera NaN zoom", [&](KRVMapView& m) { m.setCamera(at(11, 21, kNaNf, 30, 20)); }, 11},
      {"setCamera NaN bearing", [&](KRVMapView& m) { m.setCamera(at(12, 22, 7, kNaN, 20)); }, 12},
      {"setCamera infinite tilt", [&](KRVMapView& m) { m.setCamera(at(13, 23, 7, 30, -kInf)); }, 13},
      {"setCamera all NaN", [&](KRVMapView& m) { m.setCamera(at(kNaN, kNaN, kNaNf, kNaN, kNaN)); }},
      {"animateToCameraPosition NaN",
       [&](KRVMapView& m) { m.animateToCameraPosition(at(kNaN, 24, kInff, kNaN, 10)); }},
      {"animateToLocation NaN", [](KRVMapView& m) { m.animateToLocation({kNaN, kNaN}); }},
      {"animateToZoom NaN", [](KRVMapView& m) { m.animateToZoom(kNaNf); }},
      {"animateToZoom infinite", [](KRVMapView& m) { m.animateToZoom(kInff); }},
      {"animateToBearing NaN", [](KRVMapView& m) { m.animateToBearing(kNaN); }},
      {"animateToBearing infinite", [](KRVMapView& m) { m.animateToBearing(kInf); }},
      {"animateToViewingAngle NaN", [](KRVMapView& m) { m.animateToViewingAngle(kNaN); }},
      {"animateToViewingAngle infinite", [](KRVMapView& m) { m.animateToViewingAngle(-kInf); }},
      {"setMinZoom NaN both", [](KRVMapView& m) { m.setMinZoom(kNaNf, kNaNf); }},
      {"setMinZoom NaN minimum", [](KRVMapView& m) { m.setMinZoom(kNaNf, 15); }},
      {"setMinZoom infinite maximum", [](KRVMapView& m) { m.setMinZoom(3, kInff); }},
      {"moveCamera NaN", [&](KRVMapView& m) {
         // This goes through the update's applyToCamera and then setCamera's filtering.
         m.moveCamera(*KRVCameraUpdate::setCamera(at(kNaN, kNaN, kNaNf, kNaN, kNaN)));
       }},
      {"animateWithCameraUpdate NaN zoom", [](KRVMapView& m) {
         m.animateWithCameraUpdate(*KRVCameraUpdate::zoomTo(kNaNf));
       }},
  };
  for (const Call& c : calls) {
    const std::string name = c.name;
    // Names the entry in any failure report, since one loop runs them all.
    CAPTURE(name);
    c.call(*map);
    // Settling lets the frame's reports reach camera() and the delegate before the checks.
    Settle();
    REQUIRE(map->camera());
    CHECK(Finite(*map->camera()));
    // The delegate may have no report yet, and that case is skipped.
    if (delegate->last) CHECK(Finite(*delegate->last));
    CHECK(std::isfinite(map->minZoom()));
    CHECK(std::isfinite(map->maxZoom()));
    CHECK(map->minZoom() <= map->maxZoom());
    KRVVectorMapView& view = *map->mapView();
    // The inner view is checked as well, because the layer is written apart from camera_.
    CHECK(std::isfinite(view.cameraLatitude()));
    CHECK(std::isfinite(view.cameraLongitude()));
    CHECK(std::isfinite(view.cameraZoomLevel()));
    CHECK(std::isfinite(view.cameraBearing()));
    CHECK(std::isfinite(view.cameraViewingAngle()));
    // Entries marked kClamped are checked as above 85; every other entry must match its expected
    // latitude within the given epsilon.
    if (c.latitude == kClamped) {
      CHECK(map->camera()->target().latitude > 85);
    } else {
      CHECK(map->camera()->target().latitude == doctest::Approx(c.latitude).epsilon(1e-6));
    }

    // The map draws on: a camera change draws a new frame of the same empty map.
    map->setCamera(KRVCameraPosition::cameraWithLatitude(10, 20, 6, 30, 20));
    Settle();
    auto drawn = map->mapView()->drawable()->lastPresentedFrame();
    REQUIRE(drawn);
    CHECK(drawn->rgbaAt(drawn->width() / 2, drawn->height() / 2) == background);
    CHECK(map->camera()->target().latitude == doctest::Approx(10).epsilon(1e-6));
  }
  // The zoom limits kept what the finite halves of the calls said.
  CHECK(map->minZoom() == 3);
  CHECK(map->maxZoom() == 15);
}

}  // namespace
