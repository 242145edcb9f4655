// The service graph's tile layer against the local BRAID server: the cache stores and their
// version boundaries, the registry's real tile services behind the process's coordinator, and
// the server resources kept in the "Objects" store.

#include "tileservice/graph_tile_services.h"

#include <doctest/doctest.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "base/file_utils.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/exception.h"
#include "platform/graphics/image_codec.h"
#include "services/core_client_parameters.h"
#include "services/server_resource.h"
#include "services/server_resource_manager.h"
#include "services/services_graph_test_support.h"
#include "tiles/tile_request_coordinator.h"
#include "tiles/tile_type.h"
#include "tiles/vector_tile.h"
#include "tileservice/braid_tile_service.h"
#include "tileservice/cache_storage_descriptor.h"
#include "tileservice/cache_work_queue.h"
#include "tileservice/cache_test_support.h"
#include "tileservice/cacheable_tile_data.h"
#include "tileservice/external_cache_adapter.h"
#include "tileservice/map_tile_test_server.h"
#include "tileservice/persistent_object_data_cache.h"
#include "tileservice/persistent_tile_data_cache.h"
#include "tileservice/stub_external_cache.h"
#include "tileservice/tile_crypt.h"
#include "tileservice/tile_service_test_support.h"
#include "tileservice/vector_tile_services.h"

namespace {

using krvcore::cachestorage::KRVTileCrypt;
using tileservice_test::Coords;

// Registers the maker before any graph is built, so start() gets a graph whose tile layer is a
// KRVGraphTileServices. Also installs the map tile handlers on the fixture's server.
struct TileGraphFixture : services_testing::GraphFixture {
  TileGraphFixture() {
    KRVGraphTileServices::registerWithServices();
    map.install(server.server);
  }
  // Clears the maker first so later tests start without it, then lets the graph and its connection
  // go before the stores are checked.
  ~TileGraphFixture() {
    KRVServices::setTileLayerMaker(nullptr);
    if (!graph) return;
    // What the last graph still sends goes to this test's server, and ends before it: a
    // transfer still running when the process exits races the exit.
    std::weak_ptr<KRVBRAIDConnection> connection = graph->connection();
    graph.reset();
    platform::RunLoop::main()->runUntil([&] { return connection.expired(); }, 20);
    // Caches the graph started may still be opening their stores.
    CHECK(KRVCacheWorkQueue::waitForAllCachesWithTimeout(10));
    // Runs only after the cache queues drained, so the stores are checked once nothing writes to
    // them.
    tileservice_test::CheckStoresIntact(CacheDirectory());
  }

  // The graph and its tile layer. A previous graph goes with its last holder, its tile layer
  // included, and the next one is built anew.
  std::shared_ptr<KRVGraphTileServices> start() {
    // Watched weakly so the wait ends only when every holder has let the old graph go, before
    // sharedServicesSync is asked for a new one.
    std::weak_ptr<KRVServices> previous = graph;
    graph.reset();
    REQUIRE(platform::RunLoop::main()->runUntil([&] { return previous.expired(); }, 20));
    graph = KRVServices::sharedServicesSync();
    REQUIRE(graph);
    // Per the header, forGraph gives null when no maker is registered, so this REQUIRE fails the
    // test in that case.
    auto tiles = KRVGraphTileServices::forGraph(*graph);
    REQUIRE(tiles);
    return tiles;
  }
  // Rebuilds the path the constructor makes. The suffix is written out here and must match
  // kCacheDirectorySuffix.
  static std::string CacheDirectory() {
    return *KRVDirectoryURL(platform::Directories::Kind::Caches) + "/" +
           platform::Bundle::mainBundle()->bundleIdentifier().value_or("") + ".KRVCacheStorage";
  }

