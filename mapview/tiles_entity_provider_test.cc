// The tiles entity provider and its tile updater behaviour over real GL tile providers fed by
// scripted tile services: providers by map mode, map styles, observers, the frame's report,
// tile placement near the antimeridian and the tappable features across renderers.

#include "mapview/tiles_entity_provider.h"

#include <doctest/doctest.h>

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "mapview/analytics_tile_prep_timing.h"
#include "mapview/feature_test_features.h"
#include "mapview/labels_entity_provider.h"
#include "mapview/vector_map_view_test_support.h"
#include "model/model_constants.h"
#include "platform/foundation/run_loop.h"
#include "services/analytics.h"
#include "services/analytics_test_support.h"
#include "tiles/tile_coordinate_generator_multi_zoom.h"
#include "tiles/zoom_table.h"
#include "tiles/zoom_table_quad_tree.h"
#include "tileservice/tile_service_registry.h"
#include "vector/camera_test_support.h"
#include "vector/described_gl_tile_test_support.h"
#include "vector/gl_tile_provider_test_support.h"
#include "vector/vector_map_resources.h"

namespace tiles_entity_provider_cases {

using namespace gl_tile_provider_test;
using Road = ScriptedTileService::Road;
using TypePtr = std::shared_ptr<KRVTileType>;
using Log = std::vector<std::string>;

namespace {

// One scripted service per tile type, made on first request.
class ScriptedRegistry : public KRVTileServiceRegistry {
 public:
  // Keyed by the type pointer: the first call for a pointer stores a new scripted service, and
  // every later call with that pointer returns the same one.
  std::shared_ptr<KRVTileService> tileServiceForTileType(const TypePtr& type) override {
    // operator[] inserts an empty entry for an unseen type, and the next line fills it in.
    auto& service = services[type];
    if (!service) service = std::make_shared<ScriptedTileService>(type);
    return service;
  }
  uint64_t cacheSpaceAvailable() const override { return 0; }
  void deleteTileCaches() override {}
  // The cast relies on each service in the map having been made by tileServiceForTileType above.
  std::shared_ptr<ScriptedTileService> service(const TypePtr& type) {
    return std::static_pointer_cast<ScriptedTileService>(tileServiceForTileType(type));
  }
  // Public so that fixtures can clear the recorded requests of every service when a test ends.
  std::map<TypePtr, std::shared_ptr<KRVTileService>> services;
};

// Makes every vector kind as the described-tile provider and remembers which kind it made.
class KindMaker : public KRVTileProviderMaker {
 public:
  ProviderPtr vectorTileProvider(ServicePtr service, GeneratorPtr generator,
                                 CoordinatorPtr coordinator, bool labels) override {
    return Make("vector", service, generator, coordinator, labels);
  }
  ProviderPtr hybridRoadsVectorTileProvider(ServicePtr service, GeneratorPtr generator,
                                            CoordinatorPtr coordinator, bool labels,
                                            bool labelsOnly) override {
    // labelsOnly picks which of the two hybrid kinds is recorded, so the tests can tell them
    // apart.
    return Make(labelsOnly ? "hybrid labels only" : "hybrid", service, generator, coordinator,
                labels);
  }
  ProviderPtr overlayVectorTileProvider(ServicePtr service, GeneratorPtr generator,
                                        CoordinatorPtr coordinator, bool labels) override {
    return Make("overlay", service, generator, coordinator, labels);
  }
  // Held weakly and matched by the live object: a provider made elsewhere may take the address
  // of one made here and already gone.
  std::vector<std::pair<std::weak_ptr<KRVGLTileProvider>, std::string>> kinds;

