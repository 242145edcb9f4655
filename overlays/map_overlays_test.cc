/*
 * Tests KRVMapOverlays through the fixture's two maps `a` and `b`: overlays moving between maps,
 * updates a map refuses, markup that loses its geometry, clearing, marker and markup taps, info
 * windows, and snapshot readiness. Each test acts through the public map and overlay calls, then
 * reads the overlay slot's state through `Overlays(map)`. It also checks the codes each map's
 * services recorded, the shared `events` sink, and the entries the delegate logged, which
 * `delegate->Take()` drains so each check sees only the latest calls.
 */
#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "mapview/camera_update.h"
#include "mapview/coordinate_bounds.h"
#include "overlays/circle.h"
#include "overlays/ground_overlay.h"
#include "overlays/map_overlays.h"
#include "overlays/map_overlays_test_support.h"
#include "overlays/marker_test_support.h"
#include "overlays/path.h"
#include "overlays/polygon.h"
#include "overlays/polyline.h"

namespace {

// Three points around the marker position {10,20}, so drawings land on screen.
std::shared_ptr<KRVPath> Line() {
  return KRVPath::pathWithVector({{10, 20}, {10.01, 20.01}, {10.02, 20}});
}

std::shared_ptr<KRVMarker> TitledMarker(const std::string& title) {
  auto marker = KRVMarker::markerWithPosition({10, 20});
  marker->setTitle(title);
  return marker;
}

// Collects the overlays reported to it, so a test can check that taps reach the manager.
class RecordingManager : public KRVOverlayManager {
 public:
  void overlayTapped(const std::shared_ptr<KRVOverlay>& overlay) override {
    tapped.push_back(overlay);
  }
  std::vector<std::shared_ptr<KRVOverlay>> tapped;
};

}  // namespace

TEST_CASE_FIXTURE(OverlayMapsFixture, "An overlay moved to another map is drawn there anew") {
  auto line = KRVPolyline::polylineWithPath(Line());
  line->setTitle("line");
  line->setMap(a);
  const uint64_t first = line->overlayID();
  CHECK(first != 0);
  CHECK(Overlays(a).markupOverlays().at(first) == line);
  CHECK(servicesA->Count("la") == 1);

  // Moving the line to `b` removes it from `a`'s services and gives it a new nonzero id on `b`.
  line->setMap(b);
  CHECK(servicesA->Count("lr") == 1);
  CHECK(servicesB->Count("la") == 1);
  CHECK(Overlays(a).overlays().empty());
  CHECK(Overlays(a).markupOverlays().empty());
  CHECK(Overlays(b).overlays().count(line) == 1);
  CHECK(line->overlayID() != 0);
  CHECK(line->overlayID() != first);
  // Overlay events go to each map's own graph, never the shared sink.
  CHECK(events->Count("la") == 0);
  CHECK(events->Count("lr") == 0);
}

TEST_CASE_FIXTURE(OverlayMapsFixture, "Updates a map does not accept change nothing there") {
  auto onB = KRVPolyline::polylineWithPath(Line());
  onB->setMap(b);
  auto loose = KRVPolyline::polylineWithPath(Line());
  auto marker = TitledMarker("m");
  marker->setMap(a);
  Settle();
  REQUIRE(a->isSnapshotReady());
  // A copy of the codes so far; the loop checks that neither refused update adds any.
  const auto codes = servicesA->codes;

  struct Case {
    const char* name;
    std::shared_ptr<KRVOverlay> overlay;
  };
  // Neither an overlay owned by `b` nor one on no map changes `a`'s sets, service codes or
  // snapshot readiness. The overlay on `b` stays on `b`.
  for (const Case& c : {Case{"an overlay of another map", onB}, Case{"an unknown one on none", loose}}) {
    CAPTURE(c.name);
    a->updateOverlay(c.overlay);
    CHECK(Overlays(a).overlays().size() == 1);
    CHECK(Overlays(a).markupOverlays().empty());
    CHECK(servicesA->codes == codes);
    CHECK(a->isSnapshotReady());
  }
  CHECK(onB->map() == b);
}