  tileservice_test::MapTileTestServer map;
  std::shared_ptr<KRVServices> graph;
};

// A descriptor of the named store in the caches directory, made without any version check, so
// nothing is deleted.
std::shared_ptr<KRVCacheStorageDescriptor> Store(const std::string& name) {
  return std::make_shared<KRVCacheStorageDescriptor>(name, std::nullopt,
                                                     TileGraphFixture::CacheDirectory());
}

// Each call makes its own cache over the descriptor and waits for its start to report true.
std::shared_ptr<KRVPersistentTileDataCache> TileCache(
    std::shared_ptr<KRVCacheStorageDescriptor> descriptor) {
  auto cache = KRVPersistentTileDataCache::create(std::move(descriptor), 1, 0, 0, nullptr);
  CHECK(tileservice_test::Await(
            *cache, [&](auto done) { cache->startWithCompletionHandler(done); }) == true);
  return cache;
}

// Writes one tile at coordinates (9, 1, 2) with the body "tile"; HasTile looks up those same
// coordinates.
void PutTile(std::shared_ptr<KRVCacheStorageDescriptor> descriptor) {
  auto cache = TileCache(std::move(descriptor));
  auto data = KRVCacheableTileData::cacheableDataWithCoords(Coords(9, 1, 2), 1'000, 0, -1, 1,
                                                            platform::Data::fromString("tile"));
  CHECK(tileservice_test::Await(*cache, [&](auto done) {
          cache->storeCacheableTileDatas({data}, done);
        }) == true);
}

// Reads through a cache object separate from the one PutTile wrote with.
bool HasTile(std::shared_ptr<KRVCacheStorageDescriptor> descriptor) {
  auto cache = TileCache(std::move(descriptor));
  return tileservice_test::Load(*cache, Coords(9, 1, 2)).found;
}

// Started with no completion handler; callers wait on its queue instead.
std::shared_ptr<KRVPersistentObjectDataCache> ObjectCache(
    std::shared_ptr<KRVCacheStorageDescriptor> descriptor) {
  auto cache = KRVPersistentObjectDataCache::create(std::move(descriptor), 3,
                                                    platform::DispatchQueue::global(), "objects");
  cache->startWithCompletionHandler(nullptr);
  return cache;
}

void PutObject(std::shared_ptr<KRVCacheStorageDescriptor> descriptor) {
  auto cache = ObjectCache(std::move(descriptor));
  cache->storeObjectDataWithName("https://maps.example.test/o", 1, platform::Data::fromString("o"),
                                 nullptr);
  // Waits for the queue to drain, so a later start or HasObject sees the write.
  REQUIRE(cache->waitForQueueWithTimeout(20));
}

bool HasObject(std::shared_ptr<KRVCacheStorageDescriptor> descriptor) {
  auto cache = ObjectCache(std::move(descriptor));
  // Atomic because the load callback may run on the global queue while the test thread reads it.
  std::atomic<bool> found = false;
  cache->loadObjectDataWithName(
      "https://maps.example.test/o",
      [&found](const std::optional<platform::Data>& data, int32_t, const auto&) {
        found = data.has_value();
      });
  // The result is read only after the queue drained, so the callback has already run.
  REQUIRE(cache->waitForQueueWithTimeout(20));
  return found;
}

}  // namespace

TEST_CASE("A graph start opens the stores, wiping those whose boundary the update crossed") {
  struct Case {
    std::optional<std::string> prior;
    bool tilesWiped;
    bool objectsWiped;
  };
  // The core version is past both boundaries: "Tiles" 3.0.0.0, "Objects" and "Kerbline" 2.0.0.0.
  const Case cases[] = {
      {std::nullopt, false, false}, {"2.9", true, false},    {"1.5.2", true, true},
      {"3.0.0.0", false, false},    {"4.27.0", false, false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.prior.value_or("first run"));
    // A fresh fixture per case, so each case's graph is torn down and its stores checked before
    // the next case starts.
    TileGraphFixture f;
    // Every store gets both a tile and an object, so a wipe shows up whichever kind is looked for.
    for (const char* name : {"Tiles", "Objects", "Kerbline"}) {
      PutTile(Store(name));
      PutObject(Store(name));
    }
    // The graph is expected to take this key as the prior core version when it checks its stores.
    if (c.prior) {
      platform::UserDefaults::standard()->setObject(KRVServices::kCoreLastVersionKey, *c.prior);
    }
    auto tiles = f.start();
    REQUIRE(tiles->tilesStorageDescriptor());
    CHECK(tiles->tilesStorageDescriptor()->storageDirectory() == TileGraphFixture::CacheDirectory());
    CHECK(HasTile(tiles->tilesStorageDescriptor()) == !c.tilesWiped);
    CHECK(HasObject(tiles->objectsStorageDescriptor()) == !c.objectsWiped);
    // The Kerbline store follows the Objects column because both have boundary 2.0.0.0.
    CHECK(HasTile(tiles->kerblineStorageDescriptor()) == !c.objectsWiped);

    // Once: the next graph finds this run's version recorded and wipes nothing.
    PutTile(tiles->tilesStorageDescriptor());
    PutObject(tiles->objectsStorageDescriptor());
    tiles = f.start();
    CHECK(HasTile(tiles->tilesStorageDescriptor()));
    CHECK(HasObject(tiles->objectsStorageDescriptor()));
  }
}

