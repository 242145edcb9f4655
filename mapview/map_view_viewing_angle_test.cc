// The viewing angle a public map view keeps, through every way of giving it a camera: the tilt
// limit belongs to the zoom of the camera asked for, not to the zoom the map stood at before.

#include <doctest/doctest.h>

#include <functional>
#include <memory>
#include <string>

#include "mapview/camera_update.h"
#include "mapview/map_view_test_fixture.h"
#include "mapview/zoom_limits.h"
#include "platform/animation/transaction.h"

namespace map_view_viewing_angle_cases {

using Way = std::function<void(PublicMapViewFixture&, const std::shared_ptr<KRVCameraPosition>&)>;

// An animated change of half a second, run to its end.
void Animated(PublicMapViewFixture& f, const std::function<void()>& change) {
  {
    platform::TransactionScope scope;
    platform::Transaction::setAnimationDuration(0.5);
    change();
  }
  f.Settle();
  REQUIRE(f.map->mapView()->activeCameraAnimationCount() == 0);
}

struct NamedWay {
  const char* name;
  Way apply;
};

const NamedWay kWays[] = {
    {"creation with the camera",
     [](PublicMapViewFixture& f, const std::shared_ptr<KRVCameraPosition>& camera) {
       f.map->removeFromSuperview();
       f.map = KRVMapView::mapWithIndividualBackend(f.services, {0, 0, 320, 480}, camera);
       f.map->setDelegate(f.delegate);
       f.Show();
     }},
    {"setCamera",
     [](PublicMapViewFixture& f, const std::shared_ptr<KRVCameraPosition>& camera) {
       f.map->setCamera(camera);
     }},
    {"moveCamera with setCamera",
     [](PublicMapViewFixture& f, const std::shared_ptr<KRVCameraPosition>& camera) {
       f.map->moveCamera(*KRVCameraUpdate::setCamera(camera));
     }},
    {"moveCamera with setTarget and zoom from a camera of that tilt",
     [](PublicMapViewFixture& f, const std::shared_ptr<KRVCameraPosition>& camera) {
       // The update keeps the current viewing angle: the map first takes the asked angle at the
       // highest zoom, where no limit below 65 degrees cuts it.
       f.map->setCamera(KRVCameraPosition::cameraWithTarget({0, 0}, 21, 0, camera->viewingAngle()));
       f.Settle();
       f.map->moveCamera(*KRVCameraUpdate::setTarget(camera->target(), camera->zoom()));
     }},
    {"animateToCameraPosition",
     [](PublicMapViewFixture& f, const std::shared_ptr<KRVCameraPosition>& camera) {
       Animated(f, [&] { f.map->animateToCameraPosition(camera); });
     }},
    {"animateWithCameraUpdate with setCamera",
     [](PublicMapViewFixture& f, const std::shared_ptr<KRVCameraPosition>& camera) {
       Animated(f, [&] { f.map->animateWithCameraUpdate(*KRVCameraUpdate::setCamera(camera)); });
     }},
    {"animateToZoom then animateToViewingAngle",
     [](PublicMapViewFixture& f, const std::shared_ptr<KRVCameraPosition>& camera) {
       Animated(f, [&] {
         f.map->animateToLocation(camera->target());
         f.map->animateToZoom(camera->zoom());
         f.map->animateToViewingAngle(camera->viewingAngle());
       });
     }},
};

struct Case {
  float fromZoom;
  double fromAngle;
  float zoom;
  double angle;
  double expected;
};

// From a camera to the asked one; the expected angle is the asked one cut at the asked zoom.
const Case kCases[] = {
    {4, 0, 16, 55, 55},      // zooming in: 55 is within the 65 of zoom 16
    {4, 0, 20, 80, 65},      // zooming in past the limit: cut at 65
    {4, 0, 15, 55, 55},      // exactly the limit of zoom 15
    {4, 0, 12, 55, 37.5},    // cut at the limit of zoom 12
    {16, 55, 2, 55, 30},     // zooming out: the low zoom still cuts the angle
    {18, 65, 10, 55, 30},    // a zoom-out from a steeper tilt
    {16, 55, 14.5, 45, 45},  // a zoom-out that keeps a lower angle
    {10, 30, 16, 55, 55},    // from a tilted camera at a low zoom
};

TEST_CASE_FIXTURE(PublicMapViewFixture,
                  "A camera keeps its viewing angle up to the limit of its own zoom") {
  CHECK(KRVMaxViewingAngle(16) == 65);
  CHECK(KRVMaxViewingAngle(2) == 30);
  Show();
  for (const NamedWay& way : kWays) {
    for (const Case& c : kCases) {
      const std::string name = way.name;
      CAPTURE(name);
      CAPTURE(c.fromZoom);
      CAPTURE(c.fromAngle);
      CAPTURE(c.zoom);
      CAPTURE(c.angle);
      map->setCamera(KRVCameraPosition::cameraWithLatitude(30, 40, c.fromZoom, 0, c.fromAngle));
      Settle();
      REQUIRE(map->camera()->viewingAngle() == doctest::Approx(c.fromAngle).epsilon(1e-5));
      delegate->last = nullptr;

      way.apply(*this, KRVCameraPosition::cameraWithLatitude(47, 8, c.zoom, 20, c.angle));
      Settle();

      // The inner camera, the camera the map reports after drawing, and the delegate's.
      CHECK(map->mapView()->cameraZoomLevel() == doctest::Approx(c.zoom));
      CHECK(map->mapView()->cameraViewingAngle() == doctest::Approx(c.expected).epsilon(1e-6));
      REQUIRE(map->camera());
      CHECK(map->camera()->zoom() == doctest::Approx(c.zoom).epsilon(1e-5));
      CHECK(map->camera()->viewingAngle() == doctest::Approx(c.expected).epsilon(1e-5));
      CHECK(map->camera()->target().latitude == doctest::Approx(47).epsilon(1e-5));
      REQUIRE(delegate->last);
      CHECK(delegate->last->viewingAngle() == doctest::Approx(c.expected).epsilon(1e-5));
    }
  }
}

}  // namespace map_view_viewing_angle_cases