 private:
  // Builds a described provider named by the kind, and records the pair so that Kind() can recover
  // the kind later.
  ProviderPtr Make(const std::string& kind, ServicePtr service, GeneratorPtr generator,
                   CoordinatorPtr coordinator, bool labels) {
    auto provider = KRVGLTileProvider::make<DescribedTileProvider>(
        kind, std::move(service), std::move(generator), std::move(coordinator), labels);
    kinds.emplace_back(provider, kind);
    return provider;
  }
};

// Hears the base and roads tile types.
class TypeObserver : public KRVTileObserver {
 public:
  const TileTypeSet& tileTypesHandled() const override { return types; }
  bool onlyWantsBaseTiles() const override { return false; }
  const std::shared_ptr<platform::DispatchQueue>& dispatchQueue() const override { return queue; }
  void viewportTilesAdded(const CoordsSet&, const CoordsSet&, const TypePtr&,
                          const krvcore::model::WrappedFrustum2D&) override {}
  // A null type is logged as "none", so every switch leaves exactly one entry.
  void didSwitchToBaseTileType(const TypePtr& type) override {
    log.push_back("base " + (type ? type->name() : std::string("none")));
  }
  // Opting in here is what makes didSwitchToRIRTileType reach this observer.
  bool wantsRIRTileTypeSwitches() const override { return true; }
  // The " base" suffix shows that the roads type and the base type are the same, as in the normal
  // map.
  void didSwitchToRIRTileType(const TypePtr& type, bool isBase) override {
    log.push_back("roads " + (type ? type->name() : std::string("none")) + (isBase ? " base" : ""));
  }
  void didRemoveTileObserver() override {}

  TileTypeSet types;
  std::shared_ptr<platform::DispatchQueue> queue =
      platform::DispatchQueue::createSerial("type-observer");
  Log log;
};

struct TilesProviderFixture {
  std::shared_ptr<ScriptedRegistry> registry = std::make_shared<ScriptedRegistry>();
  std::shared_ptr<KindMaker> maker = std::make_shared<KindMaker>();
  // Every provider built through the fixture shares this one request coordinator.
  std::shared_ptr<KRVTileRequestCoordinator> coordinator = KRVTileRequestCoordinator::create(16);
  // The view argument is left empty, so no renderer runs. Only the provider list, styles and
  // bindings are exercised.
  std::shared_ptr<KRVTilesEntityProvider> tiles =
      KRVTilesEntityProvider::create({}, registry, coordinator, 0, maker);

