/*
 * Doctest cases drive KRVVectorMapView through MapViewFixture and a recording delegate, checking
 * clamped camera setters, change reports, tilt springs, animation counting, gesture resets, zoom
 * steps, pans, the aspect-based minimum zoom, repositioning and rectangle fitting. Most cases show
 * the view, step the renderer with Frame(), move time with the time source, and read the
 * delegate's log lines by prefix through Lines(). Time advances and log lines are checked against
 * each other, so a case's steps must keep their order. One case builds its own window, display
 * link and view instead of the fixture.
 */
#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "mapview/camera_animation_options.h"
#include "mapview/vector_map_view.h"
#include "mapview/vector_map_view_test_support.h"
#include "mapview/zoom_limits.h"
#include "platform/animation/media_timing_function.h"
#include "platform/ui/touch_injector.h"

namespace {

using Log = std::vector<std::string>;
using krvcore::model::Point2D;

// Takes centre latitude and longitude, then spans; the setters clamp to centre ± span / 2.
KRVCoordinateRectangle AreaBox(double lat, double lng, double spanLat, double spanLng) {
  return KRVCoordinateRectangleMake({lat, lng}, {spanLat, spanLng});
}

TEST_CASE_FIXTURE(MapViewFixture, "Vector map view camera setters clamp their keys") {
  struct LatitudeCase {
    KRVCoordinateRectangle restriction;
    double in, out;
  };
  // The box centred at latitude 10 with span 4 gives the band [8, 12]; its longitude span of 360
  // leaves longitudes free.
  const LatitudeCase latitudes[] = {
      {kKRVCoordinateRectangleInvalid, 95, 90},
      {kKRVCoordinateRectangleInvalid, -91, -90},
      {kKRVCoordinateRectangleInvalid, 45.5, 45.5},
      {AreaBox(10, 0, 4, 360), 95, 12},
      {AreaBox(10, 0, 4, 360), 0, 8},
  };
  for (const auto& c : latitudes) {
    CAPTURE(c.in);
    // The restriction is set before each setter, and an invalid one lifts any earlier restriction.
    view->setCameraAreaRestriction(c.restriction);
    view->setCameraLatitude(c.in);
    CHECK(view->cameraLatitude() == c.out);
  }

  struct LongitudeCase {
    KRVCoordinateRectangle restriction;
    double in, out;
  };
  // With centre 175 and span 20 the band is [165, 185]. Input 0 lies nearest 165; input -10 has a
  // twin at 350, whose distance to 185 is 165, less than -10's 175 to 165, so 185 wins and wraps
  // to -175. Centre 0 with span 20 sends 30 to 10.
  const LongitudeCase longitudes[] = {
      {kKRVCoordinateRectangleInvalid, 190, -170},
      {kKRVCoordinateRectangleInvalid, 180, -180},
      {AreaBox(0, 175, 180, 20), -175, -175},  // its twin one turn east lies inside
      {AreaBox(0, 175, 180, 20), 0, 165},
      {AreaBox(0, 175, 180, 20), -10, -175},   // 185 wrapped
      {AreaBox(0, 0, 180, 20), 30, 10},
  };
  for (const auto& c : longitudes) {
    CAPTURE(c.in);
    view->setCameraAreaRestriction(c.restriction);
    view->setCameraLongitude(c.in);
    CHECK(view->cameraLongitude() == doctest::Approx(c.out));
  }
  // Lifting the restriction keeps it from affecting the checks below.
  view->setCameraAreaRestriction(kKRVCoordinateRectangleInvalid);

  // Each pair is an input bearing and its wrapped value.
  const double bearings[][2] = {{-30, 330}, {720, 0}, {359.5, 359.5}, {360, 0}};
  for (const auto& b : bearings) {
    view->setCameraBearing(b[0]);
    CHECK(view->cameraBearing() == b[1]);
  }

  // The viewing angle stays within the zoom's maximum, also when the zoom drops.
  view->setCameraZoomLevel(16);
  view->setCameraViewingAngle(80);
  CHECK(view->cameraViewingAngle() == KRVMaxViewingAngle(16));
  view->setCameraViewingAngle(-5);
  CHECK(view->cameraViewingAngle() == 0);
  view->setCameraViewingAngle(60);
  view->setCameraZoomLevel(10);
  CHECK(view->cameraViewingAngle() == 30);
  view->setCameraViewingAngleUnclamped(-12);
  CHECK(view->cameraViewingAngle() == -12);

  // With a minimum above the maximum every zoom becomes the maximum.
  view->setMinZoom(10);
  view->setMaxZoom(5);
  for (float zoom : {1.0f, 7.0f, 12.0f, 30.0f}) {
    view->setCameraZoomLevel(zoom);
    CHECK(view->cameraZoomLevel() == 5);
  }
  view->setMinZoom(3);
  view->setMaxZoom(25);
  // A maximum of 25 is still capped at 21, and 1 is raised to the minimum of 3.
  view->setCameraZoomLevel(30);
  CHECK(view->cameraZoomLevel() == 21);
  view->setCameraZoomLevel(1);
  CHECK(view->cameraZoomLevel() == 3);

  // Restricting the area brings the current target inside at once.
  view->setCameraLatitude(40);
  view->setCameraLongitude(40);
  // The bands are [8, 12] and [18, 22], so 40, 40 becomes 12, 22.
  view->setCameraAreaRestriction(AreaBox(10, 20, 4, 4));
  CHECK(view->cameraLatitude() == 12);
  CHECK(view->cameraLongitude() == 22);
}

TEST_CASE_FIXTURE(MapViewFixture, "Vector map view reports camera changes with their reasons") {
  Show();
  Frame();
  // Clearing the log leaves only the reports of the steps below.
  delegate->log.clear();
  // Changes within one transaction are reported together, with every reason.
  Now([&] {
    view->willStartZoom();
    view->didZoomRelative(2);
    view->willStartRotation();
    view->didRotateRelative(-M_PI / 2);
  });
  CHECK(view->cameraZoomLevel() == 15);
  CHECK(delegate->lastZoom == 15);
  CHECK(view->cameraBearing() == doctest::Approx(90));
  // One frame yields one move report covering both changes, and the reason is cleared afterwards.
  Frame();
  CHECK(delegate->Lines("move") == Log{"move 9"});
  CHECK(delegate->lastPosition.zoom() == 15);
  CHECK(view->viewCameraHasRealPosition());
  CHECK(view->viewCameraCopy()->GetCameraPosition() == delegate->lastPosition);
  CHECK(view->cameraChangeReason() == 0);

  // An unchanged camera reports nothing.
  view->setRegulateFPS(false);
  Frame();
  CHECK(delegate->Lines("move").size() == 1);

  // Each relative zoom is measured from the zoom at willStartZoom: 10 plus log2 of 2 is 11, and 10
  // plus log2 of 0.5 is 9.
  SUBCASE("a pinch of scale 2 from zoom 10 asks for zoom 11") {
    Now([&] { view->setCameraZoomLevel(10); });
    view->willStartZoom();
    view->didZoomRelative(2);
    CHECK(delegate->lastZoom == 11);
    view->didZoomRelative(0.5);
    CHECK(delegate->lastZoom == 9);
  }
  SUBCASE("a pan keeps the touched ground point under the finger") {
    Now([&] { view->setCameraZoomLevel(10); });
    Frame();
    bool valid = false;
    const Point2D touched = view->mapPointFromWindowCoords({20, 20}, &valid);
    REQUIRE(valid);
    view->willStartGestures();
    view->willStartPanFrom({20, 20});
    view->didPanTo({30, 26});
    Frame();
    const Point2D under = view->mapPointFromWindowCoords({30, 26}, &valid);
    // The tolerance is in map units of the map point space.
    CHECK(std::abs(under.x - touched.x) < 2048);
    CHECK(std::abs(under.y - touched.y) < 2048);
    CHECK(delegate->Lines("move").back() == "move 4");
    view->didEndGestures();
    CHECK(delegate->Lines("gestures") == Log{"gestures", "gestures end"});
    // One movement of the gesture type; its flags also keep the types of earlier resets.
    REQUIRE(delegate->Lines("start").size() == 1);
    CHECK(delegate->Lines("start 2/").size() == 1);
    CHECK(delegate->Lines("end").size() == 1);
    CHECK(delegate->Lines("end 2/").size() == 1);
  }
}

// Over-tilt lets the angle move beyond its limits with growing resistance during the gesture and
// springs back when the gesture ends.
TEST_CASE_FIXTURE(MapViewFixture, "Vector map view tilt springs back from over-tilt") {
  Show();
  Now([&] { view->setCameraZoomLevel(10); });
  Frame();
  view->willStartGestures();
  view->willStartTilt();
  SUBCASE("below level the angle approaches -15 degrees and returns to 0") {
    // Larger drags move the angle further down but never past -15.
    view->didTiltRelative(-150);
    const double first = view->cameraViewingAngle();
    view->didTiltRelative(-3000);
    const double far = view->cameraViewingAngle();
    CHECK(first < 0);
    CHECK(far < first);
    CHECK(far > -15);
    CHECK(far == doctest::Approx(-15).epsilon(0.01));
    // The test expects direction 2 below level and 1 above the maximum.
    CHECK(view->overTiltDirection() == 2);
    CHECK(delegate->lastTilt == far);
    Frame();
    // After a frame the behaviour camera holds the same angle in radians.
    CHECK(view->behaviorCamera()->GetCameraPosition().viewing_angle_radians() ==
          doctest::Approx(far * M_PI / 180));

    // Ending the gesture writes 0 as the model value and adds a 0.3 s ease-out animation on the
    // viewing-angle key.
    view->didEndGestures();
    CHECK(view->cameraViewingAngle() == 0);
    auto spring = view->mapLayer().animationForKey(kKRVLayerCameraViewingAngleKey);
    REQUIRE(spring != nullptr);
    CHECK(spring->duration() == doctest::Approx(0.3));
    CHECK(*spring->timingFunction() ==
          *platform::MediaTimingFunction::named(platform::kMediaTimingFunctionEaseOut));
    Frame();
    // At 0.15 s the shown angle lies between the over-tilt and 0; another 0.16 s passes the 0.3 s
    // duration, so the animation is gone.
    platform::TimeSource::advanceSeconds(0.15);
    Frame();
    const double halfway = view->behaviorCamera()->GetCameraPosition().viewing_angle_radians();
    CHECK(halfway < 0);
    CHECK(halfway > far * M_PI / 180);
    platform::TimeSource::advanceSeconds(0.16);
    Frame();
    CHECK(view->mapLayer().animationForKey(kKRVLayerCameraViewingAngleKey) == nullptr);
    CHECK(view->behaviorCamera()->GetCameraPosition().viewing_angle_radians() == 0);
  }
  SUBCASE("above the maximum it approaches the maximum plus 5 and returns to the maximum") {
    view->didTiltRelative(3000);
    // At zoom 10 the maximum is 30, so over-tilt nears 35.
    CHECK(view->cameraViewingAngle() == doctest::Approx(35).epsilon(0.01));
    CHECK(view->overTiltDirection() == 1);
    view->didEndGestures();
    CHECK(view->cameraViewingAngle() == 30);
  }
  SUBCASE("without over-tilt the angle stays within its limits") {
    // Without over-tilt the angle is clamped to [0, 30]; a drag of 75 brings it to 15, half the
    // maximum.
    view->setOverTiltEnabled(false);
    view->didTiltRelative(-3000);
    CHECK(view->cameraViewingAngle() == 0);
    view->didTiltRelative(75);  // half way up
    CHECK(view->cameraViewingAngle() == doctest::Approx(15));
    view->didEndGestures();
    CHECK(view->mapLayer().animationForKey(kKRVLayerCameraViewingAngleKey) == nullptr);
  }
}

TEST_CASE_FIXTURE(MapViewFixture, "Vector map view counts overlapping camera animations") {
  Show();
  Frame();
  delegate->log.clear();
  {
    // Both changes share one 0.5 s transaction with the labels performance mode on, so each key
    // gets its own animation.
    platform::TransactionScope scope;
    platform::Transaction::setAnimationDuration(0.5);
    KRVTransactionSetPerformanceMode(kKRVPerformanceModeLabels);
    view->setCameraZoomLevel(12);
    view->setCameraBearing(90);
  }
  CHECK(view->isPerformanceModeOn(kKRVPerformanceModeLabels));
  Frame();
  CHECK(view->activeCameraAnimationCount() == 2);
  // The first animation starts the movement and the second continues it.
  CHECK(delegate->Lines("start") == Log{"start 0/1"});
  CHECK(delegate->Lines("continue") == Log{"continue 0/1"});
  // 0.6 s passes the 0.5 s duration, so both animations stop and the movement ends once.
  platform::TimeSource::advanceSeconds(0.6);
  Frame();
  CHECK(view->activeCameraAnimationCount() == 0);
  CHECK(delegate->Lines("end") == Log{"end 0/1"});
  // Stopping the animations turns the performance mode off.
  CHECK_FALSE(view->isPerformanceModeOn(kKRVPerformanceModeLabels));
  // Settled once a complete tile update follows (armed already by the renderer's creation).
  CHECK(delegate->Lines("settled").empty());
  view->lastUpdateHadAllTiles();
  view->lastUpdateHadAllTiles();
  CHECK(delegate->Lines("settled") == Log{"settled"});
  CHECK(delegate->lastPosition.zoom() == 12);
}

TEST_CASE_FIXTURE(MapViewFixture, "Vector map view gesture resets and animation stops") {
  Show();
  Frame();
  delegate->log.clear();
  SUBCASE("a reset reports the end of gestures even when none ran") {
    view->resetGestureState();
    CHECK(delegate->log == Log{"gestures end"});
    // A counted movement is ended by a reset.
    view->incrementCameraMovementWithType(kKRVCameraMovementAnimation);
    view->resetGestureState();
    CHECK(delegate->Lines("end") == Log{"end 0/1"});
    view->decrementCameraMovementWithType(kKRVCameraMovementGesture);  // at zero: nothing
    CHECK(delegate->Lines("end").size() == 1);
  }
  SUBCASE("a gesture stops camera animations where they stand") {
    {
      platform::TransactionScope scope;
      platform::Transaction::setAnimationDuration(1);
      // Two 1 s animations are stopped half way through.
      view->setCameraLatitude(40);
      view->setCameraBearing(100);
    }
    Frame();
    platform::TimeSource::advanceSeconds(0.5);
    Frame();
    delegate->log.clear();
    view->stopAndRemoveAllAnimations();
    CHECK(delegate->Lines("move") == Log{"move 4"});
    CHECK(view->mapLayer().animationKeys().empty());
    // Latitude and bearing stay at the values shown when the animations were stopped.
    CHECK(view->cameraLatitude() > 0);
    CHECK(view->cameraLatitude() < 40);
    CHECK(view->cameraBearing() == doctest::Approx(50).epsilon(0.05));
  }
}

TEST_CASE_FIXTURE(MapViewFixture, "Vector map view zoom steps") {
  Show();
  // Zooming in from 10.4 steps to the next whole zoom, 11.
  Now([&] { view->setCameraZoomLevel(10.4f); });
  Frame();
  delegate->log.clear();
  const platform::Point center{32, 24};
  bool valid = false;
  const Point2D beforeCorner = view->mapPointFromWindowCoords({8, 8}, &valid);
  REQUIRE(valid);
  view->didZoomStepAt({8, 8}, true);
  CHECK(view->cameraZoomLevel() == 11);
  // The step reports its start at once but its end only after the animation time passes and the
  // run loop drains.
  CHECK(delegate->Lines("start 3") == Log{"start 3/8"});
  CHECK(delegate->Lines("end 3").empty());
  platform::TimeSource::advanceSeconds(1);
  Frame();
  Frame();
  platform::RunLoop::main()->runUntilIdle();
  // The step's own end, beside the end of the animations it ran.
  CHECK(delegate->Lines("end 3") == Log{"end 3/8"});
  CHECK(delegate->Lines("start 3") == Log{"start 3/8"});
  // The tapped ground point stays under the finger.
  const Point2D afterCorner = view->mapPointFromWindowCoords({8, 8}, &valid);
  CHECK(std::abs(afterCorner.x - beforeCorner.x) < 256);
  CHECK(std::abs(afterCorner.y - beforeCorner.y) < 256);

  // Zooming out steps down one whole level to 10.
  view->handleZoomOut(center);
  CHECK(view->cameraZoomLevel() == 10);
}

TEST_CASE_FIXTURE(MapViewFixture, "Vector map view pans within the world") {
  Show();
  Now([&] { view->setCameraZoomLevel(2); });
  Frame();
  SUBCASE("the top edge stays inside the world") {
    // Panning to the top edge keeps the latitude between 0 and 85.
    Now([&] { view->panToMapPoint({0, (1 << 29) - 1}); });
    CHECK(view->cameraLatitude() > 0);
    CHECK(view->cameraLatitude() < 85);
    CHECK(delegate->Lines("move").back() == "move 4");
  }
  SUBCASE("a view taller than the world pans to the equator") {
    // A 6000-point tall view shows more than the world's height, so the latitude goes to 0.
    view->setFrame({0, 0, 64, 6000});
    view->layoutIfNeeded();
    Frame();
    Now([&] { view->panToMapPoint({1 << 28, (1 << 29) - 1}); });
    CHECK(view->cameraLatitude() == 0);
    CHECK(view->cameraLongitude() == doctest::Approx(90));
  }
  SUBCASE("x wraps around the world") {
    // An x of 1<<28 gives 90 above, and 3<<28 gives -90 here, so x wraps once per 1<<30 units.
    Now([&] { view->panToMapPoint({(1 << 29) + (1 << 28), 0}); });
    CHECK(view->cameraLongitude() == doctest::Approx(-90));
  }
}

TEST_CASE("Vector map view pans toward the horizon without crossing a pole") {
  // A 320 by 480 view with injected touches; the camera is reset for each case.
  MapViewFixture f({0, 0, 320, 480});
  f.Show();
  platform::TouchInjector fingers{f.window};
  auto& view = f.view;
  // Dragging the ground up pulls the far ground toward the finger: the camera backs away from
  // the horizon, south when it looks north and north when it looks south, however far it goes.
  struct Case {
    const char* name;
    double latitude, longitude, bearing;
    double away;  // -1 when backing away is southward, +1 when northward
  };
  const Case cases[] = {
      {"looking north", 40, -74, 0, -1},
      {"looking north near the south pole", -80, 10, 0, -1},
      {"looking south near the north pole", 80, 10, 180, 1},
      {"looking north-east over the antimeridian", 10, 179, 45, -1},
  };
  for (const Case& k : cases) {
    const std::string name = k.name;
    INFO(name);
    f.Now([&] {
      view->setCameraZoomLevel(17);
      view->setCameraViewingAngle(60);
      view->setCameraBearing(k.bearing);
      view->setCameraLatitude(k.latitude);
      view->setCameraLongitude(k.longitude);
    });
    f.Frame();
    // The horizon on the middle column, to a fraction of a point.
    double ground = 240, sky = -100000;
    // 80 halvings between a ground row (240) and a sky row (-100000) find the horizon row on the
    // middle column.
    for (int i = 0; i < 80; ++i) {
      const double mid = (ground + sky) / 2;
      bool valid = false;
      view->mapPointFromWindowCoords({160, mid}, &valid);
      (valid ? ground : sky) = mid;
    }
    double last = view->cameraLatitude();
    auto moveTo = [&](double y) {
      fingers.wait(1.0 / 60);
      fingers.move(0, {160, y});
      f.Frame();
      const double latitude = view->cameraLatitude();
      CAPTURE(y - ground);
      CAPTURE(latitude);
      // Latitude may not move against the backing-away direction by more than 1e-3 at any step.
      CHECK(k.away * (latitude - last) >= -1e-3);
      last = latitude;
    };
    fingers.down(0, {160, 400});
    // The finger nears the horizon in shrinking steps, then goes past it.
    for (double above :
         {300.0, 100.0, 10.0, 1.0, 0.1, 0.01, 3e-3, 1e-3, 3e-4, 1e-4, 0.0, -1e-3, -1000.0}) {
      moveTo(ground + above);
    }
    // A fling past the horizon goes on the same way.
    fingers.up(0);
    // 90 ticks of 1/60 s let the fling run for 1.5 s.
    for (int i = 0; i < 90; ++i) {
      fingers.wait(1.0 / 60);
      f.Frame();
    }
    CHECK(k.away * (view->cameraLatitude() - last) >= -1e-3);
  }
}

TEST_CASE_FIXTURE(MapViewFixture, "Vector map view minimum zoom follows the aspect ratio") {
  Show();
  Frame();
  const float wide = view->minZoomForCamera();
  CHECK(wide >= 2);
  // The state token lets the test see the resize change the behaviour camera's state.
  const int64_t token = view->behaviorCamera()->camera_token()->get_state_token();
  // A pending frame is announced beforehand and taken by the frame change.
  view->setFutureFrame({0, 0, 48, 48});
  CHECK(view->futureFrame() == platform::Rect{0, 0, 48, 48});
  // Setting the frame clears the future frame.
  view->setFrame({0, 0, 48, 48});
  CHECK(view->futureFrame() == platform::Rect{});
  view->layoutIfNeeded();
  Frame();
  // The square frame has ratio 1, unlike the fixture's frame, so the minimum is computed again and
  // the token grows.
  CHECK(view->behaviorCamera()->camera_token()->get_state_token() > token);
  Now([&] { view->setCameraZoomLevel(0); });
  // Zoom 0 is raised to the lower bound, here the larger of 2 and the camera minimum.
  CHECK(view->cameraZoomLevel() == std::max(2.0f, view->minZoomForCamera()));
}

TEST_CASE_FIXTURE(MapViewFixture, "Vector map view repositions a coordinate for a new frame") {
  Show();
  Now([&] {
    view->setCameraZoomLevel(12);
    view->setCameraLatitude(30);
    view->setCameraLongitude(10);
  });
  Frame();
  bool valid = false;
  const Point2D corner = view->mapPointFromWindowCoords({0, 0}, &valid);
  REQUIRE(valid);
  // The coordinate is moved so that, with the frame growing from 64 by 48 to 64 by 96 and anchored
  // top left, the same ground stays in the top-left corner.
  const KRVCoordinate moved = view->repositionCoordinate({30, 10}, {0, 0, 64, 96},
                                                         {0, 0, 64, 48}, "topLeft");
  REQUIRE_FALSE(KRVCoordinateIsInvalid(moved));
  CHECK(moved.latitude < 30);
  view->setFrame({0, 0, 64, 96});
  view->layoutIfNeeded();
  Now([&] {
    view->setCameraLatitude(moved.latitude);
    view->setCameraLongitude(moved.longitude);
  });
  Frame();
  const Point2D after = view->mapPointFromWindowCoords({0, 0}, &valid);
  // The corner's map point may differ by less than 64 units.
  CHECK(std::abs(after.x - corner.x) < 64);
  CHECK(std::abs(after.y - corner.y) < 64);
}

}  // namespace

