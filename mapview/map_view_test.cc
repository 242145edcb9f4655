/*
 * Tests of the public map view, each built on the shared fixture: a headless 320 x 480 window
 * under manual time, with usage events counted and delegate callbacks logged. Most cases call
 * Show, Settle and Take first, so that the callbacks from creation and the first frames are
 * cleared before the step under test. Frames are then driven by hand, through the display link
 * alone or with layer animations and the main run loop. The checks cover the delegate log, camera
 * state, inner view sizes and event counts. Web Mercator helpers turn coordinates into screen
 * points so that fitted cameras can be checked against their insets.
 */
#include "mapview/map_view.h"

#include <doctest/doctest.h>

#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mapview/map_layer.h"
#include "mapview/ui_settings.h"
#include "mapview/map_view_test_fixture.h"
#include "platform/foundation/device.h"
#include "platform/foundation/exception.h"
#include "platform/ui/touch_injector.h"
#include "services/sdk_identity.h"

namespace {

using Log = std::vector<std::string>;

// Web-Mercator, on a world of 256 points at zoom 0: the point of a coordinate in the world.
platform::Point WorldPoint(platform::LocationCoordinate2D c, double zoom) {
  // The world is 256 points wide at zoom 0 and doubles at each zoom step. For example, at zoom 0
  // the coordinate (0, 0) gives x = 180 / 360 * 256 = 128, and y = (1 - log(1) / pi) / 2 * 256 =
  // 128, the centre of the world.
  const double size = 256 * std::exp2(zoom);
  const double lat = c.latitude * M_PI / 180;
  return {(c.longitude + 180) / 360 * size,
          (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / M_PI) / 2 * size};
}

// Where a coordinate shows in a north-up, untilted view of the size looking at the camera.
platform::Point ScreenPoint(const KRVCameraPosition& camera, platform::LocationCoordinate2D c,
                            platform::Size size) {
  // Only the difference between world points matters, so this holds for a north-up view with no
  // tilt. It does not wrap across the antimeridian; the caller adds one world width where a corner
  // falls off to the west.
  const platform::Point p = WorldPoint(c, camera.zoom());
  const platform::Point centre = WorldPoint(camera.target(), camera.zoom());
  return {size.width / 2 + p.x - centre.x, size.height / 2 + p.y - centre.y};
}

// The update check's version line names the SDKs present; a program that links the map view
// has the maps SDK.
TEST_CASE("A program with a map view counts the maps SDK as present") {
  // Both checks rest on the maps SDK being linked into this test program.
  CHECK(KRVIsMapsSDK());
  CHECK(KRVAllSDKName() == KRVMapsSDKName());
}

// The defaults checked here are the target, zoom 4, the normal type and the maximum frame rate,
// which gives 60 frames on this device. The counts show that creation records the camera and type
// events but no frame-rate event.
TEST_CASE_FIXTURE(PublicMapViewFixture, "A new map view starts at the default camera") {
  REQUIRE(map->camera());
  CHECK(map->camera()->target().latitude == doctest::Approx(51.1789));
  CHECK(map->camera()->target().longitude == doctest::Approx(-1.8264));
  CHECK(map->camera()->zoom() == 4);
  CHECK(map->mapType() == kKRVTypeNormal);
  CHECK(map->accessibilityElementsHidden());
  CHECK(map->preferredFrameRate() == kKRVFrameRateMaximum);
  CHECK(map->effectiveAbsoluteFrameRate() == 60);
  CHECK(map->mapView()->preferredFrameRate() == 60);
  CHECK(events->Count("mc") == 1);
  CHECK(events->Count("ot") == 1);
  CHECK(events->Count("mfr") == 0);
  // The labels, the dot's provider, the points, then the camera reports.
  CHECK(map->mapView()->entityProviders().size() == 4);
  CHECK(map->mapView()->superview().get() == map.get());
}

// The model is changed before the fixture builds the map and restored only after the inner block
// has destroyed it. With 30 as the low-end ceiling, power save gives 15.
TEST_CASE("A map view on a low-end device asks for 30 frames at most") {
  auto device = platform::Device::current();
  const std::string model = device->model();
  device->setModel("iPhone4,1");
  {
    PublicMapViewFixture fixture;
    CHECK(fixture.map->effectiveAbsoluteFrameRate() == 30);
    fixture.map->setPreferredFrameRate(kKRVFrameRatePowerSave);
    CHECK(fixture.map->effectiveAbsoluteFrameRate() == 15);
  }
  device->setModel(model);
}

TEST_CASE("A map view made off the main thread raises before building anything") {
  platform::ManualTimeScope time;
  // The sink is made active before the attempt, so an empty list afterwards shows that no usage
  // event was recorded before the raise.
  auto sink = std::make_shared<CountingEventSink>();
  KRVAPIEventSink::setActive(sink);
  auto services = std::make_shared<TestMapViewServices>();
  std::optional<std::string> raised;
  std::thread([&] {
    try {
      KRVMapView::mapWithIndividualBackend(services, {0, 0, 10, 10}, nullptr);
    } catch (const platform::Exception& e) {
      raised = e.name();
    }
  }).join();
  CHECK(raised == "KRVThreadException");
  CHECK(sink->codes.empty());
  // The sink is global; clearing it stops later cases from writing into this one.
  KRVAPIEventSink::setActive(nullptr);
}

TEST_CASE_FIXTURE(PublicMapViewFixture, "Frame rates outside the enumeration raise") {
  map->setPreferredFrameRate(kKRVFrameRateConservative);
  CHECK(events->Count("mfr") == 1);
  // 3 is outside the enumeration. The failed call leaves the stored rate, its effective value of
  // 30 and the event count as they were.
  CHECK_THROWS_AS(map->setPreferredFrameRate(3), platform::Exception);
  CHECK(map->preferredFrameRate() == kKRVFrameRateConservative);
  CHECK(map->effectiveAbsoluteFrameRate() == 30);
  CHECK(events->Count("mfr") == 1);
}

TEST_CASE_FIXTURE(PublicMapViewFixture, "Camera callbacks follow a camera set by code") {
  Show();
  Settle();
  delegate->Take();

  // A camera set by code gives the non-gesture will-move callback at once, before any frame.
  map->setCamera(KRVCameraPosition::cameraWithLatitude(10, 20, 8));
  CHECK(delegate->Take() == Log{"will move"});
  CHECK(map->cameraState() == kKRVCameraStateMoving);
  // The count includes the event recorded for the camera made at creation.
  CHECK(events->Count("cm") == 2);  // the creation's camera and this one

  // The renderer's version of the camera (on the integer world grid) is reported on the next
  // frame, idle on the first frame that stands still, then the snapshot is ready again.
  Frame();
  REQUIRE(!delegate->log.empty());
  CHECK(delegate->log.front() == "change");
  REQUIRE(delegate->last);
  CHECK(delegate->last->target().latitude == doctest::Approx(10).epsilon(1e-6));
  CHECK(map->camera()->isEqual(*delegate->last));
  Settle();
  // The first change is still in the log because only the earlier Take cleared it, so the whole
  // sequence appears here.
  CHECK(delegate->Take() == Log{"change", "idle", "ready"});
  CHECK(map->cameraState() == kKRVCameraStateIdle);

  SUBCASE("a report equal to the stored camera raises nothing") {
    // A report that equals the stored camera must not add a change callback.
    map->updateWithCamera(map->camera()->copy());
    CHECK(delegate->log.empty());
  }
  SUBCASE("setting the same camera again raises nothing") {
    map->setCamera(map->camera());
    Settle();
    CHECK(delegate->log.empty());
  }
}

TEST_CASE_FIXTURE(PublicMapViewFixture, "Camera callbacks follow a pan with its deceleration") {
  Show();
  Settle();
  delegate->Take();

  // The pan moves 8 points to the right every sixtieth of a second over ten frames, 80 points in
  // all, so that a fling is left to decelerate.
  platform::TouchInjector fingers{window};
  fingers.down(0, {160, 240});
  for (int i = 1; i <= 10; ++i) {
    fingers.wait(1.0 / 60);
    fingers.move(0, {160 + 8.0 * i, 240});
    Frame();
  }
  fingers.up(0);
  // The loop waits at most 300 frames, five seconds of manual time, for the deceleration to end.
  for (int i = 0; i < 300 && map->cameraState() != kKRVCameraStateIdle; ++i) {
    fingers.wait(1.0 / 60);
    Frame();
  }
  // One more frame runs whatever the last moving frame posted to the main thread.
  Frame();
  const Log log = delegate->Take();
  REQUIRE(!log.empty());
  CHECK(log.front() == "will move gesture");
  CHECK(std::count(log.begin(), log.end(), "will move gesture") == 1);
  CHECK(std::count(log.begin(), log.end(), "will move") == 0);
  CHECK(std::count(log.begin(), log.end(), "change") >= 10);
  CHECK(std::count(log.begin(), log.end(), "idle") == 1);
  // The idle report must come after the first change report.
  CHECK(std::find(log.begin(), log.end(), "idle") > std::find(log.begin(), log.end(), "change"));
  // Nothing but snapshot readiness after the idle report.
  auto idle = std::find(log.begin(), log.end(), "idle");
  CHECK(std::all_of(idle + 1, log.end(), [](const std::string& line) { return line == "ready"; }));
}

TEST_CASE_FIXTURE(PublicMapViewFixture, "Idle waits for the end of a camera movement") {
  Show();
  Settle();
  delegate->Take();
  auto& inner = *map->mapView();
  // A double tap's zoom step counts as a gesture.
  map->vectorMapViewCameraMovementWillStart(inner, kKRVCameraMovementZoomStep, 8);
  CHECK(delegate->Take() == Log{"will move gesture"});
  CHECK(map->cameraState() == kKRVCameraStateMovingByGesture);
  // A still frame in the middle of the movement reports no idle.
  map->updateWithMatchingCamera();
  Frame();
  CHECK(delegate->log.empty());
  map->vectorMapViewCameraMovementDidEnd(inner, kKRVCameraMovementZoomStep, 8);
  Settle();
  CHECK(delegate->Take() == Log{"idle", "ready"});
  CHECK(map->cameraState() == kKRVCameraStateIdle);
}

TEST_CASE_FIXTURE(PublicMapViewFixture, "Zoom limits and target bounds") {
  SUBCASE("a minimum above the maximum throws and changes nothing") {
    map->setMinZoom(4, 18);
    // The second call must throw and keep the earlier limits. The single recorded event shows that
    // the failed call recorded nothing.
    CHECK_THROWS_AS(map->setMinZoom(10, 5), platform::Exception);
    CHECK(map->minZoom() == 4);
    CHECK(map->maxZoom() == 18);
    CHECK(events->Count("mz") == 1);
  }
  SUBCASE("target bounds across the antimeridian span 20 degrees of longitude") {
    // From 170 east to -170 the bounds cross 180, so the span is 10 + 10 = 20 degrees, not 340.
    map->setCameraTargetBounds(std::make_shared<KRVCoordinateBounds>(
        platform::LocationCoordinate2D{-10, 170}, platform::LocationCoordinate2D{10, -170}));
    CHECK(map->mapView()->cameraAreaRestriction().span.longitude == doctest::Approx(20));
    CHECK(map->mapView()->cameraAreaRestriction().span.latitude == doctest::Approx(20));
    CHECK(events->Count("Clld") == 1);
    // Clearing the bounds leaves a restriction that no longer counts as a valid rectangle.
    map->setCameraTargetBounds(nullptr);
    CHECK_FALSE(KRVCoordinateRectangleIsValid(map->mapView()->cameraAreaRestriction()));
  }
}

TEST_CASE_FIXTURE(PublicMapViewFixture, "The camera for bounds fits them inside the insets") {
  Show();
  const platform::Size size = map->bounds().size;
  struct Case {
    platform::LocationCoordinate2D sw, ne;
    platform::EdgeInsets insets;
  };
  // The cases cover no insets, a top inset only, four unequal insets and bounds that cross the
  // antimeridian.
  const Case cases[] = {
      {{40, -5}, {45, 10}, {}},
      {{-30, 100}, {-10, 105}, {100, 0, 0, 0}},
      {{1, 1}, {2, 30}, {10, 40, 60, 20}},
      {{50, 170}, {55, -175}, {20, 20, 20, 20}},  // across the antimeridian
  };
  for (const Case& c : cases) {
    CAPTURE(c.sw.latitude);
    KRVCoordinateBounds bounds(c.sw, c.ne);
    auto camera = map->cameraForBounds(bounds, c.insets);
    REQUIRE(camera);
    // A little slack for the integer world grid and the single-precision shift.
    constexpr double kSlack = 1.0;
    for (auto corner : {c.sw, c.ne, platform::LocationCoordinate2D{c.sw.latitude, c.ne.longitude},
                        platform::LocationCoordinate2D{c.ne.latitude, c.sw.longitude}}) {
      platform::Point p = ScreenPoint(*camera, corner, size);
      // A corner across the antimeridian sits one world further east.
      if (p.x < 0) p.x += 256 * std::exp2(camera->zoom());
      CHECK(p.x >= c.insets.left - kSlack);
      CHECK(p.x <= size.width - c.insets.right + kSlack);
      CHECK(p.y >= c.insets.top - kSlack);
      CHECK(p.y <= size.height - c.insets.bottom + kSlack);
    }
  }

  // A top inset of 100 points lowers the centre of the visible area by 50 points. To keep the
  // bounds centred there, the target sits 50 points north, which means a smaller world y.
  SUBCASE("insets at the top move the target north by half of them") {
    KRVCoordinateBounds bounds({-1, -1}, {1, 1});
    auto plain = map->cameraForBounds(bounds, {});
    auto inset = map->cameraForBounds(bounds, {100, 0, 0, 0});
    REQUIRE(plain);
    REQUIRE(inset);
    const platform::Point centre = WorldPoint({0, 0}, inset->zoom());
    const platform::Point target = WorldPoint(inset->target(), inset->zoom());
    CHECK(centre.y - target.y == doctest::Approx(50).epsilon(0.01));
  }
  SUBCASE("invalid bounds give none") {
    CHECK_FALSE(map->cameraForBounds(KRVCoordinateBounds(), {}));
  }
  SUBCASE("a single coordinate is centred at the maximum zoom") {
    KRVCoordinateBounds point({10, 10}, {10, 10});
    // The third argument caps the zoom at 17. With no cap, a single point is fitted at zoom 21.
    auto camera = map->cameraForBounds(point, {}, 17);
    REQUIRE(camera);
    CHECK(camera->zoom() == 17);
    CHECK(camera->target().latitude == doctest::Approx(10).epsilon(1e-5));
    CHECK(map->cameraForBounds(point, {})->zoom() == 21);
  }
}

TEST_CASE_FIXTURE(PublicMapViewFixture, "Projections are snapshots of the stored camera") {
  Show();
  map->setCamera(KRVCameraPosition::cameraWithLatitude(0, 0, 5));
  const KRVProjection projection = map->projection();
  CHECK(events->Count("pg") == 1);
  const platform::Point centre = projection.pointForCoordinate({0, 0});
  // The point (0, 0) is the target, so it lands at the centre of the 320 x 480 view.
  CHECK(centre.x == doctest::Approx(160).epsilon(0.01));
  CHECK(centre.y == doctest::Approx(240).epsilon(0.01));
  map->setCamera(KRVCameraPosition::cameraWithLatitude(10, 10, 5));
  // The projection was taken before the camera changed, so the new camera does not move it.
  CHECK(projection.pointForCoordinate({0, 0}).x == doctest::Approx(centre.x));
  CHECK_FALSE(map->projectionForCamera(nullptr));
}

TEST_CASE_FIXTURE(PublicMapViewFixture, "Layout during a size animation") {
  Show();
  CHECK(map->mapView()->bounds().size == platform::Size{320, 480});
  // The animation lasts 0.5 seconds, 30 frames. After 20 frames the inner view still has the old
  // size, and by frame 40 it has the new one.
  SUBCASE("shrinking keeps the inner view at the larger size until the animation ends") {
    platform::View::animate(0.5, 0, [&] { map->setFrame({0, 0, 200, 300}); });
    map->layoutIfNeeded();
    platform::Transaction::flush();
    CHECK(map->mapView()->bounds().size == platform::Size{320, 480});
    for (int i = 0; i < 20; ++i) Frame();
    CHECK(map->mapView()->bounds().size == platform::Size{320, 480});
    for (int i = 0; i < 20; ++i) Frame();
    CHECK(map->mapView()->bounds().size == platform::Size{200, 300});
  }
  SUBCASE("a second resize replaces the followed animation") {
    platform::View::animate(0.5, 0, [&] { map->setFrame({0, 0, 200, 300}); });
    map->layoutIfNeeded();
    // The first animation is 10 frames, a sixth of a second, in when the second starts, so the
    // held size is still at least the first target.
    for (int i = 0; i < 10; ++i) Frame();
    platform::View::animate(1.0, 0, [&] { map->setFrame({0, 0, 100, 150}); });
    map->layoutIfNeeded();
    const platform::Size held = map->mapView()->bounds().size;
    CHECK(held.width >= 200);
    CHECK(held.height >= 300);
    // The first animation ends here; its completion leaves the inner view alone.
    for (int i = 0; i < 30; ++i) Frame();
    CHECK(map->mapView()->bounds().size == held);
    for (int i = 0; i < 60; ++i) Frame();
    CHECK(map->mapView()->bounds().size == platform::Size{100, 150});
  }
  SUBCASE("growing with no resize in progress takes the new size at once") {
    // Growing needs no holding, because a larger inner view covers the new frame at once.
    platform::View::animate(0.5, 0, [&] { map->setFrame({0, 0, 400, 600}); });
    map->layoutIfNeeded();
    CHECK(map->mapView()->bounds().size == platform::Size{400, 600});
  }
  SUBCASE("an unchanged size still re-applies the padding") {
    // Layout must record the padding event again even when the size is unchanged.
    const size_t before = events->Count("vr");
    map->setNeedsLayout();
    map->layoutIfNeeded();
    CHECK(events->Count("vr") == before + 1);
  }
}

TEST_CASE_FIXTURE(PublicMapViewFixture, "Padding frames the controls and offsets the centre") {
  Show();
  // The insets are top 10, left -20, bottom 30, right 40. The frame {0, 10, 280, 440} shows the
  // negative left taken as 0: the width is 320 - 40 and the height is 480 - 10 - 30.
  map->setPadding({10, -20, 30, 40});
  CHECK(map->settings()->paddingView()->frame() == platform::Rect{0, 10, 280, 440});
  map->layer()->display();
  // Half of (left - right) and of (bottom - top) margins.
  CHECK(map->mapView()->viewCenterOffset().x == doctest::Approx(-20));
  CHECK(map->mapView()->viewCenterOffset().y == doctest::Approx(10));
}

TEST_CASE_FIXTURE(PublicMapViewFixture, "Snapshot readiness waits for overlays to settle") {
  Show();
  Settle();
  delegate->Take();
  REQUIRE(map->isSnapshotReady());

  // Three frames counted down, the fourth clears the pending change and ends ready.
  map->markHasPendingOverlayChanges();
  for (int frame = 1; frame <= 3; ++frame) {
    Tick();
    CAPTURE(frame);
    CHECK(delegate->log.empty());
  }
  Tick();
  CHECK(delegate->Take() == Log{"ready"});
  // A fifth tick with nothing pending must not report readiness again.
  Tick();
  CHECK(delegate->log.empty());

  SUBCASE("tile loading and labelling hold it back until both are done") {
    map->vectorMapViewDidStartLoadingTiles(*map->mapView());
    map->vectorMapViewDidShowNewLabels(2);
    Tick();
    map->vectorMapViewDidFinishLoadingTiles(*map->mapView());
    Tick();
    // By this point tiles have finished loading but labelling has not settled, so only the start
    // of rendering has been reported.
    CHECK(delegate->Take() == Log{"start rendering"});
    map->vectorMapViewLabelingStable();
    // Stable labelling finishes rendering at once; readiness still waits for the next tick.
    CHECK(delegate->Take() == Log{"finish rendering"});
    Tick();
    CHECK(delegate->Take() == Log{"ready"});
  }
}

// Delegates implementing different subsets of the protocols.
class PlainDelegate : public KRVMapViewDelegate {};
class PlaceDelegate : public KRVMapViewDelegate {
 public:
  void mapViewDidTapPOIWithPlaceID(KRVMapView&, const std::string&, const std::string&,
                                   Coordinate) override {}
};
class FeatureDelegate : public KRVMapViewDelegate, public KRVMapViewOrvaneDelegate {
 public:
  void mapViewDidTapPOIWithID(KRVMapView&, const std::string&, const std::string&,
                              KRVMapViewOrvaneDelegate::Coordinate) override {}
};
class WindowDelegate : public KRVMapViewDelegate {
 public:
  void mapViewDidTapInfoWindowOfMarker(KRVMapView&, const std::shared_ptr<KRVMarker>&) override {}
  void mapViewDidCloseInfoWindowOfMarker(KRVMapView&,
                                         const std::shared_ptr<KRVMarker>&) override {}
};

TEST_CASE_FIXTURE(PublicMapViewFixture, "Points of interest are tappable only for a delegate "
                                        "that takes their taps") {
  map->mapView()->setTilesEntityProvider(tiles);
  auto plain = std::make_shared<PlainDelegate>();
  map->setDelegate(plain);
  // A delegate with no tap method leaves points of interest untappable. The place-ID method and
  // the method of the other delegate protocol each make them tappable.
  CHECK_FALSE(map->mapView()->shouldMakePOIsTappable());
  auto place = std::make_shared<PlaceDelegate>();
  map->setDelegate(place);
  CHECK(map->mapView()->shouldMakePOIsTappable());
  auto feature = std::make_shared<FeatureDelegate>();
  map->setDelegate(feature);
  CHECK(map->mapView()->shouldMakePOIsTappable());
  CHECK(map->delegate() == feature);
  map->setDelegate(nullptr);
  CHECK_FALSE(map->mapView()->shouldMakePOIsTappable());
  CHECK_FALSE(map->delegate());

  SUBCASE("info-window listeners are counted when the delegate is set") {
    map->setDelegate(std::make_shared<WindowDelegate>());
    // Setting a delegate records one event for each info-window method it implements, and none for
    // the method it lacks.
    CHECK(events->Count("eb") == 1);
    CHECK(events->Count("ebd") == 1);
    CHECK(events->Count("ebl") == 0);
  }
  SUBCASE("a delegate the application released reads as none and hears nothing") {
    auto gone = std::make_shared<RecordingPublicMapDelegate>();
    map->setDelegate(gone);
    // After the application releases the delegate, the map reads it as none, and the camera change
    // that follows must reach nothing.
    gone.reset();
    CHECK_FALSE(map->delegate());
    map->setCamera(KRVCameraPosition::cameraWithLatitude(1, 1, 3));
  }
}

}  // namespace