TEST_CASE("A graph start loads the cipher key and removes the obsolete panorama store") {
  TileGraphFixture f;
  // Cleared here, so IsKeyLoaded afterwards shows that the graph's start loaded the key again.
  KRVTileCrypt::ClearKey();
  // Older releases kept the panorama store directly in Application Support.
  const std::string support = *KRVDirectoryURL(platform::Directories::Kind::ApplicationSupport);
  auto obsolete = std::make_shared<KRVCacheStorageDescriptor>("Kerbline", std::nullopt, support);
  PutTile(obsolete);
  // Read before the descriptor is dropped, since only the path is needed by the checks below.
  const std::string obsoleteDirectory = *obsolete->persistentStoreDirectory();
  // Released before start, so the test no longer holds that store when the graph deletes its
  // files.
  obsolete.reset();
  REQUIRE(std::filesystem::exists(obsoleteDirectory));

  auto tiles = f.start();
  CHECK(KRVTileCrypt::IsKeyLoaded());
  // The graph's start is expected to run removeObsoleteStores, which deletes this directory.
  CHECK_FALSE(std::filesystem::exists(obsoleteDirectory));
  // The Kerbline store of the caches directory is not that one.
  CHECK(tiles->kerblineStorageDescriptor()->persistentStoreDirectory() != obsoleteDirectory);
}

// A 4×4 image with every byte set to 200 is served as a PNG. The server's request count shows
// where each fetch was answered.
TEST_CASE("The graph's server resource manager keeps icons in the Objects store") {
  TileGraphFixture f;
  const std::string url = "https://maps.example.test/icons/pin.png";
  std::vector<uint8_t> pixels(4 * 4 * 4, 200);
  auto png = platform::EncodePNG(
      *platform::Image::withPixels(4, 4, platform::PixelFormat::ARGB32Premultiplied, pixels));
  REQUIRE(png);
  f.server.resources.setResource(url, {png->toString(), "image/png"});

  // Waits first for the callback on the main queue, then for the manager's own work, so any store
  // write is done before the next restart.
  auto fetch = [&](KRVServerResourceManager& manager) {
    std::shared_ptr<KRVServerResource> resource;
    std::atomic<bool> answered = false;
    manager.requestResourceWithURLString(url, platform::DispatchQueue::main(),
                                         [&](std::shared_ptr<KRVServerResource> r) {
                                           resource = std::move(r);
                                           answered = true;
                                         });
    REQUIRE(platform::RunLoop::main()->runUntil([&] { return answered.load(); }, 20));
    REQUIRE(manager.waitForCompletionWithTimeout(20));
    return resource;
  };
  f.start();
  auto first = fetch(*f.graph->resourceManager());
  REQUIRE(first);
  CHECK(first->image());
  // The first graph had to ask the server once.
  CHECK(f.server.resources.requestCount(url) == 1);

  // After a restart the icon comes from the store, not the server.
  f.start();
  // The count is still 1, so the new graph's manager found the icon in the Objects store behind
  // objectCache.
  auto again = fetch(*f.graph->resourceManager());
  REQUIRE(again);
  CHECK(again->image());
  CHECK(f.server.resources.requestCount(url) == 1);
}

namespace {

// Sits between the coordinator and a real tile service and counts each final answer before the
// coordinator hears it: tiles the server saw minus those counted is what the server has open.
class FinalAnswerProbe : public KRVTileService {
 public:
  // Counts answers on their way back rather than at the server, so the batch observer can subtract
  // answers already given from tiles received.
  explicit FinalAnswerProbe(std::shared_ptr<KRVTileService> service)
      : service_(std::move(service)) {}
  void requestTile(const std::shared_ptr<const KRVTileCoords>& coords,
                   const std::shared_ptr<KRVTileServiceTarget>& target) override {
    // Each request gets its own relay, kept in relays_ for the probe's lifetime because the
    // service holds it only weakly.
    auto relay = std::make_shared<Relay>(this, target);
    {
      std::lock_guard lock(mutex_);
      relays_.push_back(relay);
    }
    service_->requestTile(coords, relay);
  }
  // Cancels are not passed on, so every request runs to its final answer.
  void cancelCallback(const KRVTileServiceTarget*) override {}

  std::atomic<int> finals{0};

 private:
  // The tile services hold their targets weakly; the probe keeps the relays.
  struct Relay : KRVTileServiceTarget {
    Relay(FinalAnswerProbe* probe, std::weak_ptr<KRVTileServiceTarget> target)
        : probe(probe), target(std::move(target)) {}
    void tileService(KRVTileService& service, const std::shared_ptr<const KRVTileCoords>& coords,
                     KRVTileRequestStatus status, const std::shared_ptr<KRVTile>& tile,
                     const KRVTileList& diffTiles) override {
      // Only the statuses this test treats as final are counted; the others pass through
      // uncounted.
      const int s = static_cast<int>(status);
      if (s == 1 || s == 4 || s == 5) ++probe->finals;
      // The caller is reached only if it still lives, and always after the count was raised.
      if (auto t = target.lock()) t->tileService(service, coords, status, tile, diffTiles);
    }
    FinalAnswerProbe* probe;
    std::weak_ptr<KRVTileServiceTarget> target;
  };