TEST_CASE_FIXTURE(OverlayMapsFixture, "Drawings left with nothing to draw are removed") {
  SUBCASE("a polyline whose path is emptied") {
    auto line = KRVPolyline::polylineWithPath(Line());
    line->setMap(a);
    const uint64_t first = line->overlayID();
    REQUIRE(first != 0);
    // An empty path takes the line out of the markup, and its id drops to 0, yet it stays among
    // the map's overlays. Restoring a path draws it again under a fresh id.
    line->setPath(KRVPath::path());
    CHECK(line->overlayID() == 0);
    CHECK(Overlays(a).markupOverlays().empty());
    CHECK(Overlays(a).overlays().count(line) == 1);
    line->setPath(Line());
    CHECK(line->overlayID() != 0);
    CHECK(line->overlayID() != first);
    CHECK(Overlays(a).markupOverlays().at(line->overlayID()) == line);
  }
  SUBCASE("a circle whose radius turns negative") {
    auto circle = KRVCircle::circleWithPosition({10, 20}, 300);
    circle->setMap(a);
    REQUIRE(circle->polygon()->overlayID() != 0);
    // A negative radius leaves the circle's polygon with nothing to draw, so it loses its id in
    // the same way.
    circle->setRadius(-1);
    CHECK(circle->polygon()->overlayID() == 0);
    CHECK(Overlays(a).markupOverlays().empty());
    circle->setRadius(300);
    CHECK(circle->polygon()->overlayID() != 0);
  }
  // The drawn item leaves the markup behaviour at the next frame.
  Frames(2);
  // After the frames, every markup entry's key matches its overlay's current id.
  for (const auto& [id, overlay] : Overlays(a).markupOverlays()) CHECK(overlay->overlayID() == id);
}

TEST_CASE_FIXTURE(OverlayMapsFixture, "Clear closes the info window first, then empties the map") {
  auto marker = TitledMarker("m");
  marker->setTappable(true);
  marker->setMap(a);
  auto line = KRVPolyline::polylineWithPath(Line());
  line->setMap(a);
  auto polygon = KRVPolygon::polygonWithPath(Line());
  polygon->setMap(a);
  auto ground = KRVGroundOverlay::groundOverlayWithBounds(
      std::make_shared<KRVCoordinateBounds>(KRVCoordinate{10, 20}, KRVCoordinate{10.01, 20.01}),
      SolidImage(4, 4, 0xFF0000FF));
  ground->setMap(a);
  a->setSelectedMarker(marker);
  REQUIRE(a->selectedMarker() == marker);
  REQUIRE(Overlays(a).currentInfoWindow());
  delegate->Take();

  a->clear();
  // The close is the only delegate entry logged, and it comes before the map is emptied.
  CHECK(delegate->Take() == std::vector<std::string>{"close m"});
  CHECK_FALSE(a->selectedMarker());
  CHECK(Overlays(a).overlays().empty());
  CHECK(Overlays(a).markupOverlays().empty());
  CHECK(Overlays(a).tappableOverlays().empty());
  CHECK(Overlays(a).layerProviders().empty());
  // Each removal code is recorded once on `a`'s services.
  for (const char* code : {"mr", "lr", "sr", "gr"}) {
    CAPTURE(code);
    CHECK(servicesA->Count(code) == 1);
  }
  CHECK(events->Count("oc") == 1);
  CHECK_FALSE(marker->map());
  CHECK_FALSE(line->map());
}

// Map `b` has no overlay slot: clearing it still records one event without creating a slot, and a
// selection is refused.
TEST_CASE("A map without overlays clears and refuses selections without a slot") {
  OverlayMapsFixture f;
  f.b->clear();
  CHECK(f.events->Count("oc") == 1);
  CHECK_FALSE(f.b->overlayHandler());
  f.b->setSelectedMarker(TitledMarker("elsewhere"));
  CHECK_FALSE(f.b->selectedMarker());
}

