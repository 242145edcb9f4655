/*
 * Sets up a 320-point map at a chosen coordinate and zoom over a three-unit island served by its
 * own graph, after that graph's styles are active. Frame advances manual time by 16 ms, flushes
 * pending layer changes, ticks the animator and the map's display link, and drains the main loop
 * after each tick. FramesUntil and Settled repeat frames until a condition or a ready, idle map.
 * PointOf projects with a fresh camera copy.
 */
#pragma once

// A map view over the real service graph, fed on loopback by the demo's map server, driven frame
// by frame under manual time and touched through the injector (included by tests only).

#include <ctime>
#include <functional>
#include <memory>

#include "mapview/map_view.h"
#include "mapview/projection.h"
#include "mapview/vector_map_view.h"
#include "overlays/map_overlays.h"
#include "overlays/map_overlays_test_support.h"
#include "overlays/marker_test_support.h"
#include "platform/animation/layer_animator.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"
#include "tests/end_to_end/map_server_graph.h"
#include "tools/tile_maker/tile_maker_test_support.h"

namespace end_to_end {

constexpr double kSize = 320;

struct TouchedMap {
  TouchedMap(double latitude, double longitude, double zoom) {
    UseBuiltResourceBundle();
    graph.startWithActiveStyles();
    map = KRVMapView::mapWithFrame({0, 0, kSize, kSize},
                                   KRVCameraPosition::cameraWithLatitude(latitude, longitude, zoom));
    REQUIRE(map);
    map->setDelegate(delegate);
    window->addSubview(map);
    window->makeKeyAndVisible();
    platform::Transaction::flush();
  }
  // Removal is flushed and the loop drained here, while the graph and window members still exist.
  ~TouchedMap() {
    map->removeFromSuperview();
    platform::Transaction::flush();
    platform::RunLoop::main()->runUntilIdle();
  }

  // Time moves first, so the animator and display-link ticks in the same frame see the new clock;
  // the loop is drained after each tick to run work that tick queued.
  void Frame() {
    time.advanceMillis(16);
    platform::Transaction::flush();
    platform::LayerAnimator::shared().tick();
    platform::RunLoop::main()->runUntilIdle();
    auto link = map->services()->displayLink();
    if (link && link->displayLink()) link->displayLink()->tick();
    platform::RunLoop::main()->runUntilIdle();
  }
  // Frames until the condition holds (bounded; the server answers on its own threads).
  bool FramesUntil(const std::function<bool()>& condition) {
    // At most 2000 frames, 32 s of manual time, each also waiting up to 20 ms of real time for
    // server replies.
    for (int i = 0; i < 2000; ++i) {
      if (condition()) return true;
      Frame();
      platform::RunLoop::main()->runUntil(condition, 0.02);
    }
    return condition();
  }
  bool Settled() {
    return FramesUntil([&] {
      return map->isSnapshotReady() && map->cameraState() == kKRVCameraStateIdle;
    });
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
  }
  // A copy, so a projection keeps the camera as it was at the call.
  krvcore::base::reffed_ptr<krvcore::vector::Camera> Camera() const {
    return map->mapView()->viewCameraCopy();
  }
  platform::Point PointOf(KRVCoordinate c) const { return KRVPointForCoordinate(c, *Camera()); }
  KRVMapOverlays& Overlays() { return dynamic_cast<KRVMapOverlays&>(*map->overlayHandler()); }

  platform::ManualTimeScope time{static_cast<double>(std::time(nullptr)), 1000.0};
  // Declared before the map, so members are destroyed in reverse order and the map goes before its
  // graph.
  end_to_end::MapServerGraph graph{tile_maker::Island(3)};
  std::shared_ptr<platform::Window> window = platform::Window::create({0, 0, kSize, kSize});
  std::shared_ptr<KRVMapView> map;
  std::shared_ptr<OverlayRecordingDelegate> delegate =
      std::make_shared<OverlayRecordingDelegate>();
  platform::TouchInjector touches{window};
};

}  // namespace end_to_end