  const std::shared_ptr<KRVTileService> service_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Relay>> relays_;
};

}  // namespace

// Forty tiles go through the graph's coordinator at once. The server side tracks tiles received
// minus answers counted to find the most it ever had open.
TEST_CASE("Through the graph's coordinator the server never has more than 16 tiles open") {
  TileGraphFixture f;
  constexpr int kTiles = 40;
  // The payloads are enciphered with the key the graph loads.
  auto tiles = f.start();
  for (int i = 0; i < kTiles; ++i) {
    // Tile i carries epoch i + 1, which is checked against each caller's final tile below.
    f.map.setTile({12, 100 + i, 7}, tileservice_test::VectorPayload(12, 100 + i, 7, i + 1));
  }
  auto base = tiles->tileServiceRegistry()->tileServiceForTileType(KRVTileTypeBase());
  REQUIRE(base);
  auto service = std::static_pointer_cast<KRVBRAIDTileService>(base);
  // Settled first: the client parameters' first answer may change what the tile service keeps.
  REQUIRE(platform::RunLoop::main()->runUntil(
      [&] { return f.graph->clientParameters()->areParamsFresh() && service->hasCacheInitFinished(); },
      20));
  // Wraps the real base service, so the coordinator's requests pass through the counting relays.
  auto probe = std::make_shared<FinalAnswerProbe>(base);
  std::atomic<int> seen = 0;
  std::atomic<int> mostOpen = 0;
  f.map.setBatchObserver([&](const tileservice_test::MapTileTestServer::ReceivedBatch& batch) {
    seen += static_cast<int>(batch.tiles.size());
    // Tiles received so far minus answers already counted. An answer still on its way back is
    // counted as open.
    const int open = seen - probe->finals;
    int most = mostOpen;
    // Raises mostOpen to open unless another batch already stored a larger value. On failure
    // compare_exchange_weak reloads most and the loop retries.
    while (open > most && !mostOpen.compare_exchange_weak(most, open)) {
    }
  });

  auto coordinator = f.graph->tileRequestCoordinator();
  REQUIRE(coordinator);
  // The coordinator's limit; the observed maximum is checked against it below.
  CHECK(coordinator->max() == 16);
  std::vector<std::shared_ptr<tileservice_test::Recorder>> callers;
  std::vector<std::shared_ptr<KRVTileRequestCoordinatorContext>> contexts;
  for (int i = 0; i < kTiles; ++i) {
    callers.push_back(std::make_shared<tileservice_test::Recorder>());
    // The probe stands in for the tile service, so every answer passes through a relay.
    contexts.push_back(coordinator->requestTileCoords(Coords(12, 100 + i, 7), probe,
                                                      callers.back()));
  }
  // Right after the 40 calls, 16 are sent and the other 24 wait for a slot.
  CHECK(coordinator->inFlightCount() == 16);
  CHECK(coordinator->waitingCount() == kTiles - 16);

  REQUIRE(platform::RunLoop::main()->runUntil(
      [&] {
        return std::all_of(callers.begin(), callers.end(),
                           [](const auto& caller) { return caller->finished(); });
      },
      30));
  // At least one batch arrived while tiles were open, and all 40 tiles reached the server.
  CHECK(mostOpen <= 16);
  CHECK(mostOpen > 0);
  CHECK(seen == kTiles);
  for (int i = 0; i < kTiles; ++i) {
    CAPTURE(i);
    // Every recorder must show the same sequence of answers.
    CHECK(callers[i]->text() == "3 1");
    auto tile = std::dynamic_pointer_cast<KRVVectorTile>(callers[i]->finalTile());
    REQUIRE(tile);
    CHECK(tile->majorEpoch() == i + 1);
  }
  // Every slot is handed back once all callers have finished.
  CHECK(coordinator->inFlightCount() == 0);
  CHECK(service->waitForWorkQueueWithTimeout(20));
}

namespace {

// Holds nothing, and counts how often it heard that offline use can start.
class CountingExternalCache : public KRVStubExternalCache {
 public:
  // Only counts the notice; KRVStubExternalCache supplies the rest of the interface.
  void canNowGoOffline() override { ++offlineNotices; }
  std::atomic<int> offlineNotices{0};
};

}  // namespace

