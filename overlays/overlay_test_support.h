#pragma once

// Overlay tests' side of the map: a recording overlay handler in the slot of a real headless map
// view (included by tests only).

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mapview/map_view.h"
#include "mapview/map_view_overlay.h"
#include "mapview/map_view_test_fixture.h"
#include "overlays/overlay.h"
#include "platform/foundation/exception.h"

// Records every hand-over: which map, which overlay, the overlay's map and item id as the map saw
// them. Like the real map, an overlay on this map gets an item id, and one that left it none.
class RecordingOverlayHandler : public KRVMapViewOverlay {
 public:
  struct Call {
    std::string what;
    KRVMapView* map = nullptr;
    std::shared_ptr<KRVOverlay> overlay;
    std::shared_ptr<KRVOverlay> proxy;
    std::shared_ptr<KRVMapView> overlayMap;
    uint64_t overlayID = 0;
  };

  void updateOverlay(KRVMapView& map, const std::shared_ptr<KRVOverlay>& overlay) override {
    calls.push_back({"update", &map, overlay, nullptr, overlay->map(), overlay->overlayID()});
    if (overlay->map().get() == &map && overlay->overlayID() == 0) {
      overlay->setOverlayID(++nextID);
    }
  }
  void registerProxy(KRVMapView& map, const std::shared_ptr<KRVOverlay>& proxy,
                     const std::shared_ptr<KRVOverlay>& overlay) override {
    calls.push_back({"proxy", &map, overlay, proxy, overlay->map(), overlay->overlayID()});
  }
  void didTapMarker(KRVMapView& map, const std::shared_ptr<KRVMarker>&) override {
    calls.push_back({"tap marker", &map, nullptr, nullptr, nullptr, 0});
  }
  void didTapOverlay(KRVMapView& map, const std::shared_ptr<KRVOverlay>& overlay) override {
    calls.push_back({"tap", &map, overlay, nullptr, nullptr, 0});
  }
  void updateTileLayer(KRVMapView& map, const std::shared_ptr<KRVTileLayer>&) override {
    calls.push_back({"tile layer", &map, nullptr, nullptr, nullptr, 0});
  }
  std::shared_ptr<KRVGLImageTileProvider> imageTileProviderForTileLayer(
      KRVMapView&, const std::shared_ptr<KRVTileLayer>&) override {
    return nullptr;
  }
  void clear(KRVMapView& map) override { calls.push_back({"clear", &map, nullptr, nullptr, nullptr, 0}); }

  std::vector<Call> Take() { return std::exchange(calls, {}); }

  std::vector<Call> calls;
  uint64_t nextID = 0;
};

// A headless public map view with the recording handler in its overlay slot.
struct OverlayMapFixture : PublicMapViewFixture {
  std::shared_ptr<RecordingOverlayHandler> handler = std::make_shared<RecordingOverlayHandler>();
  OverlayMapFixture() { map->setOverlayHandler(handler); }
};

// The name of the exception the call raises on another thread; none when it raises nothing.
template <class F>
std::optional<std::string> RaisedOffMainThread(F&& call) {
  std::optional<std::string> raised;
  std::thread([&] {
    try {
      call();
    } catch (const platform::Exception& e) {
      raised = e.name();
    }
  }).join();
  return raised;
}

// The map's accessibility container as the overlays see it: it records what it is asked for and
// answers a frame that tells which question it was.
class RecordingAccessibilityContainer : public platform::AccessibilityObject,
                                        public KRVAccessibilityContainer {
 public:
  void accessibilityElementDidBecomeFocused(platform::AccessibilityObject& element) override {
    focused = &element;
  }
  void accessibilityElementDidLoseFocus(platform::AccessibilityObject& element) override {
    unfocused = &element;
  }
  platform::Rect accessibilityFrameForPoint(const krvcore::model::Point2D&) const override {
    return {1, 0, 0, 0};
  }
  platform::Rect accessibilityFrameForPoints(
      const std::vector<krvcore::model::Point2D>& p) const override {
    points = p;
    return {2, 0, 0, 0};
  }
  platform::Rect accessibilityFrameForRect(const krvcore::model::Rectangle2D& r) const override {
    rect = r;
    return {3, 0, 0, 0};
  }

  platform::AccessibilityObject* focused = nullptr;
  platform::AccessibilityObject* unfocused = nullptr;
  mutable std::vector<krvcore::model::Point2D> points;
  mutable krvcore::model::Rectangle2D rect;
};
