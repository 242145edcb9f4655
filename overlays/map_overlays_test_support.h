#pragma once

// Two headless public map views whose overlays are drawn by the map's own overlay slot, with a
// delegate that records what the map tells it (included by tests only).

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mapview/map_view.h"
#include "mapview/map_view_test_fixture.h"
#include "overlays/map_overlays.h"
#include "overlays/marker.h"
#include "overlays/marker_test_support.h"

// Counts the overlay events a map sends to its own graph.
class CountingMapViewServices : public TestMapViewServices {
 public:
  void addAPIEvent(const std::string& code) override { codes.push_back(code); }
  size_t Count(const std::string& code) const {
    return static_cast<size_t>(std::count(codes.begin(), codes.end(), code));
  }
  std::vector<std::string> codes;
};

// One line per callback, naming the marker or overlay by its title.
class OverlayRecordingDelegate : public KRVMapViewDelegate, public KRVMapViewOrvaneDelegate {
 public:
  using Coordinate = platform::LocationCoordinate2D;

  static std::string Name(const std::shared_ptr<KRVOverlay>& overlay) {
    return overlay && overlay->title() ? *overlay->title() : "?";
  }

  bool mapViewDidTapMarker(KRVMapView&, const std::shared_ptr<KRVMarker>& marker) override {
    log.push_back("tap marker " + Name(marker));
    return handlesMarkerTaps;
  }
  void mapViewDidCloseInfoWindowOfMarker(KRVMapView&,
                                         const std::shared_ptr<KRVMarker>& marker) override {
    log.push_back("close " + Name(marker));
  }
  void mapViewDidTapInfoWindowOfMarker(KRVMapView&,
                                       const std::shared_ptr<KRVMarker>& marker) override {
    log.push_back("tap window " + Name(marker));
  }
  void mapViewDidLongPressInfoWindowOfMarker(KRVMapView&,
                                             const std::shared_ptr<KRVMarker>& marker) override {
    log.push_back("long press window " + Name(marker));
  }
  void mapViewDidTapAtCoordinate(KRVMapView&, Coordinate coordinate) override {
    log.push_back("tap at");
    tapped = coordinate;
  }
  void mapViewDidLongPressAtCoordinate(KRVMapView&, Coordinate coordinate) override {
    log.push_back("long press at");
    tapped = coordinate;
  }
  void mapViewDidTapOverlay(KRVMapView&, const std::shared_ptr<KRVOverlay>& overlay) override {
    log.push_back("tap overlay " + Name(overlay));
  }
  void mapViewDidTapPOIWithID(KRVMapView&, const std::string& featureID, const std::string& name,
                              Coordinate) override {
    log.push_back("poi " + name);
    poiFeatureID = featureID;
  }
  void mapViewDidTapPOIWithPlaceID(KRVMapView&, const std::string& placeID,
                                   const std::string& name, Coordinate) override {
    log.push_back("place " + name);
    placeID_ = placeID;
  }
  void mapViewDidBeginDraggingMarker(KRVMapView&, const std::shared_ptr<KRVMarker>& m) override {
    log.push_back("begin drag " + Name(m));
  }
  void mapViewDidDragMarker(KRVMapView&, const std::shared_ptr<KRVMarker>& m) override {
    log.push_back("drag " + Name(m));
  }
  void mapViewDidEndDraggingMarker(KRVMapView&, const std::shared_ptr<KRVMarker>& m) override {
    log.push_back("end drag " + Name(m));
  }
  void mapViewSnapshotReady(KRVMapView&) override { ++readyCount; }

  std::vector<std::string> Take() { return std::exchange(log, {}); }

  std::vector<std::string> log;
  bool handlesMarkerTaps = false;
  Coordinate tapped{};
  std::string poiFeatureID;
  std::string placeID_;
  int readyCount = 0;
};

// Maps A and B of 320 x 480 points in one headless window under manual time; A is shown.
struct OverlayMapsFixture {
  platform::ManualTimeScope time;
  std::shared_ptr<CountingEventSink> events = std::make_shared<CountingEventSink>();
  std::shared_ptr<CountingMapViewServices> servicesA = std::make_shared<CountingMapViewServices>();
  std::shared_ptr<CountingMapViewServices> servicesB = std::make_shared<CountingMapViewServices>();
  std::shared_ptr<platform::Window> window = platform::Window::create({0, 0, 320, 480});
  std::shared_ptr<KRVMapView> a;
  std::shared_ptr<KRVMapView> b;
  std::shared_ptr<OverlayRecordingDelegate> delegate =
      std::make_shared<OverlayRecordingDelegate>();

  OverlayMapsFixture() {
    UseBuiltResourceBundle();
    KRVAPIEventSink::setActive(events);
    window->makeKeyAndVisible();
    a = KRVMapView::mapWithIndividualBackend(
        servicesA, {0, 0, 320, 480}, KRVCameraPosition::cameraWithLatitude(10, 20, 12));
    b = KRVMapView::mapWithIndividualBackend(servicesB, {0, 0, 320, 480}, nullptr);
    a->setDelegate(delegate);
    window->addSubview(a);
    a->layoutIfNeeded();
    platform::Transaction::flush();
  }
  ~OverlayMapsFixture() {
    a->removeFromSuperview();
    platform::Transaction::flush();
    platform::RunLoop::main()->runUntilIdle();
    KRVAPIEventSink::setActive(nullptr);
  }

  KRVMapOverlays& Overlays(const std::shared_ptr<KRVMapView>& map) {
    auto overlays = std::dynamic_pointer_cast<KRVMapOverlays>(map->overlayHandler());
    REQUIRE(overlays);
    return *overlays;
  }
  // A sixtieth of a second of A: animations advance, the map draws, posted work runs.
  void Frame() {
    time.advanceMillis(1000.0 / 60);
    platform::Transaction::flush();
    platform::LayerAnimator::shared().tick();
    if (servicesA->link->displayLink() != nullptr) servicesA->link->displayLink()->tick();
    platform::RunLoop::main()->runUntilIdle();
  }
  // One display-link tick with the clock standing: one frame of A's renderer.
  void Tick() {
    servicesA->link->displayLink()->tick();
    platform::RunLoop::main()->runUntilIdle();
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
  }
  // Frames until A's camera is idle and its snapshot ready (two seconds at most).
  void Settle() {
    for (int i = 0; i < 120; ++i) {
      Frame();
      if (a->cameraState() == kKRVCameraStateIdle && a->isSnapshotReady()) return;
    }
  }
};
