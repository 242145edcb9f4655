/*
 * Checks KRVUISettings against a whole public map view from PublicMapViewFixture: how each gesture
 * switch maps to the inner view's mask, when the blocking recogniser exists and which touches it
 * refuses, that a list among the controls keeps its taps and drags from the map, what the
 * my-location and compass buttons do to the camera, and that control switches count only real
 * changes. A last case feeds location updates through the map to the inner view.
 */
#include "mapview/ui_settings.h"

#include <doctest/doctest.h>

#include <memory>

#include "mapview/map_layer.h"
#include "mapview/map_view_test_fixture.h"
#include "platform/ui/table_view.h"
#include "platform/ui/touch.h"
#include "platform/ui/touch_injector.h"

namespace {

TEST_CASE_FIXTURE(PublicMapViewFixture, "Gesture switches drive the inner view's mask") {
  auto settings = map->settings();
  auto inner = map->mapView();
  REQUIRE(settings);
  // The inner view starts with all nine bits, 511; the other cases are worked out against that
  // value.
  CHECK(inner->gestures() == 511);
  CHECK(settings->scrollGestures());
  CHECK(settings->zoomGestures());

  struct Case {
    const char* name;
    void (KRVUISettings::*set)(bool);
    uint32_t bits;
  };
  // Member-function pointers let one loop drive every switch; each turned off must clear exactly
  // its bits, for example zoom gives 511 & ~0x132 = 205.
  const Case cases[] = {
      {"scroll", &KRVUISettings::setScrollGestures, 1},
      {"zoom", &KRVUISettings::setZoomGestures, 0x132},
      {"tilt", &KRVUISettings::setTiltGestures, 8},
      {"rotate", &KRVUISettings::setRotateGestures, 4},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    ((*settings).*c.set)(false);
    CHECK((inner->gestures() & c.bits) == 0);
    CHECK(inner->gestures() == (511u & ~c.bits));
    ((*settings).*c.set)(true);
    CHECK(inner->gestures() == 511);
  }

  SUBCASE("one zoom bit off turns the zoom switch off") {
    // Bit 16 is one of the four zoom bits, so clearing it alone turns the zoom switch off, and
    // setZoomGestures(true) sets all four again.
    settings->setGestureBits(16, false);
    CHECK_FALSE(settings->zoomGestures());
    settings->setZoomGestures(true);
    CHECK(settings->zoomGestures());
  }
  SUBCASE("the blocking recogniser exists while some public gesture is on") {
    REQUIRE(settings->blockingGestureRecognizer());
    // Only the public bits are cleared, leaving 192; with none of them on, the recogniser goes
    // away.
    settings->setAllGesturesEnabled(false);
    CHECK(inner->gestures() == (511u & ~0x13Fu));
    CHECK_FALSE(settings->blockingGestureRecognizer());
    settings->setTiltGestures(true);
    CHECK(settings->blockingGestureRecognizer());
    // Even with tilt on, no consuming means no recogniser.
    settings->setConsumesGesturesInView(false);
    CHECK_FALSE(settings->blockingGestureRecognizer());
  }
  SUBCASE("a marker drag shadows the mask; switches made meanwhile apply afterwards") {
    // Shadowing clears the inner public bits while the recogniser stays.
    settings->enableShadowGestureMask();
    CHECK(inner->gestures() == (511u & ~0x13Fu));
    // Made during the shadow, this change reaches the inner view only once the shadow lifts, as
    // 511 & ~1 = 510.
    settings->setScrollGestures(false);
    CHECK(inner->gestures() == (511u & ~0x13Fu));
    CHECK(settings->blockingGestureRecognizer());
    settings->disableShadowGestureMask();
    CHECK(inner->gestures() == 510);
  }
}

// A host scroll view.
class ScrollingView : public platform::View, public KRVScrollingView {
 public:
  bool isScrollEnabled() const override { return enabled; }
  bool enabled = true;
};

TEST_CASE_FIXTURE(PublicMapViewFixture, "The blocking recogniser leaves touches of scrolling "
                                        "controls alone") {
  Show();
  auto settings = map->settings();
  auto recognizer = settings->blockingGestureRecognizer();
  REQUIRE(recognizer);
  // The scroller sits on the map with a child inside it; outer is never added to any view.
  auto scroller = platform::View::make<ScrollingView>({0, 0, 50, 50});
  auto inside = platform::View::create({0, 0, 10, 10});
  scroller->addSubview(inside);
  map->addSubview(scroller);
  auto outer = platform::View::make<ScrollingView>({0, 0, 10, 10});

  platform::Touch touch(1, window, {5, 5}, 0);
  CHECK(settings->gestureRecognizerShouldReceiveTouch(*recognizer, touch));  // no view
  // No scrolling view lies between the inner view and the map, so the touch is accepted.
  touch.setView(map->mapView());
  CHECK(settings->gestureRecognizerShouldReceiveTouch(*recognizer, touch));
  touch.setView(inside);
  // The enabled scroller lies between the child and the map, so the touch is refused; once
  // scrolling is disabled it is accepted.
  CHECK_FALSE(settings->gestureRecognizerShouldReceiveTouch(*recognizer, touch));
  scroller->enabled = false;
  CHECK(settings->gestureRecognizerShouldReceiveTouch(*recognizer, touch));
  touch.setView(outer);  // never meets the map
  CHECK(settings->gestureRecognizerShouldReceiveTouch(*recognizer, touch));
}

// Rows of 40 points that record the rows selected.
class ListedRows : public platform::TableViewDataSource, public platform::TableViewDelegate {
 public:
  explicit ListedRows(size_t count) : count(count) {}
  size_t numberOfRows(platform::TableView&) override { return count; }
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, size_t) override {
    // Every row gets an empty cell; only the row height matters here.
    return platform::View::make<platform::TableViewCell>({});
  }
  void didSelectRow(platform::TableView&, size_t row) override { selected.push_back(row); }
  size_t count;
  std::vector<size_t> selected;
};

