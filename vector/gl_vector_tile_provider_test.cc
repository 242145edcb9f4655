// The vector and hybrid providers through their build hook, with a drawable kind made here: the
// tile flags, waiting for global style tables per epoch, network blocking by the style table
// source's state, and tiles built for a map style that changed meanwhile.

#include "vector/gl_vector_tile_provider.h"

#include <doctest/doctest.h>

#include <map>
#include <utility>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "renderer/gl_render_test_support.h"
#include "tiles/style_table.h"
#include "vector/gl_tile_provider_test_support.h"
#include "vector/gl_uwf_vector_tile_test_support.h"
#include "vector/gl_vector_tile_provider_test_support.h"
#include "vector/vector_map_test_resources.h"
#include "vector/vector_map_resources.h"

namespace gl_vector_tile_provider_cases {

using namespace gl_tile_provider_test;
using Road = ScriptedTileService::Road;
using renderer_gl_test::ScopedKRVContext;

namespace {

// A style table source whose tables arrive when the test delivers them.
class ScriptedStyleTables : public KRVGLStyleTableSource {
 public:
  // The provider reads these two when a style notification arrives; tests change enabled_ and
  // activeEpoch_ directly and then call post so the change is seen.
  bool enabled() const override { return enabled_; }
  int32_t activeEpoch() const override { return activeEpoch_; }
  void loadStyleTableForMapStyle(int32_t mapStyle, int32_t epoch,
                                 std::shared_ptr<platform::DispatchQueue>,
                                 TableHandler handler) override {
    // Loads are only queued, never answered here, and the dispatch queue is ignored, so each
    // handler runs later on the test's own thread inside deliver.
    loads.push_back({mapStyle, epoch, std::move(handler)});
  }
  // The sender is this object, matching the sender that post attaches to its notifications.
  const void* notificationSender() const override { return this; }

  // Answers every pending load: the epochs in `tables` get a global table of their map style.
  void deliver(const std::set<int32_t>& withTables) {
    // Taking the queue out before running handlers means a load queued by a handler during
    // delivery stays for the next deliver instead of changing the vector being walked.
    auto pending = std::move(loads);
    // A moved-from vector is only valid, not surely empty; clearing it keeps later size checks on
    // loads exact.
    loads.clear();
    for (auto& load : pending) {
      // An epoch missing from the set gets a null table, which is how a table that never comes is
      // played.
      load.handler(withTables.count(load.epoch) != 0 ? GlobalTable(load.mapStyle) : nullptr);
    }
  }
  void post(const char* name) {
    // The aliasing constructor gives a pointer to this that owns nothing, so posting neither keeps
    // the source alive nor frees it.
    platform::NotificationCenter::defaultCenter()->post(
        name, std::shared_ptr<void>(std::shared_ptr<void>{}, this));
  }
  static std::shared_ptr<KRVStyleTable> GlobalTable(int32_t mapStyle) {
    // A table with no styles, built for the given map style; tests read that style back through
    // globalMapStyle() to see which style a build used.
    return std::make_shared<KRVStyleTable>(KRVStyleTable::StylesMap{}, std::vector<int64_t>{},
                                           std::vector<int32_t>{}, true, mapStyle);
  }

  struct Load {
    int32_t mapStyle;
    int32_t epoch;
    TableHandler handler;
  };
  std::vector<Load> loads;
  // With these defaults, enabled and active epoch 0, a provider of a globally styled tile type
  // starts with network fetches blocked.
  bool enabled_ = true;
  int32_t activeEpoch_ = 0;
};

// The tile resources of one map drawn in the context, for tiles built with their entities.
std::shared_ptr<KRVGLTileResources> RealTileResources(const ScopedKRVContext& context) {
  // Unlike the empty resources the fixture binds, these come from real bundle resources and the
  // given context, which the real vector tile build needs.
  return std::make_shared<KRVGLTileResources>(
      std::make_shared<KRVVectorMapSharedResources>(vector_test::CoreBundleFinder()),
      std::make_shared<KRVVectorMapResources>(context.context(), platform::RunLoop::main()));
}

template <class Kind>
struct VectorFixture {
  platform::ManualTimeScope time{1.0e6, 0};
  std::shared_ptr<ScriptedTileService> service;
  std::shared_ptr<ScriptedStyleTables> styles = std::make_shared<ScriptedStyleTables>();
  std::shared_ptr<Kind> provider;
  std::shared_ptr<KRVGLTileProviderConsumer> consumer =
      std::make_shared<KRVGLTileProviderConsumer>();
  BlockCamera camera;
  // The same tile the camera shows, so the first frame reports it missing and starts its request.
  Coords coords = C(14, 8000, 5000);