// The cache must be provided before the graph is built. The notice arrives once for the whole
// process, and clearing the cache is allowed only after every graph and the shared services are
// reset.
TEST_CASE("The application's cache joins graphs built after it was provided, read only") {
  TileGraphFixture f;
  auto external = std::make_shared<CountingExternalCache>();
  KRVGraphTileServices::provideExternalCache(external);
  auto tiles = f.start();
  REQUIRE(tiles->externalCacheAdapter());
  CHECK(tiles->externalCacheAdapter()->externalCache() == external);
  auto base = std::dynamic_pointer_cast<KRVBRAIDTileService>(
      tiles->tileServiceRegistry()->tileServiceForTileType(KRVTileTypeBase()));
  REQUIRE(base);
  // The registry's base service reads offline tiles through the same adapter the layer holds.
  CHECK(base->offlineTileDataCache() == tiles->externalCacheAdapter());
  // Told once per process, when the client parameters carry epoch resources.
  REQUIRE(platform::RunLoop::main()->runUntil([&] { return external->offlineNotices == 1; }, 20));

  // Not while a graph lives.
  CHECK_THROWS_AS(KRVGraphTileServices::provideExternalCache(nullptr), platform::Exception);
  // The second graph still sees the same provided cache, since the rejected call changed nothing.
  tiles = f.start();
  REQUIRE(platform::RunLoop::main()->runUntil(
      [&] { return f.graph->clientParameters()->areParamsFresh(); }, 20));
  // An explicit call with fresh parameters still leaves the count at 1, because the first graph
  // already set the process flag.
  tiles->checkReadyForOffline();
  CHECK(external->offlineNotices == 1);

  tiles.reset();
  f.graph.reset();
  // After the reset no graph is active, so provideExternalCache(nullptr) no longer throws.
  KRVServices::resetForTest();
  KRVGraphTileServices::provideExternalCache(nullptr);
  // Points the next graph at this test's server again before starting it.
  KRVServices::setDefaultServerURLForTesting(platform::URL::fromString(f.server.server.batchURL()));
  // Built after the cache was cleared, the new graph has no adapter.
  CHECK_FALSE(f.start()->externalCacheAdapter());
}

// The graph is built with no maker and the maker is registered afterwards. forGraph must then make
// the tile layer once and hand back the same one on the next call.
TEST_CASE("A graph built before the tile services registered makes its tile layer on demand") {
  TileGraphFixture f;
  KRVServices::setTileLayerMaker(nullptr);
  f.graph = KRVServices::sharedServicesSync();
  REQUIRE(f.graph);
  KRVGraphTileServices::registerWithServices();
  auto tiles = KRVGraphTileServices::forGraph(*f.graph);
  REQUIRE(tiles);
  CHECK(tiles->tileServiceRegistry());
  CHECK(KRVGraphTileServices::forGraph(*f.graph) == tiles);
  // Its resource manager was made without the store and keeps working from memory.
  CHECK(f.graph->resourceManager());
}

// The class-level cellular setting reaches live tile services and graphs built later, and clearing
// the on-disk cache reaches the registry.
TEST_CASE("The cellular setting and the cache clearing of the graph reach its tile services") {
  TileGraphFixture f;
  // Class-level settings outlive the test otherwise.
  struct Restore {
    // Runs at scope exit even when a check fails, putting the setting back to true.
    ~Restore() { KRVServices::setAllowsCellularTileDownloads(true); }
  } restore;
  auto baseOf = [](const std::shared_ptr<KRVGraphTileServices>& tiles) {
    auto base = std::dynamic_pointer_cast<KRVBRAIDTileService>(
        tiles->tileServiceRegistry()->tileServiceForTileType(KRVTileTypeBase()));
    REQUIRE(base);
    return base;
  };
  auto base = baseOf(f.start());
  CHECK(base->allowsCellularAccess());
  KRVServices::setAllowsCellularTileDownloads(false);
  // Changed after the service was made, and the live service follows the change.
  CHECK_FALSE(base->allowsCellularAccess());
  // A graph built afterwards starts with it.
  base = baseOf(f.start());
  CHECK_FALSE(base->allowsCellularAccess());
  KRVServices::setAllowsCellularTileDownloads(true);
  CHECK(base->allowsCellularAccess());

  // Clearing the disk cache deletes the registry's caches: the data version goes at once.
  base->updateDataVersion(5);
  // Clearing goes from the graph through deleteTileCaches to the registry, after which the data
  // version reads -1.
  f.graph->clearOnDiskCache();
  CHECK(base->dataVersion() == -1);
}
