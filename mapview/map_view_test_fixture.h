#pragma once

#include <memory>
#include <string>
#include <vector>

#include <algorithm>

#include "mapview/api_event_sink.h"
#include "mapview/map_view.h"
#include "mapview/vector_map_view_test_support.h"
#include "platform/animation/display_link.h"
#include "platform/animation/layer_animator.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/ui/window.h"

// Records the camera and rendering callbacks of a public map view, one line per message.
class RecordingPublicMapDelegate : public KRVMapViewDelegate {
 public:
  void mapViewWillMove(KRVMapView&, bool gesture) override {
    log.push_back(gesture ? "will move gesture" : "will move");
  }
  void mapViewDidChangeCameraPosition(KRVMapView&,
                                      const std::shared_ptr<KRVCameraPosition>& camera) override {
    log.push_back("change");
    last = camera;
  }
  void mapViewIdleAtCameraPosition(KRVMapView&,
                                   const std::shared_ptr<KRVCameraPosition>& camera) override {
    log.push_back("idle");
    last = camera;
  }
  void mapViewSnapshotReady(KRVMapView&) override { log.push_back("ready"); }
  void mapViewDidStartTileRendering(KRVMapView&) override { log.push_back("start rendering"); }
  void mapViewDidFinishTileRendering(KRVMapView&) override { log.push_back("finish rendering"); }

  // Takes the lines recorded so far.
  std::vector<std::string> Take() { return std::exchange(log, {}); }

  std::vector<std::string> log;
  std::shared_ptr<KRVCameraPosition> last;
};

// The tiles provider's side of the map settings, kept as plain state.
class SettingsTiles : public KRVVectorMapTilesProvider {
 public:
  void didCreateRenderer(krvcore::renderer::EntityRenderer&, const KRVEntityProviderResources&,
                         krvcore::base::reffed_ptr<krvcore::vector::Camera>) override {}
  void willDestroyRenderer(krvcore::renderer::EntityRenderer&) override {}
  bool isNightMode() const override { return false; }
  void setNightMode(bool) override {}
  bool isBuildingsEnabled() const override { return buildings; }
  void setBuildingsEnabled(bool b) override { buildings = b; }
  bool shouldMakePOIsTappable() const override { return poisTappable; }
  void setMakePOIsTappable(bool tappable) override { poisTappable = tappable; }
  int mapImageMode() const override { return imageMode; }
  int mapVectorMode() const override { return vectorMode; }
  void setMapImageMode(int image, int vector) override {
    imageMode = image;
    vectorMode = vector;
  }
  bool lastTileUpdateHadAllTiles() const override { return true; }
  void setNavigating(bool) override {}
  void networkWasLost() override {}
  void networkWasFound() override {}
  uint32_t glVectorTilePerformanceMode() const override { return 0; }
  void setGLVectorTilePerformanceMode(uint32_t, krvcore::renderer::EntityRenderer*) override {}
  void setFetchOnlyRequiredBaseTiles(bool) override {}

  bool buildings = true;
  bool poisTappable = false;
  int imageMode = -1;
  int vectorMode = -1;
};

// Counts usage events by code.
class CountingEventSink : public KRVAPIEventSink {
 public:
  void addAPIEvent(const std::string& code) override { codes.push_back(code); }
  void addAPIEventSkylog(int number) override { numbers.push_back(number); }
  size_t Count(const std::string& code) const {
    return static_cast<size_t>(std::count(codes.begin(), codes.end(), code));
  }
  std::vector<std::string> codes;
  std::vector<int> numbers;
};

// The services a test graph gives its map views: a display link on the main run loop.
class TestMapViewServices : public KRVMapViewServices {
 public:
  std::shared_ptr<KRVDisplayLink> displayLink() const override { return link; }
  std::shared_ptr<void> networkMonitor() const override { return monitor; }
  std::shared_ptr<KRVSharedResourceCache> resourceCache() override { return cache; }

  std::shared_ptr<KRVDisplayLink> link =
      KRVDisplayLink::initWithRenderingThread(platform::RunLoop::main());
  std::shared_ptr<int> monitor = std::make_shared<int>(0);
  std::shared_ptr<TestSharedResourceCache> cache = std::make_shared<TestSharedResourceCache>();
};

// A public map view of 320 x 480 points in a headless window under manual time, counting its
// usage events.
struct PublicMapViewFixture {
  platform::ManualTimeScope time;
  std::shared_ptr<CountingEventSink> events = std::make_shared<CountingEventSink>();
  std::shared_ptr<TestMapViewServices> services = std::make_shared<TestMapViewServices>();
  std::shared_ptr<platform::Window> window = platform::Window::create({0, 0, 320, 480});
  std::shared_ptr<KRVMapView> map;
  std::shared_ptr<RecordingPublicMapDelegate> delegate =
      std::make_shared<RecordingPublicMapDelegate>();
  std::shared_ptr<SettingsTiles> tiles = std::make_shared<SettingsTiles>();

  PublicMapViewFixture() {
    KRVAPIEventSink::setActive(events);
    window->makeKeyAndVisible();
    map = KRVMapView::mapWithIndividualBackend(services, {0, 0, 320, 480}, nullptr);
    map->setDelegate(delegate);
  }
  ~PublicMapViewFixture() {
    map->removeFromSuperview();
    platform::Transaction::flush();
    platform::RunLoop::main()->runUntilIdle();
    KRVAPIEventSink::setActive(nullptr);
  }

  void Show() {
    window->addSubview(map);
    map->layoutIfNeeded();
    platform::Transaction::flush();
  }
  // A sixtieth of a second passes, layer animations advance, the map draws (the clock may fire
  // the link besides the tick), and what the frames posted to the main thread runs.
  void Frame() {
    time.advanceMillis(1000.0 / 60);
    platform::Transaction::flush();
    platform::LayerAnimator::shared().tick();
    if (services->link->displayLink() != nullptr) services->link->displayLink()->tick();
    platform::RunLoop::main()->runUntilIdle();
  }
  // One display-link tick and nothing else, with the clock standing: one frame of the renderer.
  void Tick() {
    services->link->displayLink()->tick();
    platform::RunLoop::main()->runUntilIdle();
  }
  // Frames until the camera is idle and the snapshot ready (two seconds at most).
  void Settle() {
    for (int i = 0; i < 120; ++i) {
      Frame();
      if (map->cameraState() == kKRVCameraStateIdle && map->isSnapshotReady()) return;
    }
  }
};
