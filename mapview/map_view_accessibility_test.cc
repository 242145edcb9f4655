// The public map view as a screen reader walks it: the elements it offers once they are switched
// on, read the way a host reads any view's elements.

#include <doctest/doctest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "mapview/entity_accessible_ui_item.h"
#include "mapview/map_view_test_fixture.h"
#include "platform/ui/accessibility_navigation.h"

namespace map_view_accessibility_cases {

using Elements = std::vector<std::shared_ptr<platform::AccessibilityObject>>;

// An item at a coordinate, framed by the map the way a marker is.
class CoordinateItem : public KRVEntityAccessibleUIItem {
 public:
  CoordinateItem(std::string label, double latitude, double longitude)
      : point_(krvcore::model::Point2D::MakeWithLatLong(latitude, longitude)) {
    setIsAccessibilityElement(true);
    setAccessibilityLabel(std::move(label));
  }
  platform::Rect accessibilityFrame() const override {
    auto container = mapAccessibilityContainer();
    return container ? container->accessibilityFrameForPoint(point_) : platform::Rect();
  }

 private:
  krvcore::model::Point2D point_;
};

// The elements of the map up to and including the map's own, as the screen reader reads the
// window, named by their labels ("map" for the map's own); the map's controls, which come after,
// are left out.
std::string MapElements(const std::shared_ptr<platform::Window>& window,
                        const std::shared_ptr<platform::AccessibilityObject>& mapElement) {
  const Elements all = platform::AccessibilityElementsInView(window);
  auto end = std::find(all.begin(), all.end(), mapElement);
  if (end == all.end()) return "";
  std::string names;
  for (auto it = all.begin(); it != std::next(end); ++it) {
    names +=
        (names.empty() ? "" : ", ") + (*it == mapElement ? "map" : (*it)->accessibilityLabel());
  }
  return names;
}

TEST_CASE_FIXTURE(PublicMapViewFixture,
                  "A screen reader finds the map's items and then the map itself") {
  map->setCamera(KRVCameraPosition::cameraWithLatitude(10, 20, 6));
  Show();
  Settle();
  KRVVectorMapView& inner = *map->mapView();
  auto first = std::make_shared<CoordinateItem>("first", 10, 20);
  auto offScreen = std::make_shared<CoordinateItem>("off screen", -40, -100);
  auto second = std::make_shared<CoordinateItem>("second", 11, 21);
  inner.addAccessibleUIItem(first);
  inner.addAccessibleUIItem(offScreen);
  inner.addAccessibleUIItem(second);
  const auto mapElement = inner.accessibility()->mapAccessibilityElement();

  // A new map keeps its elements hidden.
  CHECK(map->accessibilityElementsHidden());
  CHECK(MapElements(window, mapElement) == "");

  map->setAccessibilityElementsHidden(false);
  CHECK_FALSE(map->accessibilityElementsHidden());
  CHECK(MapElements(window, mapElement) == "first, second, map");
  CHECK(inner.accessibilityElementCount() == 3);
  CHECK(mapElement->accessibilityFrame() == platform::Rect(0, 0, 320, 480));

  // The focus arriving from the screen reader moves the item to just before the map element.
  platform::AccessibilityFocus::focus(first);
  CHECK(MapElements(window, mapElement) == "second, first, map");
  platform::AccessibilityFocus::focus(nullptr);

  // The camera moving to the off-screen item brings it in and leaves the others out.
  map->setCamera(KRVCameraPosition::cameraWithLatitude(-40, -100, 6));
  Settle();
  CHECK(MapElements(window, mapElement) == "off screen, map");

  map->setAccessibilityElementsHidden(true);
  CHECK(map->accessibilityElementsHidden());
  CHECK(MapElements(window, mapElement) == "");
  CHECK(inner.accessibilityElementCount() == 0);
}

}  // namespace map_view_accessibility_cases
