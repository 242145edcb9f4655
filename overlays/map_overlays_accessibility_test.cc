// Overlays on a public map as a screen reader finds them: read the way a host reads any view's
// elements, the map offers the overlays on screen in the order they were added, then itself.

#include <doctest/doctest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "overlays/map_overlays_test_support.h"
#include "overlays/marker.h"
#include "overlays/path.h"
#include "overlays/polygon.h"
#include "overlays/polyline.h"
#include "platform/ui/accessibility_navigation.h"

namespace map_overlays_accessibility_cases {

// The labels of the elements of the window up to and including the map's own ("map"); the
// map's controls, which come after it, are left out. Empty when the map offers nothing.
std::string MapElementLabels(KRVMapView& map, const std::shared_ptr<platform::Window>& window) {
  const auto mapElement = map.mapView()->accessibility()->mapAccessibilityElement();
  const auto all = platform::AccessibilityElementsInView(window);
  auto end = std::find(all.begin(), all.end(), mapElement);
  if (end == all.end()) return "";
  std::string labels;
  for (auto it = all.begin(); it != std::next(end); ++it) {
    if (!labels.empty()) labels += ", ";
    labels += *it == mapElement ? "map" : (*it)->accessibilityLabel();
  }
  return labels;
}

TEST_CASE_FIXTURE(OverlayMapsFixture,
                  "A screen reader finds the map's overlays on screen, then the map") {
  Settle();
  auto marker = KRVMarker::markerWithPosition({10, 20});
  marker->setTitle("marker");
  marker->setMap(a);
  auto polygon = KRVPolygon::polygonWithPath(
      KRVPath::pathWithVector({{10.01, 20.01}, {10.02, 20.03}, {10.03, 20.01}}));
  polygon->setTitle("polygon");
  polygon->setMap(a);
  // Far beyond the view: registered, but not offered.
  auto faraway = KRVPolyline::polylineWithPath(KRVPath::pathWithVector({{-40, -100}, {-41, -101}}));
  faraway->setTitle("faraway");
  faraway->setMap(a);
  Settle();

  // Hidden at creation.
  CHECK(MapElementLabels(*a, window) == "");

  a->setAccessibilityElementsHidden(false);
  CHECK(MapElementLabels(*a, window) == "marker, polygon, map");

  // A marker leaving the map leaves the list with it.
  marker->setMap(nullptr);
  CHECK(MapElementLabels(*a, window) == "polygon, map");

  a->setAccessibilityElementsHidden(true);
  CHECK(MapElementLabels(*a, window) == "");
}

}  // namespace map_overlays_accessibility_cases
