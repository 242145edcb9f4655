/*
 * Checks the vector map view against providers that record what they are told. It covers the empty
 * frame the view presents and the order in which providers hear of binding, renderer creation and
 * destruction. It also covers nested performance modes, the location-dot mode and other settings,
 * and tile-status reporting. Show and Frame from MapViewFixture drive the renderer's creation and
 * drawing.
 */
#include "mapview/vector_map_view.h"

#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "mapview/network_monitor_notifications.h"
#include "mapview/vector_map_view_test_support.h"
#include "platform/foundation/notification_center.h"
#include "platform/gl/gl_layer.h"
#include "renderer/vector_map_passes.h"

namespace {

using Log = std::vector<std::string>;

// A provider that writes what it hears into a shared log, prefixed with its name.
class LoggingProvider : public KRVEntityProvider {
 public:
  LoggingProvider(std::string name, std::shared_ptr<Log> log)
      : name_(std::move(name)), log_(std::move(log)) {}
  void didCreateRenderer(krvcore::renderer::EntityRenderer&, const KRVEntityProviderResources&,
                         krvcore::base::reffed_ptr<krvcore::vector::Camera> camera) override {
    // Lifecycle entries go to a log shared by all providers so their relative order can be
    // checked; location-dot reports go to each provider's own `dots`.
    log_->push_back(name_ + " created");
    // Kept so the test can compare it with the view's behaviour camera.
    this->camera = camera;
  }
  void willDestroyRenderer(krvcore::renderer::EntityRenderer&) override {
    log_->push_back(name_ + " destroyed");
  }
  void wasBoundToEntityUIHandler(KRVEntityUIHandler&) override {
    log_->push_back(name_ + " bound");
  }
  void wasReleasedFromEntityUIHandler(KRVEntityUIHandler&) override {
    log_->push_back(name_ + " released");
  }
  void myLocationDidRenderAtLocation(const krvcore::model::Point2D&) override {
    dots.push_back(name_ + " dot");
  }
  void myLocationDidStopRendering() override { dots.push_back(name_ + " no dot"); }

  Log dots;
  krvcore::base::reffed_ptr<krvcore::vector::Camera> camera;

 private:
  std::string name_;
  std::shared_ptr<Log> log_;
};

// The tiles provider's side of the settings, as plain state.
class StateTiles : public KRVVectorMapTilesProvider {
 public:
  void didCreateRenderer(krvcore::renderer::EntityRenderer&, const KRVEntityProviderResources&,
                         krvcore::base::reffed_ptr<krvcore::vector::Camera>) override {}
  void willDestroyRenderer(krvcore::renderer::EntityRenderer&) override {}
  bool isNightMode() const override { return night; }
  void setNightMode(bool n) override { night = n; }
  bool isBuildingsEnabled() const override { return buildings; }
  void setBuildingsEnabled(bool b) override { buildings = b; }
  bool shouldMakePOIsTappable() const override { return false; }
  void setMakePOIsTappable(bool) override {}
  int mapImageMode() const override { return 0; }
  int mapVectorMode() const override { return 0; }
  void setMapImageMode(int, int) override {}
  bool lastTileUpdateHadAllTiles() const override { return allTiles; }
  void setNavigating(bool) override {}
  void networkWasLost() override { ++lost; }
  void networkWasFound() override { ++found; }
  uint32_t glVectorTilePerformanceMode() const override { return vectorMode; }
  void setGLVectorTilePerformanceMode(uint32_t mode,
                                      krvcore::renderer::EntityRenderer*) override {
    vectorMode = mode;
  }
  void setFetchOnlyRequiredBaseTiles(bool only) override { fetchOnly = only; }

  // Each setter writes straight into these fields; `vectorMode` starts at 0x10 so changes from
  // performance modes show.
  bool night = false;
  bool buildings = true;
  bool allTiles = false;
  int lost = 0;
  int found = 0;
  uint32_t vectorMode = 0x10;
  bool fetchOnly = false;
};

class StateLabels : public KRVVectorMapLabelsProvider {
 public:
  void didCreateRenderer(krvcore::renderer::EntityRenderer&, const KRVEntityProviderResources&,
                         krvcore::base::reffed_ptr<krvcore::vector::Camera>) override {}
  void willDestroyRenderer(krvcore::renderer::EntityRenderer&) override {}
  bool isLabelingEnabled() const override { return labeling; }
  void setLabelingEnabled(bool e) override { labeling = e; }
  void setCameraFollowingUser(bool) override {}
  void setNavigating(bool) override {}
  void setPerformanceLabelingMode(bool on) override { performance.push_back(on); }
  void setCameraMoving(bool m) override { moving = m; }
  bool visibleLabelsAreStable() const override { return stable; }
  bool hasDelayedRendering() const override { return false; }