  // Returns the server tile type of each provider, in the order of tileProviders().
  std::vector<TypePtr> Types() const {
    std::vector<TypePtr> types;
    for (const auto& p : tiles->tileProviders())
      types.push_back(p->tileService()->serverTileType());
    return types;
  }
  // Drops the requests each scripted service recorded before the registry goes.
  ~TilesProviderFixture() {
    for (auto& [type, service] : registry->services) {
      std::static_pointer_cast<ScriptedTileService>(service)->clearRequests();
    }
  }
};

// Matches by locking each weak pointer. Providers that KindMaker did not make, such as the image
// providers, fall back to their class name.
std::string Kind(const KindMaker& maker, const KRVTilesEntityProvider::ProviderPtr& provider) {
  for (const auto& [made, kind] : maker.kinds) {
    if (made.lock() == provider) return kind;
  }
  return provider->className();
}

}  // namespace

// All cases run in sequence on one fixture, so each mode switch starts from the providers of the
// mode before it.
TEST_CASE_FIXTURE(TilesProviderFixture, "Map modes choose the providers and the map style") {
  struct Case {
    std::string name;
    int image;
    int vector;
    std::vector<TypePtr> types;
    std::vector<std::string> kinds;
    int32_t style;
    // The generator check below is run only for cases with a non-zero maxTileEdge.
    uint64_t maxTileEdge;  // of the base generator; 0: not a multi-zoom one
  };
  const std::string image = "KRVGLImageTileProvider";
  // Example: hybrid, with image 1 and vector 1, must give a satellite image provider, then
  // labels-only and base vector providers, with style 11 and a base generator edge of 385.
  const Case cases[] = {
      {"normal", 0, 1, {KRVTileTypeBase(), KRVTileTypeLabelsOnly()}, {"vector", "vector"}, 8, 0},
      {"hybrid",
       1,
       1,
       {KRVTileTypeSatellite(), KRVTileTypeLabelsOnly(), KRVTileTypeBase()},
       {image, "vector", "vector"},
       11,
       385},
      {"terrain",
       2,
       1,
       {KRVTileTypeTerrain(), KRVTileTypeLabelsOnly(), KRVTileTypeBase()},
       {image, "vector", "hybrid labels only"},
       12,
       385},
      {"satellite", 1, 0, {KRVTileTypeSatellite()}, {image}, 11, 332},
      {"transit",
       0,
       2,
       {KRVTileTypeBase(), KRVTileTypeLabelsOnlyTransit(), KRVTileTypeTransit()},
       {"vector", "vector", "overlay"},
       7,
       0},
      {"none", 0, 0, {}, {}, 8, 0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    tiles->setMapImageMode(c.image, c.vector);
    CHECK(Types() == c.types);
    std::vector<std::string> kinds;
    for (const auto& p : tiles->tileProviders()) kinds.push_back(Kind(*maker, p));
    CHECK(kinds == c.kinds);
    CHECK(tiles->mapStyleForCurrentMode() == c.style);
    for (const auto& p : tiles->tileProviders()) {
      // Only providers whose server type uses global styles must carry the mode's style.
      if (p->tileService()->serverTileType()->useGlobalStyles()) CHECK(p->mapStyle() == c.style);
      // Each provider must be bound exactly once, even after the earlier switches.
      CHECK(tiles->bindCount(p) == 1);
    }
    if (c.maxTileEdge != 0) {
      // The cast relies on the front provider's generator being a multi-zoom one whenever
      // maxTileEdge is set.
      auto generator = std::static_pointer_cast<KRVMultiZoomGLTileCoordsGenerator>(
          tiles->tileProviders().front()->tileCoordsGenerator());
      CHECK(generator->maxTileEdgeLength() == c.maxTileEdge);
    }
  }
}

TEST_CASE_FIXTURE(TilesProviderFixture,
                  "Observers hear the base tile type and the roads tile type as modes switch") {
  auto observer = std::make_shared<TypeObserver>();
  // Adding an observer reports the current types at once. In the normal map the roads type is the
  // base type, hence the " base" suffix.
  tiles->addTileObserver(observer);
  CHECK(observer->log ==
        Log{"base " + KRVTileTypeBase()->name(), "roads " + KRVTileTypeBase()->name() + " base"});
  observer->log.clear();
  // Kept so the test can check below that it is released after the switch.
  auto base = tiles->tileProviders().front();

  tiles->setMapImageMode(1, 1);  // hybrid
  // In hybrid the base becomes satellite while the roads stay on the base vector type, now without
  // the " base" suffix.
  CHECK(observer->log ==
        Log{"base " + KRVTileTypeSatellite()->name(), "roads " + KRVTileTypeBase()->name()});
  CHECK(tiles->bindCount(base) == 0);  // the replaced base provider was let go
  observer->log.clear();
  tiles->setMapImageMode(2, 1);  // terrain: the roads stay the roads
  CHECK(observer->log == Log{"base " + KRVTileTypeTerrain()->name()});
  observer->log.clear();
  tiles->setMapImageMode(2, 1);  // the same modes rebuild nothing
  CHECK(observer->log.empty());
}

TEST_CASE_FIXTURE(TilesProviderFixture,
                  "A traffic overlay mutes the normal map while it is shown") {
  // Each call makes a new traffic provider. Both providers get the same scripted service, because
  // the registry keeps one service per type.
  auto traffic = [&] {
    return KRVGLTileProvider::make<DescribedTileProvider>(
        "traffic", registry->tileServiceForTileType(KRVTileTypeTraffic()),
        KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels(), coordinator, false);
  };
  auto first = traffic(), second = traffic();
  const auto base = tiles->tileProviders().front();
  tiles->addOverlayTileProvider(first);
  // One overlay moves the base provider's style from 8 to 10.
  CHECK(base->mapStyle() == 10);
  tiles->addOverlayTileProvider(second);
  tiles->addOverlayTileProvider(second);  // twice: nothing more
  // Four providers: base, labels-only and the two overlays. The second add of the same provider
  // changed nothing.
  CHECK(tiles->tileProviders().size() == 4);
  tiles->removeOverlayTileProvider(first);
  // The style stays at 10 while any overlay remains.
  CHECK(base->mapStyle() == 10);
  tiles->removeOverlayTileProvider(second);
  // Removing the last overlay restores style 8 and unbinds that provider.
  CHECK(base->mapStyle() == 8);
  CHECK(tiles->bindCount(second) == 0);
  tiles->setNavigating(true);
  tiles->addOverlayTileProvider(first);
  // With navigation on, the same overlay gives 13 instead of the muted value.
  CHECK(tiles->mapStyleForCurrentMode() == 13);  // navigation is not muted
}

namespace {

// Zoom tables whose base table may be complete, and a style-table state that may change; both
// post their notifications as the real ones do.
class SwitchableZoomTables : public KRVZoomTableQuadTreeSource {
 public:
  // Builds a new tree on every call, so setting complete before a notification changes what the
  // next rebuild sees.
  std::shared_ptr<KRVZoomTableQuadTree> zoomTableQuadTree() const override {
    auto root = std::make_shared<KRVQuadTreeNode>();
    root->addZoomTable(KRVZoomTable::oneToOneZoomTable(), 0, 0, 0, KRVTileTypeBase());
    return std::make_shared<KRVZoomTableQuadTree>(root, complete);
  }
  // Returns this as the notification object; the test posts with zooms as sender, so the sender
  // pointer matches this object.
  const void* clientParametersNotificationObject() const override { return this; }
  bool complete = false;
};

class SwitchableStyles : public KRVGlobalStyleGate {
 public:
  // Read at each call, so changing on before posting the notification takes effect on the rebuild.
  bool enabled() const override { return on; }
  int32_t activeEpoch() const override { return 1; }
  const void* notificationSender() const override { return this; }
  bool on = true;
};

}  // namespace

// Doctest reruns this whole case for each SUBCASE, so each subcase starts from a new registry,
// tables and provider.
TEST_CASE("New zoom tables and a change of the style tables rebuild the providers") {
  auto registry = std::make_shared<ScriptedRegistry>();
  auto maker = std::make_shared<KindMaker>();
  auto zooms = std::make_shared<SwitchableZoomTables>();
  auto styles = std::make_shared<SwitchableStyles>();
  auto tiles = KRVTilesEntityProvider::create({}, registry, KRVTileRequestCoordinator::create(16),
                                              0, maker, zooms, styles);
  auto center = platform::NotificationCenter::defaultCenter();
  // The zoom tree starts incomplete, so the normal map also needs a labels-only provider.
  REQUIRE(tiles->tileProviders().size() == 2);  // base and labels

  SUBCASE("a complete base zoom table makes labels-only tiles needless") {
    zooms->complete = true;
    // The dictionary key names which parameter group changed; a change under key "8" does not
    // trigger a rebuild.
    center->post(kKRVClientParametersUpdated, std::shared_ptr<void>(zooms),
                 platform::Value(platform::Value::Dictionary{{"8", platform::Value(true)}}));
    CHECK(tiles->tileProviders().size() == 2);  // another group: nothing to do
    center->post(kKRVClientParametersUpdated, std::shared_ptr<void>(zooms),
                 platform::Value(platform::Value::Dictionary{{"5", platform::Value(true)}}));
    CHECK(tiles->tileProviders().size() == 1);
  }
  SUBCASE("without global style tables the roads over imagery need hybrid tiles") {
    tiles->setMapImageMode(1, 1);
    // With global styles on, the roads over imagery are plain vector tiles.
    CHECK(Kind(*maker, tiles->tileProviders().back()) == "vector");
    styles->on = false;
    center->post(kKRVGlobalStyleStateChangeNotification, std::shared_ptr<void>(styles));
    CHECK(Kind(*maker, tiles->tileProviders().back()) == "hybrid");
  }
  // There is no fixture here, so the requests are cleared by hand.
  for (auto& [type, service] : registry->services) {
    std::static_pointer_cast<ScriptedTileService>(service)->clearRequests();
  }
}

TEST_CASE_FIXTURE(TilesProviderFixture,
                  "A new registry rebuilds the own providers in front of the "
                  "application's") {
  auto overlay = KRVGLTileProvider::make<DescribedTileProvider>(
      "application", registry->tileServiceForTileType(KRVTileTypeApiTileOverlay()),
      KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels(), coordinator, false);
  tiles->setMapImageMode(1, 1);
  tiles->addOverlayTileProvider(overlay);
  // Copied by value, so the old provider pointers stay available for comparison after the rebuild.
  const auto before = tiles->tileProviders();
  auto other = std::make_shared<ScriptedRegistry>();
  tiles->setTileServiceRegistry(other);
  const auto& after = tiles->tileProviders();
  REQUIRE(after.size() == before.size());
  // The last entry is the application overlay and is checked on its own below. Every provider
  // before it must be new, keep its type and use the new registry's service.
  for (size_t i = 0; i + 1 < after.size(); ++i) {
    CHECK(after[i] != before[i]);
    CHECK(after[i]->tileService()->serverTileType() == before[i]->tileService()->serverTileType());
    CHECK(after[i]->tileService() ==
          other->tileServiceForTileType(after[i]->tileService()->serverTileType()));
  }
  // The application's provider is kept as it is, still last, and still uses the service of the old
  // registry.
  CHECK(after.back() == overlay);
  // The old registry's services are cleared by the fixture; the new one's must be cleared here.
  for (auto& [type, service] : other->services) {
    std::static_pointer_cast<ScriptedTileService>(service)->clearRequests();
  }
}

TEST_CASE("Map styles by mode") {
  struct Case {
    int image, vector;
    bool navigating, night;
    uint64_t muted;
    int32_t style;
  };
  // Each entry lists image mode, vector mode, navigating, night, number muted and the expected
  // style.
  const Case cases[] = {
      {1, 1, true, true, 1, 11},  {2, 0, false, false, 0, 12}, {0, 3, true, true, 0, 7},
      {0, 4, true, true, 0, 5},   {0, 4, true, false, 0, 7},   {0, 1, true, true, 1, 5},
      {0, 1, true, false, 1, 13}, {0, 1, false, false, 2, 10}, {0, 1, false, true, 0, 8}};
  for (const Case& c : cases) {
    // Only the modes are captured, so a failure shows which pair went wrong.
    CAPTURE(c.image);
    CAPTURE(c.vector);
    CHECK(KRVMapStyleForMode(c.image, c.vector, c.navigating, c.night, c.muted) == c.style);
  }
}

namespace {

// Counts the frame reports it hears.
class CountingTilesProvider : public KRVTilesEntityProvider {
 public:
  using KRVTilesEntityProvider::KRVTilesEntityProvider;
  void tileUpdaterBehaviorDidUpdate(const GLTileUpdaterBehavior* behavior, bool hadAllTiles,
                                    bool tilesChanged, bool copyrightsChanged,
                                    const std::optional<Copyrights>& copyrights,
                                    const std::optional<Copyrights>& imagery,
                                    int32_t year) override {
    // Counts the report, then forwards it so that the base class still does its own handling of
    // every report.
    ++reports;
    KRVTilesEntityProvider::tileUpdaterBehaviorDidUpdate(
        behavior, hadAllTiles, tilesChanged, copyrightsChanged, copyrights, imagery, year);
  }
  int reports = 0;
};

class CopyrightDelegate : public RecordingMapDelegate {
 public:
  void vectorMapViewDidUpdateVisibleCopyrights(KRVVectorMapView&,
                                               const std::vector<std::string>& copyrights,
                                               const std::vector<std::string>&, int year) override {
    copyrightUpdates.push_back({copyrights, year});
  }
  void vectorMapViewDidTapFeature(KRVVectorMapView&,
                                  const std::shared_ptr<const KRVFeature>& feature) override {
    tapped.push_back(feature);
  }
  std::vector<std::pair<std::vector<std::string>, int>> copyrightUpdates;
  std::vector<std::shared_ptr<const KRVFeature>> tapped;
};

// Client parameters whose zoom tables are one to one for the base map everywhere (complete, so
// the normal map needs no labels-only tiles).
class OneToOneZoomTables : public KRVZoomTableQuadTreeSource {
 public:
  // Built once with the tree marked complete, so the normal map has only the base provider.
  OneToOneZoomTables() {
    auto root = std::make_shared<KRVQuadTreeNode>();
    root->addZoomTable(KRVZoomTable::oneToOneZoomTable(), 0, 0, 0, KRVTileTypeBase());
    tree_ = std::make_shared<KRVZoomTableQuadTree>(root, true);
  }
  std::shared_ptr<KRVZoomTableQuadTree> zoomTableQuadTree() const override { return tree_; }
  const void* clientParametersNotificationObject() const override { return this; }

 private:
  std::shared_ptr<KRVZoomTableQuadTree> tree_;
};

struct ShownTilesFixture : MapViewFixture {
  std::shared_ptr<CopyrightDelegate> copyrightDelegate = std::make_shared<CopyrightDelegate>();
  std::shared_ptr<ScriptedRegistry> registry = std::make_shared<ScriptedRegistry>();
  std::shared_ptr<KRVTileRequestCoordinator> coordinator = KRVTileRequestCoordinator::create(16);
  // A CountingTilesProvider bound to the fixture's view, so that frames drawn by the view reach
  // it.
  std::shared_ptr<CountingTilesProvider> tiles =
      KRVTilesEntityProvider::create<CountingTilesProvider>(view, registry, coordinator, 2,
                                                            std::make_shared<KindMaker>(),
                                                            std::make_shared<OneToOneZoomTables>());
  // One clickable place in the middle of each tile.
  std::map<std::string, std::shared_ptr<KRVPointOfInterest>> places;

  ShownTilesFixture() {
    view->setDelegate(copyrightDelegate);
    // Makes one place per tile, keyed by the tile's coordinate string. A later call for the same
    // tile returns the same feature object.
    tiles->setClickableFeaturesSource([this](const KRVGLTile& tile) {
      auto& place = places[tile.coords()->stringValue()];
      if (!place)
        place = TestPointOfInterest(tile.coords()->stringValue(), tile.coords()->center2D());
      return std::vector<std::shared_ptr<const KRVFeature>>{place};
    });
    // Attached after the delegate and the clickable source are set.
    view->setTilesEntityProvider(tiles);
  }
  ~ShownTilesFixture() {
    for (auto& [type, service] : registry->services) {
      std::static_pointer_cast<ScriptedTileService>(service)->clearRequests();
    }
  }
  // Draws a frame, then runs the main loop until it is idle, so that work posted during the frame
  // has run before the checks.
  void FrameAndPump() {
    Frame();
    platform::RunLoop::main()->runUntilIdle();
  }
  // Answers every waiting cache look-up of the base map with a vector tile.
  void DeliverBaseTiles() {
    auto service = registry->service(KRVTileTypeBase());
    // The waiting coordinates are gathered first, and answered in a separate loop.
    std::vector<Coords> waiting;
    for (const auto& r : service->requests) {
      if (r.road == Road::kCached) waiting.push_back(r.coords);
    }
    for (const auto& c : waiting) {
      service->answer(
          Road::kCached, c, Status::kTile,
          ImageTile(c,
                    platform::Data::fromString("copyright Orvane|year 2026|kind vector|labels yes"),
                    KRVTileTypeBase()));
    }
    tiles->tileProviders().front()->glForegroundDispatchQueue()->empty();
  }
  // Each registered item is one tappable place, and the fixture makes one place per tile.
  size_t Registered() const { return view->taps().tappableUIItems().size(); }
};

}  // namespace

TEST_CASE_FIXTURE(ShownTilesFixture,
                  "The map view hears every frame, and the copyrights only when they change") {
  Show();
  FrameAndPump();
  // Showing the view and drawing a frame creates the tile updater behaviour.
  REQUIRE(tiles->tileUpdaterBehavior());
  const int before = tiles->reports;
  CHECK(before > 0);
  // No tiles have been delivered yet, so the first frames lack tiles.
  CHECK_FALSE(tiles->lastTileUpdateHadAllTiles());
  CHECK(copyrightDelegate->Lines("loading").size() == 1);
  DeliverBaseTiles();
  FrameAndPump();
  FrameAndPump();
  FrameAndPump();
  // Three frames give exactly three more reports, one per frame.
  CHECK(tiles->reports == before + 3);
  REQUIRE(copyrightDelegate->copyrightUpdates.size() == 1);
  CHECK(copyrightDelegate->copyrightUpdates[0].first == std::vector<std::string>{"Orvane"});
  CHECK(copyrightDelegate->copyrightUpdates[0].second == 2026);
  CHECK(tiles->totalVisibleTiles() > 0);
  CHECK(tiles->totalMissingVisibleTiles() == 0);
  CHECK(tiles->lastTileUpdateHadAllTiles());
  CHECK(copyrightDelegate->Lines("loaded").size() == 1);
  CHECK(tiles->tileProviders().size() == 1);  // complete zoom tables: no labels-only tiles
  // The tiles that carry labels reach the tile label provider.
  REQUIRE(tiles->tileLabelProvider());
  // Every visible tile carried labels, so the label provider holds one tile for each visible tile.
  CHECK(tiles->tileLabelProvider()->tiles().size() == tiles->totalVisibleTiles());

  SUBCASE("without a renderer nothing is visible") {
    // Removing the view tears down the renderer, and with it the behaviour and the label provider.
    view->removeFromSuperview();
    CHECK(tiles->totalVisibleTiles() == 0);
    CHECK_FALSE(tiles->tileUpdaterBehavior());
    CHECK_FALSE(tiles->tileLabelProvider());
  }
}

TEST_CASE_FIXTURE(ShownTilesFixture,
                  "Tile items are registered anew after the renderer is torn down and rebuilt") {
  Show();
  FrameAndPump();
  DeliverBaseTiles();
  FrameAndPump();
  // The number of visible tiles of the first provider; with one place per tile, this is also the
  // number of registered items.
  const size_t shown =
      tiles->tileUpdaterBehavior()->provider_states().front()->visibleTiles().size();
  REQUIRE(shown > 0);
  CHECK(Registered() == shown);

  view->removeFromSuperview();
  CHECK(Registered() == 0);
  // After the view is shown again, the rebuilt renderer must register the same number of items.
  Show();
  FrameAndPump();
  FrameAndPump();
  CHECK(Registered() == shown);

  // A tap on a place reaches the delegate only while places are tappable.
  auto item = std::static_pointer_cast<KRVFeatureEntityUIItem>(view->taps().tappableUIItems()[0]);
  item->wasTapped();
  CHECK(copyrightDelegate->tapped.size() == 1);
  tiles->setMakePOIsTappable(false);
  CHECK(Registered() == 0);
  // A tap on the item after it was unregistered must not reach the delegate.
  item->wasTapped();
  CHECK(copyrightDelegate->tapped.size() == 1);
}

TEST_CASE_FIXTURE(ShownTilesFixture,
                  "Each renderer's tile label provider joins the map view's labeller and leaves it") {
  auto labels = std::dynamic_pointer_cast<KRVLabelsEntityProvider>(view->labelsEntityProvider());
  REQUIRE(labels);
  using Providers = std::set<krvcore::base::reffed_ptr<krvcore::vector::LabelProvider>>;
  Show();
  FrameAndPump();
  // Holding the provider keeps it alive, so a new provider cannot take its address and the
  // inequality check below stays sound.
  const krvcore::base::reffed_ptr<krvcore::vector::LabelProvider> first = tiles->tileLabelProvider();
  REQUIRE(first);
  CHECK(labels->labelProviders() == Providers{first});

  view->removeFromSuperview();
  // Tearing down the renderer removes its label provider from the labeller.
  CHECK(labels->labelProviders().empty());
  Show();
  FrameAndPump();
  const krvcore::base::reffed_ptr<krvcore::vector::LabelProvider> second =
      tiles->tileLabelProvider();
  REQUIRE(second);
  CHECK(second != first);
  CHECK(labels->labelProviders() == Providers{second});
  REQUIRE(labels->labelingBehavior());
}

TEST_CASE_FIXTURE(ShownTilesFixture,
                  "Analytics set on the map view time the tiles of every provider it has") {
  auto logger = std::make_shared<services_test::RecordingAnalyticsLogger>();
  auto analytics = std::make_shared<KRVAnalytics>(logger);
  // An empty counter name would make the count check below meaningless.
  const std::string prepCounter = analytics->tilePrepTimer().counterName().value_or("");
  REQUIRE_FALSE(prepCounter.empty());
  view->setAnalytics(analytics);
  CHECK(tiles->analytics() == analytics);
  // Returns the analytics behind a provider's tile prep timing, or null when the provider has no
  // timing of that type.
  auto timedBy = [](const KRVTilesEntityProvider::ProviderPtr& provider) {
    auto timing = std::dynamic_pointer_cast<const KRVAnalyticsTilePrepTiming>(provider->analytics());
    return timing ? timing->analytics() : nullptr;
  };

  Show();
  FrameAndPump();
  DeliverBaseTiles();
  FrameAndPump();
  // One report per tile prepared: each visible base tile was built once.
  REQUIRE(tiles->totalVisibleTiles() > 0);
  // One timing report is expected per prepared tile, and each visible base tile is built once.
  CHECK(logger->times(prepCounter) == static_cast<int>(tiles->totalVisibleTiles()));

  // Providers made or added later take the analytics; a removed one gives them up.
  tiles->setMapImageMode(1, 1);
  for (const auto& provider : tiles->tileProviders()) CHECK(timedBy(provider) == analytics);
  auto overlay = KRVGLTileProvider::make<DescribedTileProvider>(
      "overlay", registry->tileServiceForTileType(KRVTileTypeTraffic()),
      KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels(), coordinator, false);
  tiles->addOverlayTileProvider(overlay);
  CHECK(timedBy(overlay) == analytics);
  tiles->removeOverlayTileProvider(overlay);
  // Removing the overlay clears its analytics.
  CHECK(overlay->analytics() == nullptr);

  // Clearing the view's analytics must clear them on the entity provider and on every remaining
  // provider.
  view->setAnalytics(nullptr);
  CHECK(tiles->analytics() == nullptr);
  for (const auto& provider : tiles->tileProviders()) CHECK(provider->analytics() == nullptr);
}

}  // namespace tiles_entity_provider_cases
