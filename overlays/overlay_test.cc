/*
 * Checks the overlay base against a map fixture whose handler records each hand-over. It covers
 * when setMap and the setters tell a map and in which order, how item ids are reset and assigned,
 * and the main-thread checks. It also covers the drawing priority mapping, copies and
 * accessibility strings.
 */
#include "overlays/overlay.h"

#include <doctest/doctest.h>

#include <climits>

#include "overlays/overlay_test_support.h"

namespace {

// The smallest concrete overlay: a class name, and a copy built from the base's properties.
class TestOverlay : public KRVOverlay {
 public:
  std::string className() const override { return "TestOverlay"; }
  std::shared_ptr<KRVOverlay> copy() const override {
    auto copy = std::make_shared<TestOverlay>();
    copyOverlayPropertiesTo(*copy);
    return copy;
  }
};

}  // namespace

TEST_CASE_FIXTURE(OverlayMapFixture, "Overlays hand themselves to their map") {
  auto overlay = std::make_shared<TestOverlay>();
  overlay->setZIndex(3);
  CHECK(handler->calls.empty());  // on no map: nothing to tell

  overlay->setMap(map);
  auto calls = handler->Take();
  REQUIRE(calls.size() == 1);
  CHECK(calls[0].map == map.get());
  CHECK(calls[0].overlayMap == map);
  // The first hand-over to this map gives the overlay id 1.
  CHECK(overlay->overlayID() == 1);

  SUBCASE("setters hand over even when the value is unchanged") {
    // These repeat the stored values, yet each of the three setters hands over.
    overlay->setZIndex(3);
    overlay->setTappable(false);
    overlay->setTitle(std::nullopt);
    CHECK(handler->Take().size() == 3);
    overlay->setUserData(std::make_shared<int>(1));
    CHECK(handler->calls.empty());
  }
  SUBCASE("the same map again changes nothing") {
    overlay->setMap(map);
    CHECK(handler->calls.empty());
    CHECK(overlay->overlayID() == 1);
  }
  SUBCASE("moving to another map tells the old one first, with the overlay off it") {
    auto other = KRVMapView::mapWithIndividualBackend(services, {0, 0, 100, 100}, nullptr);
    other->setOverlayHandler(handler);
    overlay->setMap(other);
    calls = handler->Take();
    REQUIRE(calls.size() == 2);
    CHECK(calls[0].map == map.get());
    // The old map is told first, with the overlay off it but still holding id 1. The new map is
    // then told with the id reset to 0, and it gives id 2.
    CHECK(calls[0].overlayMap == nullptr);
    CHECK(calls[0].overlayID == 1);
    CHECK(calls[1].map == other.get());
    CHECK(calls[1].overlayMap == other);
    CHECK(calls[1].overlayID == 0);
    CHECK(overlay->overlayID() == 2);
  }
  SUBCASE("leaving the map resets the item id") {
    overlay->setMap(nullptr);
    calls = handler->Take();
    REQUIRE(calls.size() == 1);
    CHECK(calls[0].overlayMap == nullptr);
    CHECK(overlay->overlayID() == 0);
    CHECK(overlay->map() == nullptr);
  }
  SUBCASE("off the main thread setMap raises before any change") {
    // setMap checks the thread before anything else, so the map and id stay as they were.
    CHECK(RaisedOffMainThread([&] { overlay->setMap(nullptr); }) == "KRVThreadException");
    CHECK(overlay->map() == map);
    CHECK(overlay->overlayID() == 1);
    // The other setters store first and raise from the hand-over.
    CHECK(RaisedOffMainThread([&] { overlay->setZIndex(9); }) == "KRVThreadException");
    CHECK(overlay->zIndex() == 9);
    CHECK(handler->calls.empty());
  }
}

TEST_CASE_FIXTURE(PublicMapViewFixture, "A map with an empty overlay slot takes nothing") {
  auto overlay = std::make_shared<TestOverlay>();
  overlay->setMap(map);
  overlay->setTitle("t");
  CHECK(overlay->map() == map);
  // With no overlay slot nothing assigns an id, but the overlay still records its map.
  CHECK(overlay->overlayID() == 0);
  CHECK(map->imageTileProviderForTileLayer(nullptr) == nullptr);
}

TEST_CASE("Overlays off a map still refuse other threads") {
  auto overlay = std::make_shared<TestOverlay>();
  // The title is stored before the thread check raises; user data has no check at all.
  CHECK(RaisedOffMainThread([&] { overlay->setTitle("x"); }) == "KRVThreadException");
  CHECK(overlay->title() == "x");
  CHECK_FALSE(RaisedOffMainThread([&] { overlay->setUserData(nullptr); }));
}

TEST_CASE("The drawing priority flips the sign bit of the z-index") {
  // Flipping the sign bit maps INT32_MIN to 0 and INT32_MAX to all ones, so unsigned order follows
  // z-index order across the whole range.
  const std::pair<int32_t, uint32_t> cases[] = {
      {-1, 0x7FFFFFFFu}, {0, 0x80000000u}, {1, 0x80000001u}, {INT32_MIN, 0u}, {INT32_MAX, ~0u}};
  for (auto [zIndex, priority] : cases) {
    CAPTURE(zIndex);
    CHECK(KRVOverlayDrawPriority(zIndex) == priority);
  }
}

TEST_CASE_FIXTURE(OverlayMapFixture, "Copies are on no map and keep the shared properties") {
  auto overlay = std::make_shared<TestOverlay>();
  auto data = std::make_shared<int>(7);
  overlay->setTitle("Harbour");
  overlay->setTappable(true);
  overlay->setZIndex(-4);
  overlay->setUserData(data);
  overlay->setAccessibilityHint("hint");
  overlay->setMap(map);
  REQUIRE(overlay->overlayID() != 0);

  auto copy = overlay->copy();
  CHECK(copy->className() == "TestOverlay");
  CHECK(copy->map() == nullptr);
  // A copy starts with no map and id 0, even though the source is on a map.
  CHECK(copy->overlayID() == 0);
  CHECK(copy->title() == "Harbour");
  CHECK(copy->isTappable());
  CHECK(copy->zIndex() == -4);
  CHECK(copy->userData() == data);
  CHECK(copy->accessibilityHint() == "hint");
  // The copy copied the stored label (none), so it too falls back to its title.
  CHECK(copy->accessibilityLabel() == "Harbour");
}

TEST_CASE("Accessibility of an overlay") {
  auto overlay = std::make_shared<TestOverlay>();
  CHECK(overlay->isAccessibilityElement());
  overlay->setTitle("Pier");
  CHECK(overlay->accessibilityLabel() == "Pier");
  overlay->setAccessibilityLabel("Old pier");
  CHECK(overlay->accessibilityLabel() == "Old pier");
  const std::string id = overlay->accessibilityIdentifier();
  // The identifier is the class name, an underscore and the formatted address, so two live
  // overlays differ.
  CHECK(id.rfind("TestOverlay_0x", 0) == 0);
  CHECK(id != std::make_shared<TestOverlay>()->accessibilityIdentifier());
  // description() appends the title after a space.
  CHECK(overlay->description().find(" Pier") != std::string::npos);
}