  // `performance` records every call, so a repeated or missing switch shows up.
  bool labeling = true;
  bool moving = false;
  bool stable = false;
  std::vector<bool> performance;
};

class StateMyLocation : public KRVVectorMapMyLocationProvider {
 public:
  void didCreateRenderer(krvcore::renderer::EntityRenderer&, const KRVEntityProviderResources&,
                         krvcore::base::reffed_ptr<krvcore::vector::Camera>) override {}
  void willDestroyRenderer(krvcore::renderer::EntityRenderer&) override {}
  bool isEnabled() const override { return enabled; }
  void setEnabled(bool e) override { enabled = e; }
  void setTapEnabled(bool) override {}
  int locationDotMode() const override { return mode; }
  void setLocationDotMode(int m) override { mode = m; }
  krvcore::model::Point2D location() const override { return {}; }
  void setLocation(const krvcore::model::Point2D&, double b, double) override { bearing = b; }

  bool enabled = false;
  // Starts at -1 so any mode written by the view is visible.
  int mode = -1;
  double bearing = 0;
};

TEST_CASE_FIXTURE(MapViewFixture, "Vector map view presents its empty world in its clear colour") {
  REQUIRE(view != nullptr);
  // The view's opacity follows its layer, and the map layer is opaque and tied back to this view
  // and its behaviour camera.
  CHECK(view->isOpaque() == view->layer()->isOpaque());
  CHECK(view->mapLayer().isOpaque());
  CHECK(view->mapLayer().view().get() == view.get());
  CHECK(view->mapLayer().camera() == view->behaviorCamera());
  // The behaviour camera carries one pass per vector-map pass.
  CHECK(view->behaviorCamera()->passes().size() == krvcore::renderer::KRVVectorMap::kPassCount);
  CHECK(view->cameraZoomLevel() == 14);
  CHECK(view->isMyLocationAvailable());
  CHECK_FALSE(view->isAccessibilityElement());
  CHECK(view->gestures() == KRVVectorMapView::kInitialGestures);

  Show();
  REQUIRE(view->entityRenderer() != nullptr);
  // The delegate hears of the renderer once, when the view is shown.
  CHECK(delegate->Lines("renderer") == Log{"renderer"});
  Frame();
  auto frame = view->drawable()->lastPresentedFrame();
  REQUIRE(frame != nullptr);
  // Packs red, green, blue and alpha from the high byte down; two corners and the centre are
  // checked against it.
  const uint32_t background = (237u << 24) | (234u << 16) | (226u << 8) | 255u;
  CHECK(frame->rgbaAt(0, 0) == background);
  CHECK(frame->rgbaAt(frame->width() / 2, frame->height() / 2) == background);
  CHECK(frame->rgbaAt(frame->width() - 1, frame->height() - 1) == background);
  // The behaviour camera draws where the layer's keys say.
  CHECK(view->behaviorCamera()->GetCameraPosition().zoom() == 14);

  SUBCASE("a rendering switch goes with the next frame") {
    // Disabling reaches the renderer by the next frame, and so does re-enabling.
    view->disableRendering();
    Frame();
    CHECK_FALSE(view->entityRenderer()->enabled());
    view->enableRenderingAndRedraw();
    Frame();
    CHECK(view->entityRenderer()->enabled());
  }
}

TEST_CASE_FIXTURE(MapViewFixture, "Vector map view tells its providers in registration order") {
  auto log = std::make_shared<Log>();
  auto first = std::make_shared<LoggingProvider>("a", log);
  auto second = std::make_shared<LoggingProvider>("b", log);
  view->addEntityProvider(first);
  view->addEntityProvider(second);
  // Binding happens at registration, before any renderer exists.
  CHECK(*log == Log{"a bound", "b bound"});

  Show();
  // Creation follows registration order and hands each provider the behaviour camera.
  CHECK(*log == Log{"a bound", "b bound", "a created", "b created"});
  CHECK(first->camera == view->behaviorCamera());

  // A provider added later hears of the renderer at once.
  auto late = std::make_shared<LoggingProvider>("c", log);
  view->addEntityProvider(late);
  // No frame is needed: a provider added after creation hears of the renderer during the add.
  CHECK(log->back() == "c created");

  log->clear();
  view->removeFromSuperview();
  // Destruction also goes in registration order, the late provider included.
  CHECK(*log == Log{"a destroyed", "b destroyed", "c destroyed"});

  log->clear();
  auto stranger = std::make_shared<LoggingProvider>("x", log);
  // Removing a provider that was never added logs nothing.
  view->removeEntityProvider(stranger);
  CHECK(log->empty());
  view->removeEntityProvider(second);
  // Removal after the renderer is gone releases the provider without a destroy message.
  CHECK(*log == Log{"b released"});
  CHECK(view->entityProviders().size() == 4);  // the view's labels and points providers, a and c

  first->dots.clear();
  second->dots.clear();
  // Only providers still registered hear that the dot stopped rendering.
  view->setMyLocationEnabled(false);
  CHECK(first->dots == Log{"a no dot"});
  CHECK(second->dots.empty());  // no longer registered
}

TEST_CASE_FIXTURE(MapViewFixture, "Vector map view performance modes nest") {
  auto tiles = std::make_shared<StateTiles>();
  auto labels = std::make_shared<StateLabels>();
  view->setTilesEntityProvider(tiles);
  view->setLabelsEntityProvider(labels);

  // Labels is enabled twice and roads once, yet the labels provider is switched on by a single
  // call: each mode counts its enables.
  view->enablePerformanceMode(kKRVPerformanceModeLabels | kKRVPerformanceModeRoads);
  view->enablePerformanceMode(kKRVPerformanceModeLabels);
  CHECK(labels->performance == std::vector<bool>{true});
  // Roads moves the tiles' vector mode from 0x10 to 0x13, and disabling it brings the mode back
  // while labels stays on.
  CHECK(tiles->vectorMode == 0x13);
  view->disablePerformanceMode(kKRVPerformanceModeLabels | kKRVPerformanceModeRoads);
  // Labels still has one enable outstanding, so it stays on and its provider hears nothing new.
  CHECK(view->isPerformanceModeOn(kKRVPerformanceModeLabels));
  CHECK(labels->performance == std::vector<bool>{true});
  CHECK(tiles->vectorMode == 0x10);
  view->disablePerformanceMode(kKRVPerformanceModeLabels);
  // The last disable of labels switches its provider off.
  CHECK(labels->performance == std::vector<bool>{true, false});

  // A disable of a mode that is off keeps its counter at zero: the next enable turns it on.
  view->disablePerformanceMode(kKRVPerformanceModeFetchOnlyRequiredBaseTiles);
  view->enablePerformanceMode(kKRVPerformanceModeFetchOnlyRequiredBaseTiles);
  CHECK(tiles->fetchOnly);
  CHECK(view->isPerformanceModeOn(kKRVPerformanceModeFetchOnlyRequiredBaseTiles));
}

TEST_CASE_FIXTURE(MapViewFixture, "Vector map view settings and location-dot mode") {
  auto tiles = std::make_shared<StateTiles>();
  auto dot = std::make_shared<StateMyLocation>();
  view->setTilesEntityProvider(tiles);
  view->setMyLocationEntityProvider(dot);
  // Setting the provider passes on the view's enabled and available state at once.
  CHECK(dot->enabled);  // enabled and available (bit 0 of the flags)
  // Each setting below changes the mode the view derives: 3 at first, then 2, 4, 0 and 1 as
  // following, stale location, navigation and night mode are set in turn.
  CHECK(view->locationDotMode() == 3);
  view->setCameraFollowsUser(true);
  CHECK(view->locationDotMode() == 2);
  view->setUserLocationUnknownOrStale(true);
  CHECK(view->locationDotMode() == 4);
  view->setNavigating(true);
  CHECK(view->locationDotMode() == 0);
  view->setNightMode(true);
  CHECK(tiles->night);
  CHECK(view->locationDotMode() == 1);
  view->setMyLocationAvailable(false);
  // Making the location unavailable disables the provider.
  CHECK_FALSE(dot->enabled);

  // Without a known user bearing the dot gets none, whatever the layer presents.
  view->setUserPosition({1, 2}, 45, 10);
  // The bearing passed with the position is dropped until a user bearing has been set.
  CHECK(dot->bearing == kKRVAngleInvalid);
  view->setUserBearing(45);
  view->setUserPosition({1, 2}, 45, 10);
  CHECK(dot->bearing == 45);
  // The user bearing is also written to the map layer under its key.
  CHECK(view->mapLayer().doubleForKey(kKRVLayerUserBearingKey) == 45);

  // Only the monitor given at creation is heard.
  auto center = platform::NotificationCenter::defaultCenter();
  // A post with the same name but another object is ignored, so each counter moves only once.
  center->post(kKRVNetworkMonitorNetworkLost, networkMonitor);
  center->post(kKRVNetworkMonitorNetworkLost, std::make_shared<int>(1));
  center->post(kKRVNetworkMonitorNetworkFound, networkMonitor);
  CHECK(tiles->lost == 1);
  CHECK(tiles->found == 1);
}

TEST_CASE_FIXTURE(MapViewFixture, "Vector map view reports tile status and settling") {
  auto tiles = std::make_shared<StateTiles>();
  auto labels = std::make_shared<StateLabels>();
  view->setTilesEntityProvider(tiles);
  view->setLabelsEntityProvider(labels);
  // Stability needs a renderer, so it is false before Show.
  CHECK_FALSE(view->isMapStable());  // no renderer
  Show();
  view->lastUpdateHadPendingTiles();
  view->lastUpdateHadPendingTiles();
  // Two pending-tile updates in a row give a single loading report.
  CHECK(delegate->Lines("load") == Log{"loading"});
  CHECK_FALSE(view->isMapStable());
  tiles->allTiles = true;
  view->lastUpdateHadAllTiles();
  view->lastUpdateHadAllTiles();
  // Armed by the renderer's creation, the settled report fires once.
  CHECK(delegate->Lines("settled") == Log{"settled"});
  CHECK(delegate->Lines("load") == Log{"loading", "loaded"});
  // All tiles are in, but the labels are not yet stable.
  CHECK_FALSE(view->isMapStable());  // labels not stable yet
  labels->stable = true;
  CHECK(view->isMapStable());
  // With labeling off, label stability no longer matters.
  labels->labeling = false;
  labels->stable = false;
  CHECK(view->isMapStable());
}

}  // namespace