TEST_CASE_FIXTURE(PublicMapViewFixture, "A list among the map's controls takes its own taps and "
                                        "drags while the map's touches are consumed") {
  Show();
  Settle();
  REQUIRE(map->settings()->blockingGestureRecognizer());
  // Three rows in view, as the floor picker shows them: a list that fits does not scroll (the
  // blocking recogniser takes its touches too), a longer one does (it keeps them).
  struct Case {
    size_t rows;
    bool scrolls;
  };
  // The table is 120 points tall with 40-point rows, so three rows fit: the three-row list is not
  // scrollable, the ten-row list is.
  for (const Case c : {Case{3, false}, Case{10, true}}) {
    CAPTURE(c.rows);
    auto rows = std::make_shared<ListedRows>(c.rows);
    auto table = platform::TableView::create({200, 300, 52, 120});
    table->setRowHeight(40);
    table->setDataSource(std::weak_ptr<platform::TableViewDataSource>(rows));
    table->setTableDelegate(rows);
    table->setScrollEnabled(c.scrolls);
    // The table goes into the same superview as the floor picker's holder.
    map->settings()->settingsView()->floorPickerHolder()->superview()->addSubview(table);
    map->layoutIfNeeded();
    const auto camera = map->camera();
    // Empties the delegate's record so the check after the touches sees only what they caused.
    delegate->Take();

    platform::TouchInjector fingers{window};
    // x 226 is mid-table (200 + 26); y 360 is 60 points down, inside row 1 (40 to 80).
    fingers.tap({226, 300 + 60});
    CHECK(rows->selected == std::vector<size_t>{1});
    CHECK(table->selectedRow() == 1u);
    // A finger that leaves its row selects nothing; on the longer list the drag scrolls it.
    fingers.drag({226, 300 + 100}, {226, 300 + 20}, 0.2, 8);
    CHECK(rows->selected == std::vector<size_t>{1});
    CHECK((table->contentOffset().y > 0) == c.scrolls);
    // The map itself neither moved nor heard of a gesture.
    Settle();
    CHECK(map->camera()->target().latitude == camera->target().latitude);
    CHECK(map->camera()->target().longitude == camera->target().longitude);
    CHECK(delegate->Take().empty());
    table->removeFromSuperview();
  }
}