TEST_CASE_FIXTURE(OverlayMapsFixture, "Marker taps select, deselect or leave it to the delegate") {
  auto marker = TitledMarker("m");
  marker->setTappable(true);
  marker->setMap(a);
  Frames(4);

  struct Case {
    const char* name;
    bool handled;
    bool selectedBefore;
    std::vector<std::string> log;
    bool selectedAfter;
    bool cameraMoves;
  };
  // Each case sets the delegate's answer and the selection before the tap, then checks the log,
  // the selection, the info window and whether the camera moved.
  const Case cases[] = {
      {"a first tap selects and moves the camera", false, false, {"tap marker m"}, true, true},
      {"a second tap deselects", false, true, {"tap marker m", "close m"}, false, false},
      {"a delegate answering yes", true, false, {"tap marker m"}, false, false},
      {"a delegate answering yes keeps the selection", true, true, {"tap marker m"}, true, false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    a->setSelectedMarker(c.selectedBefore ? marker : nullptr);
    // The camera starts off the marker, so a move toward it at latitude 10 can be measured.
    a->moveCamera(*KRVCameraUpdate::setTarget({9.99, 19.99}));
    Frames(3);
    delegate->Take();
    delegate->handlesMarkerTaps = c.handled;
    const auto before = a->camera()->target();
    marker->wasTapped();
    CHECK(delegate->Take() == c.log);
    CHECK((a->selectedMarker() == marker) == c.selectedAfter);
    CHECK(static_cast<bool>(Overlays(a).currentInfoWindow()) == c.selectedAfter);
    // Thirty frames let any camera animation finish before the target is compared.
    Frames(30);
    const auto after = a->camera()->target();
    const bool moved = std::abs(after.latitude - before.latitude) > 1e-6;
    CHECK(moved == c.cameraMoves);
    if (c.cameraMoves) CHECK(after.latitude == doctest::Approx(10).epsilon(1e-6));
  }
}

TEST_CASE_FIXTURE(OverlayMapsFixture, "Taps on markup report the circle, or only to a manager") {
  auto circle = KRVCircle::circleWithPosition({10, 20}, 300);
  circle->setTitle("circle");
  circle->setTappable(true);
  circle->setMap(a);
  auto managed = KRVPolyline::polylineWithPath(Line());
  managed->setTitle("managed");
  auto manager = std::make_shared<RecordingManager>();
  managed->setManager(manager);
  managed->setMap(a);
  auto& overlays = Overlays(a);

  // The id of the circle's drawn polygon reports the circle itself to the delegate.
  overlays.markupProviderItemTapped(*overlays.markupProvider(), circle->polygon()->overlayID());
  CHECK(delegate->Take() == std::vector<std::string>{"tap overlay circle"});
  // An overlay with a manager is reported only to the manager; the delegate logs nothing.
  overlays.markupProviderItemTapped(*overlays.markupProvider(), managed->overlayID());
  CHECK(delegate->Take().empty());
  REQUIRE(manager->tapped.size() == 1);
  CHECK(manager->tapped[0] == managed);
  // An id no overlay stands for reports nothing.
  overlays.markupProviderItemTapped(*overlays.markupProvider(), 0xFFFFFFFF);
  CHECK(delegate->Take().empty());
}

TEST_CASE_FIXTURE(OverlayMapsFixture, "A bare tap closes the window before the delegate hears it") {
  auto marker = TitledMarker("m");
  marker->setMap(a);
  a->setSelectedMarker(marker);
  delegate->Take();
  // The close is logged before the delegate's tap, and the selection is gone afterwards.
  a->vectorMapViewDidTapCoordinate(*a->mapView(), {1, 2}, 5);
  CHECK(delegate->Take() == std::vector<std::string>{"close m", "tap at"});
  CHECK(delegate->tapped.latitude == 1);
  CHECK_FALSE(a->selectedMarker());
}

TEST_CASE_FIXTURE(OverlayMapsFixture, "The info window follows the marker's title and snippet") {
  auto marker = TitledMarker("m");
  marker->setMap(a);
  a->setSelectedMarker(marker);
  auto first = Overlays(a).currentInfoWindow();
  REQUIRE(first);
  marker->setSnippet("more");
  // Changing the snippet rebuilds the default window, so a different view is shown.
  CHECK(Overlays(a).currentInfoWindow() != first);
  delegate->Take();
  // With nothing left to show the window closes but the marker stays selected.
  marker->setTitle(std::nullopt);
  marker->setSnippet(std::nullopt);
  CHECK(delegate->Take() == std::vector<std::string>{"close ?"});
  CHECK_FALSE(Overlays(a).currentInfoWindow());
  CHECK(a->selectedMarker() == marker);
  // Taken off the map, it is deselected.
  marker->setMap(nullptr);
  CHECK_FALSE(a->selectedMarker());
}

TEST_CASE_FIXTURE(OverlayMapsFixture, "The snapshot waits four frames after an overlay change") {
  Settle();
  REQUIRE(a->isSnapshotReady());
  auto line = KRVPolyline::polylineWithPath(Line());
  line->setMap(a);
  CHECK_FALSE(a->isSnapshotReady());
  // Readiness stays false for three ticks after the change and returns on the fourth.
  for (int frame = 1; frame <= 3; ++frame) {
    Tick();
    CAPTURE(frame);
    CHECK_FALSE(a->isSnapshotReady());
  }
  Tick();
  CHECK(a->isSnapshotReady());
}

TEST_CASE_FIXTURE(OverlayMapsFixture, "A popping marker holds the snapshot back until it ends") {
  Settle();
  auto marker = TitledMarker("m");
  marker->setAppearAnimation(1);
  marker->setMap(a);
  auto& stickers = *Overlays(a).stickersProvider();
  bool popped = false;
  // Runs at most 60 frames and stops once the animation has been seen and has ended. Every frame
  // that animates must hold the snapshot back.
  for (int i = 0; i < 60 && !(popped && !stickers.hasAnimatingStickers()); ++i) {
    Frame();
    if (stickers.hasAnimatingStickers()) {
      popped = true;
      CHECK_FALSE(a->isSnapshotReady());
    }
  }
  REQUIRE(popped);
  Settle();
  CHECK(a->isSnapshotReady());
}