namespace {

TEST_CASE("Vector map view zooms with a pinch of the fingers") {
  // Manual time makes the finger waits deterministic.
  platform::ManualTimeScope time{1'700'000'000.0, 500.0};
  auto link = KRVDisplayLink::initWithRenderingThread(platform::RunLoop::main());
  auto window = platform::Window::create({0, 0, 320, 480});
  window->makeKeyAndVisible();
  auto view = KRVVectorMapView::create({0, 0, 320, 480}, link, nullptr, nullptr, 0);
  auto delegate = std::make_shared<RecordingMapDelegate>();
  view->setDelegate(delegate);
  CHECK(view->gestures() == 511);
  window->addSubview(view);
  {
    // Actions are disabled so the zoom is written at once, without an animation.
    platform::TransactionScope scope;
    platform::Transaction::setDisableActions(true);
    view->setCameraZoomLevel(10);
  }
  platform::TouchInjector fingers{window};
  auto spread = [&fingers](double distance) {
    fingers.wait(0.2);
    fingers.move2({160, 240 - distance / 2}, {160, 240 + distance / 2});
  };
  // The fingers start 200 points apart on the vertical centre line.
  fingers.down2({160, 140}, {160, 340});
  spread(210);  // the recogniser begins
  spread(221);  // 5.2 percent on: the zoom starts here
  spread(442);  // twice as far apart as when the zoom started
  // 442 over 221 is a scale of 2, so 10 plus log2 of 2 gives 11.
  CHECK(delegate->lastZoom == doctest::Approx(11));
  CHECK(view->cameraZoomLevel() == doctest::Approx(11));
  fingers.up2();
  // 120 ticks of 1/60 s let the gesture finish and report its end.
  for (int i = 0; i < 120; ++i) fingers.wait(1.0 / 60);
  CHECK(delegate->Lines("gestures").back() == "gestures end");
  view->removeFromSuperview();
}

}  // namespace

namespace {

TEST_CASE_FIXTURE(MapViewFixture, "Vector map view fits a world rectangle into a view rectangle") {
  Show();
  Frame();
  // The box spans 2 degrees of latitude and 4 of longitude around 0, 0.
  const Point2D low = Point2D::MakeWithLatLong(-1, -2);
  const Point2D high = Point2D::MakeWithLatLong(1, 2);
  const auto fitted = view->cameraPositionForRect(low, high, view->bounds());
  CHECK(fitted.target() == Point2D{0, 0});
  CHECK(fitted.bearing_radians() == 0);
  Now([&] {
    view->setCameraZoomLevel(fitted.zoom());
    view->setCameraLatitude(0);
    view->setCameraLongitude(0);
  });
  Frame();
  // The rectangle's width fills the view's width; its height fits inside.
  const KRVCoordinateRectangle seen = view->viewport();
  CHECK(seen.span.longitude == doctest::Approx(4).epsilon(0.02));
  CHECK(seen.span.latitude >= 2 * 0.98);

  // A view rectangle right of the centre moves the target so that the box sits in it.
  const auto shifted = view->cameraPositionForRect(low, high, {32, 0, 64, 48});
  // A view rectangle offset to the right moves the target west so that the box lands inside that
  // rectangle.
  CHECK(shifted.target().x < 0);
  CHECK(shifted.target().y == 0);
}

}  // namespace