// A location at 48.2, 16.37 is fed through the provider; a tap from zoom 8 must jump to 15, one
// from zoom 12 must keep 12, and both must reset the viewing angle from 30 to 0.
TEST_CASE_FIXTURE(PublicMapViewFixture, "The my-location button moves to the location") {
  Show();
  map->setMyLocationEnabled(true);
  auto provider = map->locationProvider();
  provider->locationManagerDidUpdateLocations(*provider->locationManager(),
                                              {platform::Location(48.2, 16.37)});
  REQUIRE(map->myLocation());

  struct Case {
    float zoom;
    float expectedZoom;
  };
  for (const Case& c : {Case{8, 15}, Case{12, 12}}) {
    CAPTURE(c.zoom);
    map->setCamera(std::make_shared<KRVCameraPosition>(platform::LocationCoordinate2D{0, 0},
                                                       c.zoom, 0, 30));
    map->settings()->didTapMyLocationButton();
    CHECK(map->mapLayer().cameraLatitude() == doctest::Approx(48.2));
    CHECK(map->mapLayer().cameraLongitude() == doctest::Approx(16.37));
    CHECK(map->mapLayer().cameraZoomLevel() == doctest::Approx(c.expectedZoom));
    CHECK(map->mapLayer().cameraViewingAngle() == 0);
  }
  // One count per tap in the loop.
  CHECK(events->Count("ul") == 2);

  SUBCASE("a delegate that handles the tap keeps the camera") {
    class Handling : public KRVMapViewDelegate {
     public:
      bool didTapMyLocationButtonForMapView(KRVMapView&) override { return true; }
    };
    auto handling = std::make_shared<Handling>();
    map->setDelegate(handling);
    // Zoom 8 is below the threshold, so the unchanged zoom shows that the settings did not act.
    map->setCamera(KRVCameraPosition::cameraWithLatitude(1, 2, 8));
    map->settings()->didTapMyLocationButton();
    CHECK(map->mapLayer().cameraLatitude() == doctest::Approx(1));
    CHECK(map->mapLayer().cameraZoomLevel() == 8);
  }
  SUBCASE("switching my location off forgets the location") {
    map->setMyLocationEnabled(false);
    CHECK_FALSE(map->myLocation());
    CHECK_FALSE(map->mapView()->isMyLocationAvailable());
  }
}

TEST_CASE_FIXTURE(PublicMapViewFixture, "Control switches count their changes") {
  auto settings = map->settings();
  const bool compass = settings->compassButton();
  // Setting the current value records neither event.
  settings->setCompassButton(compass);
  CHECK(events->Count("uc") + events->Count("uch") == 0);
  settings->setCompassButton(!compass);
  settings->setMyLocationButton(!settings->myLocationButton());
  // Flipping each switch once records exactly one event of its pair.
  CHECK(events->Count(compass ? "uch" : "uc") == 1);
  CHECK(events->Count("uL") + events->Count("uLh") == 1);

  SUBCASE("a map of type none shows no copyright text") {
    map->setMapType(kKRVTypeNone);
    CHECK(settings->settingsView()->copyrightTextHidden());
    map->setMapType(kKRVTypeNormal);
    CHECK_FALSE(settings->settingsView()->copyrightTextHidden());
  }
  SUBCASE("the compass turns the map back to north") {
    // The camera points at bearing 90 before the compass tap brings it to 0.
    map->setCamera(std::make_shared<KRVCameraPosition>(platform::LocationCoordinate2D{0, 0}, 5,
                                                       90, 0));
    settings->didTapCompassButton();
    CHECK(events->Count("uC") == 1);
    CHECK(map->mapLayer().cameraBearing() == 0);
  }
}

}  // namespace

namespace {

// Before my location is enabled, a provider update does not reach the inner view; afterwards
// accuracy, latitude and bearing arrive, with a bearing of -1 reported as kKRVAngleInvalid.
TEST_CASE_FIXTURE(PublicMapViewFixture, "Location updates reach the inner view while enabled") {
  Show();
  auto provider = map->locationProvider();
  const platform::Location here({48.2, 16.37}, 0, 12, -1, -1, -1, platform::Date::now());
  map->locationProviderDidUpdateLocation(*provider, here, -1);
  CHECK_FALSE(map->mapView()->isMyLocationAvailable());  // the provider is off

  map->setMyLocationEnabled(true);
  // Enabling my location counts one event.
  CHECK(events->Count("om") == 1);
  provider->locationManagerDidUpdateLocations(*provider->locationManager(), {here});
  CHECK(map->mapView()->isMyLocationAvailable());
  CHECK(map->mapView()->userLatitude() == doctest::Approx(48.2));
  CHECK(map->mapView()->userAccuracy() == 12);
  CHECK(map->mapView()->userBearing() == kKRVAngleInvalid);

  map->locationProviderDidUpdateLocation(*provider, here, 90);
  CHECK(map->mapView()->userBearing() == 90);
  // The inner view's dot provider has the position once the layer has shown it.
  Frame();
  auto dot = map->myLocationEntityProvider();
  REQUIRE(dot);
  CHECK(dot->isEnabled());
  CHECK(dot->location().latitude() == doctest::Approx(48.2).epsilon(1e-5));
  // Without a heading the bearing keeps its last value.
  const platform::Location there({48.3, 16.37}, 0, 12, -1, -1, -1, platform::Date::now());
  map->locationProviderDidUpdateLocation(*provider, there, -1);
  CHECK(map->mapView()->userLatitude() == doctest::Approx(48.3));
  CHECK(map->mapView()->userBearing() == 90);
}

}  // namespace