  // withStyles false hands the provider a null style table source.
  explicit VectorFixture(std::shared_ptr<KRVTileType> type, bool withStyles = true)
      : service(std::make_shared<ScriptedTileService>(std::move(type))) {
    // contributesLabels is true here, which is why every flags case includes 1.
    provider = KRVGLTileProvider::make<Kind>(
        "vector", service, withStyles ? styles : nullptr,
        KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels(),
        KRVTileRequestCoordinator::create(16), true);
    provider->bindConsumer(consumer);
    // Empty resources are enough for the recording kinds, which never touch them; the real-build
    // tests bind real ones afterwards.
    provider->didCreateRenderer(nullptr, std::make_shared<KRVGLTileResources>(nullptr, nullptr));
    camera.show(14, 8000, 5000, 8000, 5000);
  }
  ~VectorFixture() {
    // Runs any queued foreground work and drops scripted requests before the members are
    // destroyed.
    provider->glForegroundDispatchQueue()->empty();
    service->clearRequests();
  }
  // The coordinates the camera needs but the provider lacks; a call also starts requests for them.
  KRVTileCoords::Array frame() {
    KRVTileCoords::Array missing;
    provider->tilesForCamera(camera, false, missing);
    return missing;
  }
  // Delivers a tile by the cache-only road.
  void deliver(std::shared_ptr<KRVTile> tile, const KRVTileList& diffs = {}) {
    service->answer(Road::kCached, coords, Status::kTile, std::move(tile), diffs);
  }
  // Built tiles reach allTiles only after the foreground queue runs, so checks on stored tiles
  // come after settle.
  void settle() { provider->glForegroundDispatchQueue()->empty(); }
};

}  // namespace

TEST_CASE("Vector tile flags by kind and setting") {
  struct Case {
    bool hybrid, overlay, extractIndoor, buildings;
    uint32_t flags;
  };
  // Example: the plain kind in overlay mode, extracting indoor metadata, without buildings gives
  // 1|2|4|32 = 39; the hybrid kind with the same settings keeps only labels and no-buildings, 1|32
  // = 33.
  const Case cases[] = {
      {false, false, false, true, 1},   // labels only
      {false, true, true, false, 1 | 2 | 4 | 32},
      {true, true, true, false, 1 | 32},  // the hybrid kind takes labels and buildings only
      {true, false, false, true, 1},
  };
  for (const Case& c : cases) {
    CAPTURE(c.flags);
    // A generic lambda, so the same checks run on both fixture kinds.
    auto run = [&](auto& f) {
      f.provider->setOverlayMode(c.overlay);
      f.provider->setExtractIndoorMetadataForLabels(c.extractIndoor);
      f.provider->setBuildingsEnabled(c.buildings);
      f.frame();
      f.deliver(VectorTile(f.coords, KRVTileTypeBaseRoadwise(), 0));
      REQUIRE(f.provider->builds.size() == 1);
      const auto& build = f.provider->builds.front();
      CHECK(build.flags == c.flags);
      CHECK(build.hybridRoads == c.hybrid);
      CHECK(build.nextMultiZoom == 0);  // no zoom table
      REQUIRE(build.labelSource);
      // The label source is named after the provider's class, so the hybrid kind gets its own
      // name.
      CHECK(build.labelSource->name() == f.provider->className() + ":scripted:0");
      CHECK(build.filterFeatures == 0);
    };
    if (c.hybrid) {
      VectorFixture<RecordingHybrid> f(KRVTileTypeBaseRoadwise());
      f.provider->setUseLabelsOnly(true);
      run(f);
      CHECK(f.provider->builds.front().useLabelsOnly);
    } else {
      VectorFixture<RecordingVector> f(KRVTileTypeBaseRoadwise());
      run(f);
    }
  }
}

TEST_CASE("Tiles wait for the global table of every epoch they need") {
  VectorFixture<RecordingVector> f(KRVTileTypeBaseRoadwise());
  f.provider->setMapStyle(8);
  auto embedded = ScriptedStyleTables::GlobalTable(0);

  SUBCASE("embedded styles with globally styled diff tiles") {
    f.frame();
    // The base tile brings its own table at epoch 3, so only the two diff epochs, 6 and 7, need
    // loads.
    f.deliver(VectorTile(f.coords, KRVTileTypeBaseRoadwise(), 3, embedded),
              {VectorTile(f.coords, KRVTileTypeSpotlight(), 6),
               VectorTile(f.coords, KRVTileTypeSpotlight(), 7)});
    CHECK(f.provider->builds.empty());
    REQUIRE(f.styles->loads.size() == 2);
    CHECK(f.styles->loads[0].mapStyle == 8);
    // The build goes ahead with what arrived: the embedded table plus a map holding epoch 6 alone.
    f.styles->deliver({6});  // epoch 7's table does not come
    REQUIRE(f.provider->builds.size() == 1);
    const auto& build = f.provider->builds.front();
    CHECK(build.styleTable == embedded);
    REQUIRE(build.epochToStyleTableMap.size() == 1);
    CHECK(build.epochToStyleTableMap.begin()->first == 6);
    f.settle();
    CHECK(f.provider->allTiles().size() == 1);
  }
  SUBCASE("a globally styled tile without its table fails and dies until the next epoch") {
    VectorFixture<RecordingVector> g(KRVTileTypeLabelsOnly());
    // An active epoch first, so the fetch is not held back by network blocking.
    g.styles->activeEpoch_ = 5;
    g.styles->post(kKRVGlobalStyleActiveEpochUpdateNotification);
    g.frame();
    g.deliver(VectorTile(g.coords, KRVTileTypeLabelsOnly(), 5));
    REQUIRE(g.styles->loads.size() == 1);
    CHECK(g.styles->loads[0].epoch == 5);
    // Without its own table the tile is not built and is removed from the service; its coordinates
    // stop being reported missing.
    g.styles->deliver({});
    CHECK(g.provider->builds.empty());
    CHECK(g.service->removed.size() == 1);
    CHECK(g.frame().empty());
    g.styles->activeEpoch_ = 6;
    // The epoch change retries dead tiles, so the coordinates are missing again.
    g.styles->post(kKRVGlobalStyleActiveEpochUpdateNotification);
    CHECK(g.frame().size() == 1);
  }
  SUBCASE("a tile finished for the old map style is not cached") {
    f.frame();
    f.deliver(VectorTile(f.coords, KRVTileTypeLabelsOnly(), 5));
    // The load was already asked for style 8; the build still uses that table, but the finished
    // tile is dropped at settle because the style changed.
    f.provider->setMapStyle(11);  // while the table of style 8 is on its way
    f.styles->deliver({5});
    REQUIRE(f.provider->builds.size() == 1);
    CHECK(f.provider->builds.front().styleTable->globalMapStyle() == 8);
    f.settle();
    CHECK(f.provider->allTiles().empty());
    // Asked again, now for style 11, it stays.
    f.frame();
    f.deliver(VectorTile(f.coords, KRVTileTypeLabelsOnly(), 5));
    // The earlier load was consumed by deliver, so this single load is the new request, made for
    // style 11.
    REQUIRE(f.styles->loads.size() == 1);
    CHECK(f.styles->loads[0].mapStyle == 11);
    f.styles->deliver({5});
    f.settle();
    CHECK(f.provider->allTiles().size() == 1);
  }
}

TEST_CASE("Network fetches of globally styled tiles wait while the source has no active epoch") {
  VectorFixture<RecordingVector> f(KRVTileTypeLabelsOnly());
  CHECK(f.provider->blockNetworkFetches());
  // Blocked, a cache miss cannot go on to the network; the coordinates are not dead for that
  // but wait, missing, and are not looked up again meanwhile.
  f.frame();
  // A cache miss while blocked starts no network fetch.
  f.service->answer(Road::kCached, f.coords, Status::kFailed);
  CHECK(f.service->count(Road::kNetwork) == 0);
  // The coordinates stay missing rather than dead, yet the second frame starts no new cache
  // lookup.
  CHECK(f.frame().size() == 1);
  CHECK(f.service->count(Road::kCached) == 0);

  // Disabling the source lifts the block; enabling it again with epoch still 0 restores it.
  f.styles->enabled_ = false;
  f.styles->post(kKRVGlobalStyleStateChangeNotification);
  CHECK_FALSE(f.provider->blockNetworkFetches());
  f.styles->enabled_ = true;
  f.styles->post(kKRVGlobalStyleStateChangeNotification);
  CHECK(f.provider->blockNetworkFetches());

  // An active epoch lifts the block and lets the waiting tile be asked for again.
  f.styles->activeEpoch_ = 4;
  f.styles->post(kKRVGlobalStyleActiveEpochUpdateNotification);
  CHECK_FALSE(f.provider->blockNetworkFetches());
  // The waiting tile is asked for again, and a miss now goes to the network.
  CHECK(f.frame().size() == 1);
  f.service->answer(Road::kCached, f.coords, Status::kFailed);
  CHECK(f.service->count(Road::kNetwork) == 1);

  SUBCASE("types with their own styles, and providers without a source, never wait") {
    // A tile type with its own styles does not depend on the source's epoch, and a provider with
    // no source has nothing to wait for.
    VectorFixture<RecordingVector> own(KRVTileTypeBaseRoadwise());
    CHECK_FALSE(own.provider->blockNetworkFetches());
    VectorFixture<RecordingVector> none(KRVTileTypeLabelsOnly(), false);
    CHECK_FALSE(none.provider->blockNetworkFetches());
  }
}

TEST_CASE("The vector provider builds the real GL vector tile, entities included, on Mesa") {
  using namespace gl_tile_test;
  ScopedKRVContext context;
  VectorFixture<KRVGLVectorTileProvider> f(KRVTileTypeBaseRoadwise());
  f.provider->didCreateRenderer(nullptr, RealTileResources(context));
  auto message = TileMessage(f.coords->zoom(), f.coords->x(), f.coords->y());
  // One area style and one area using it: enough content for Read to yield a model tile.
  message->multiZoomStyleTableArray()->addObject(AreaStyle(100, 0xFF00FF00));
  message->areaGroup()->areaOpArray()->addObject(AreaOp(0, {100, 100}, {1000, 1000}));
  auto model = Read(*message, KRVTileTypeBaseRoadwise());
  REQUIRE(model);

  f.frame();
  f.deliver(model);
  f.settle();
  const auto tiles = f.provider->allTiles();
  REQUIRE(tiles.size() == 1);
  const KRVGLTile& tile = *tiles.front();
  // The vector tile answers through the drawable tile protocol.
  CHECK(tile.isUWFVectorTile());
  CHECK(tile.modelTile() == model);
  CHECK(tile.contributesLabels());
  CHECK_FALSE(tile.usesGlobalStyles());
  CHECK_FALSE(tile.hasPendingDiffTiles());
  CHECK(tile.coords()->isEqual(f.coords.get()));
  KRVTileCoords::Array missing;
  // The built tile is shown for the camera and nothing is left missing.
  auto shown = f.provider->tilesForCamera(f.camera, false, missing);
  CHECK(shown->size() == 1);
  CHECK(missing.empty());
  // The renderer is dropped while the context still lives.
  f.provider->willDestroyRenderer(nullptr);
}

TEST_CASE("A new vector model tile for a stale one is built and shown whatever address it gets") {
  using namespace gl_tile_test;
  ScopedKRVContext context;
  VectorFixture<KRVGLVectorTileProvider> f(KRVTileTypeBaseRoadwise());
  // The service's data version is 7, so a version 6 tile counts as stale and is fetched again from
  // the network.
  f.service->setDataVersion(7);
  f.provider->didCreateRenderer(nullptr, RealTileResources(context));
  auto message = TileMessage(f.coords->zoom(), f.coords->x(), f.coords->y());
  message->multiZoomStyleTableArray()->addObject(AreaStyle(100, 0xFF00FF00));
  message->areaGroup()->areaOpArray()->addObject(AreaOp(0, {100, 100}, {1000, 1000}));
  // The data version is the edition's low half.
  auto version6 = Read(*message, KRVTileTypeBaseRoadwise(), 1000, 6);
  auto version7 = Read(*message, KRVTileTypeBaseRoadwise(), 1000, 7);
  REQUIRE(version6);
  REQUIRE(version7);
  REQUIRE(version6->dataVersion() == 6);

  // A slot holds one tile at a fixed address, so a new tile can be placed where a freed one lived.
  TileSlot<KRVVectorTile> slot, other;
  std::shared_ptr<KRVVectorTile> held;
  bool freed = true;
  SUBCASE("the old model tile freed, its address taken by the new one") {}
  SUBCASE("the old model tile held") { freed = false; }
  {
    // The slot stays occupied as long as any owner of the tile remains; in the freed case only the
    // provider's own references can keep it.
    std::shared_ptr<KRVVectorTile> old = slot.put(*version6);
    if (!freed) held = old;
    f.frame();
    f.deliver(std::move(old));
    f.settle();
  }
  CHECK(slot.occupied() == !freed);
  auto shown = [&] {
    KRVTileCoords::Array missing;
    auto tiles = f.provider->tilesForCamera(f.camera, false, missing);
    REQUIRE(tiles);
    REQUIRE(tiles->size() == 1);
    return tiles->front()->sourceTileDataVersion();
  };
  CHECK(shown() == 6);
  // The stale tile is still shown while its replacement is fetched from the network.
  REQUIRE(f.service->pending(Road::kNetwork, f.coords).size() == 1);

  // In the freed case version 7 gets the old tile's address; in the held case it goes to the other
  // slot.
  std::shared_ptr<KRVVectorTile> fresh = (freed ? slot : other).put(*version7);
  CHECK((fresh.get() == slot.address()) == freed);
  f.service->answer(Road::kNetwork, f.coords, Status::kTile, std::move(fresh));
  f.settle();
  // Several frames with settles between them: the new tile must keep being shown, not be taken for
  // the stale one it replaced.
  for (int i = 0; i < 3; ++i) {
    CHECK(shown() == 7);
    f.settle();
  }
  // The fresh tile sets off no further network fetch.
  CHECK(f.service->count(Road::kNetwork) == 0);
  // The held old tile is let go before the renderer is dropped.
  held.reset();
  f.provider->willDestroyRenderer(nullptr);
}

}  // namespace gl_vector_tile_provider_cases
