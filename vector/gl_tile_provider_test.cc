// The GL tile provider over a scripted tile service and the real request coordinator: the frame's
// answers, the road of a tile from the caches or the network into the GL tile cache, dead
// coordinates and their ancestors, and the failure paths.

#include "vector/gl_tile_provider.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <atomic>
#include <map>

#include "platform/foundation/application.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/log_sink.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "tiles/tile_coordinate_generator_multi_zoom.h"
#include "vector/gl_image_tile.h"
#include "vector/gl_tile_provider_test_support.h"
#include "vector/vector_map_resources.h"

namespace gl_tile_provider_cases {

using namespace gl_tile_provider_test;
using Road = ScriptedTileService::Road;

namespace {

// A drawable tile whose entity build the test decides through the model tile's bytes: "bad"
// fails the build, "empty" gives an empty tile; anything else builds without GL.
class ScriptedGLTile : public KRVGLImageTile {
 public:
  // The model tile's bytes are kept as text, which decides how the build and isEmpty behave.
  explicit ScriptedGLTile(const std::shared_ptr<KRVImageTile>& model)
      : KRVGLImageTile(model, "scripted-pass"), text_(model->data().toString()) {}
  // Only "bad" fails, by throwing the build exception; any other text builds no entities.
  void buildEntitiesWithTileResources(const std::shared_ptr<KRVGLTileResources>&) override {
    if (text_ == "bad") throw platform::Exception(KRVGLTileBuildException, "bad tile");
  }
  bool isEmpty() const override { return text_ == "empty"; }

 private:
  const std::string text_;
};

// The scrub flag decides whether the scrub hook reports true. Every model tile is static-cast to
// an image tile, so the tests deliver only image tiles.
class ScriptedProvider : public KRVGLTileProvider {
 public:
  using KRVGLTileProvider::KRVGLTileProvider;
  bool scrub = false;

 protected:
  bool scrubTileParamsForTileService(const KRVTileService&) override { return scrub; }
  GLTilePtr glTileFromModelTile(const std::shared_ptr<KRVTile>& modelTile, const KRVTileList&,
                                const Coords&, const std::shared_ptr<KRVTileService>&,
                                bool) override {
    return std::make_shared<ScriptedGLTile>(std::static_pointer_cast<KRVImageTile>(modelTile));
  }
};

class Consumer : public KRVGLTileProviderConsumer {};

// Of the type the fixture's service serves: a tile of another type has no data version to compare.
std::shared_ptr<KRVTile> Tile(const Coords& coords, const std::string& text = "tile") {
  // The text becomes the tile's bytes, which ScriptedGLTile reads back.
  return ImageTile(coords, platform::Data::fromString(text), KRVTileTypeBase());
}

// Holds the provider's optional tile array and the coordinates it listed as missing. Both lookups
// compare by isEqual, so any equal coordinate object matches.
struct Frame {
  std::optional<KRVGLTileProvider::GLTileArray> tiles;
  KRVTileCoords::Array missing;

  bool shows(const Coords& coords) const {
    return tiles && std::any_of(tiles->begin(), tiles->end(), [&](const auto& t) {
             return t->coords()->isEqual(coords.get());
           });
  }
  bool lists(const Coords& coords) const {
    return std::any_of(missing.begin(), missing.end(),
                       [&](const auto& c) { return c->isEqual(coords.get()); });
  }
};

// coordinatorMax replaces the coordinator made by the member initializer, and the provider is
// built with that replacement.
struct ProviderFixture {
  platform::ManualTimeScope time{1.0e6, 0};
  std::shared_ptr<ScriptedTileService> service = std::make_shared<ScriptedTileService>();
  std::shared_ptr<KRVTileRequestCoordinator> coordinator = KRVTileRequestCoordinator::create(16);
  std::shared_ptr<ScriptedProvider> provider;
  std::shared_ptr<Consumer> consumer = std::make_shared<Consumer>();
  BlockCamera camera;

  explicit ProviderFixture(uint64_t coordinatorMax = 16) {
    coordinator = KRVTileRequestCoordinator::create(coordinatorMax);
    provider = KRVGLTileProvider::make<ScriptedProvider>(
        "test", service, KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels(), coordinator,
        false);
    provider->bindConsumer(consumer);
    provider->didCreateRenderer(nullptr, std::make_shared<KRVGLTileResources>(nullptr, nullptr));
  }
  ~ProviderFixture() {
    settle();
    // Coordinator contexts still waiting for an answer hold the service that holds them.
    service->clearRequests();
  }

  // One call of tilesForCamera for the fixture's camera, outside navigation.
  Frame frame() {
    Frame f;
    f.tiles = provider->tilesForCamera(camera, false, f.missing);
    return f;
  }
  // Waits for the entity builds queued so far.
  void settle() { provider->glForegroundDispatchQueue()->empty(); }
  // Delivers a tile by the cache-only road and lets its entities build.
  void deliverCached(const Coords& coords, const std::string& text = "tile") {
    service->answer(Road::kCached, coords, Status::kTile, Tile(coords, text));
    settle();
  }
  // Checks below compare it before and after, to see whether the provider signalled a change.
  int64_t token() const { return provider->providerState()->get_state_token(); }
};

}  // namespace

TEST_CASE("Frame 1 lists every coordinate as missing and asks the caches; misses go to the "
          "coordinator and answered tiles appear in the next frame") {
  ProviderFixture f;
  f.camera.show(10, 100, 200, 101, 201);
  const auto a = C(10, 100, 200), b = C(10, 101, 200), c = C(10, 100, 201), d = C(10, 101, 201);

  Frame first = f.frame();
  REQUIRE(first.tiles.has_value());
  // The first frame answers with an empty array rather than no array; all four coordinates are
  // missing.
  CHECK(first.tiles->empty());
  CHECK(first.missing.size() == 4);
  for (const auto& coords : {a, b, c, d}) CHECK(first.lists(coords));
  CHECK(f.service->count(Road::kCached) == 4);
  CHECK(f.service->count(Road::kNetwork) == 0);

  // The same coordinates again: still missing, no second request.
  CHECK(f.frame().missing.size() == 4);
  // Coordinates already asked for are not asked again from the cache.
  CHECK(f.service->count(Road::kCached) == 4);

  // A cache hit builds and shows; a miss spends a coordinator slot and then shows.
  const int64_t before = f.token();
  f.deliverCached(a);
  // A delivered tile moves the provider's token, which is what makes the state object ask again.
  CHECK(f.token() > before);
  // A cache failure goes to the network road through the coordinator and takes one slot there.
  f.service->answer(Road::kCached, b, Status::kFailed);
  CHECK(f.service->pending(Road::kNetwork, b).size() == 1);
  CHECK(f.coordinator->inFlightCount() == 1);
  // The request-sent status comes first, then the tile; the slot is freed only after the answer,
  // as the next check shows.
  f.service->answer(Road::kNetwork, b, Status::kRequestSent);
  f.service->answer(Road::kNetwork, b, Status::kTile, Tile(b));
  f.settle();
  CHECK(f.coordinator->inFlightCount() == 0);

  Frame second = f.frame();
  CHECK(second.shows(a));
  CHECK(second.shows(b));
  // Two of the four are shown and the other two are still missing.
  CHECK(second.missing.size() == 2);
  CHECK(second.tiles->size() == 2);
  // Answered coordinates are not asked for again.
  CHECK(f.service->pending(Road::kCached, a).empty());
  CHECK(f.service->pending(Road::kNetwork, a).empty());
}

TEST_CASE("A coordinate answered not found stays dead for 20 minutes; with fallback its nearest "
          "cached ancestor stands once") {
  ProviderFixture f;
  const auto parent = C(9, 50, 100);
  f.camera.show(9, 50, 100, 50, 100);
  f.frame();
  f.deliverCached(parent);
  REQUIRE(f.frame().shows(parent));

  // Two children of that parent are not found, one is found.
  const auto a = C(10, 100, 200), b = C(10, 101, 200), c = C(10, 100, 201);
  f.camera.show(10, 100, 200, 101, 201);
  f.frame();
  // a is not found in the cache; b misses the cache and is then not found on the network. Both are
  // dead.
  f.service->answer(Road::kCached, a, Status::kNotFound);
  f.service->answer(Road::kCached, b, Status::kFailed);
  f.service->answer(Road::kNetwork, b, Status::kNotFound);
  f.deliverCached(c);

  SUBCASE("without fallback the dead coordinates are skipped") {
    Frame frame = f.frame();
    CHECK_FALSE(frame.lists(a));
    CHECK_FALSE(frame.lists(b));
    CHECK(frame.shows(c));
    CHECK_FALSE(frame.shows(parent));
    CHECK(f.service->pending(Road::kCached, a).empty());
    CHECK(f.service->pending(Road::kNetwork, a).empty());

    // 1199 s is still inside the 20 minutes; 2 s more passes them, so both are listed again and a
    // is asked for from the cache again.
    platform::TimeSource::advanceSeconds(1199);
    CHECK_FALSE(f.frame().lists(a));
    platform::TimeSource::advanceSeconds(2);
    Frame later = f.frame();
    CHECK(later.lists(a));
    CHECK(later.lists(b));
    CHECK(f.service->pending(Road::kCached, a).size() == 1);
  }
  SUBCASE("with fallback the parent stands in once for both") {
    // With fallback on, a dead coordinate's cached ancestor is shown in its place.
    f.provider->setTileFallbackForDeadCoords(true);
    Frame frame = f.frame();
    CHECK(frame.shows(c));
    CHECK(std::count_if(frame.tiles->begin(), frame.tiles->end(), [&](const auto& t) {
            return t->coords()->isEqual(parent.get());
          }) == 1);
    // c plus the parent, which stands once for both dead children.
    CHECK(frame.tiles->size() == 2);
    CHECK_FALSE(frame.lists(a));
    // The parent is reserved with the visible tiles.
    CHECK(f.provider->activeTiles().size() == 2);
  }
}

TEST_CASE("A dead coordinate whose ancestor is missing requests the ancestor and shows it once "
          "it arrives") {
  ProviderFixture f;
  f.provider->setTileFallbackForDeadCoords(true);
  const auto child = C(10, 100, 200), parent = C(9, 50, 100);
  f.camera.show(10, 100, 200, 100, 200);
  f.frame();
  // With fallback on, the not-found answer for the child already sent a network request for its
  // parent.
  f.service->answer(Road::kCached, child, Status::kNotFound);
  // The not-found answer already asked for the parent, through the coordinator.
  REQUIRE(f.service->pending(Road::kNetwork, parent).size() == 1);
  Frame frame = f.frame();
  // The parent is listed as missing until it arrives, and nothing is drawn meanwhile.
  CHECK(frame.lists(parent));
  CHECK(frame.tiles->empty());
  f.service->answer(Road::kNetwork, parent, Status::kTile, Tile(parent));
  f.settle();
  CHECK(f.frame().shows(parent));
}

TEST_CASE("A coordinate leaving the view has its request dropped at the coordinator") {
  // One coordinator slot, so of two network misses one flies and one waits.
  ProviderFixture f(1);
  const auto a = C(10, 100, 200), b = C(10, 101, 200);
  f.camera.show(10, 100, 200, 101, 200);
  f.frame();
  f.service->answer(Road::kCached, a, Status::kFailed);
  f.service->answer(Road::kCached, b, Status::kFailed);
  REQUIRE(f.coordinator->inFlightCount() == 1);
  REQUIRE(f.coordinator->waitingCount() == 1);
  // The coordinator decides which one got the slot, so the test reads it from the pending network
  // requests.
  const bool aInFlight = !f.service->pending(Road::kNetwork, a).empty();
  const auto flying = aInFlight ? a : b;
  const auto waiting = aInFlight ? b : a;

  // Move one tile east, then far away: first one request, then the other leaves the view.
  f.camera.show(10, 120, 200, 120, 200);
  // The new view drops both old coordinates and lists the new one as missing.
  Frame away = f.frame();
  CHECK(away.lists(C(10, 120, 200)));
  // The waiting request left the queue at once; the flying one keeps its slot until answered,
  // and its answer reaches nobody.
  CHECK(f.coordinator->inFlightCount() == 1);
  // The flying request keeps its slot until its answer arrives; that answer reaches no tile cache.
  f.service->answer(Road::kNetwork, flying, Status::kTile, Tile(flying));
  f.settle();
  CHECK(f.provider->allTiles().empty());
  CHECK(f.service->pending(Road::kNetwork, waiting).empty());
  // The freed slot went to the new tile's miss, never to the dropped one.
  f.service->answer(Road::kCached, C(10, 120, 200), Status::kFailed);
  CHECK(f.service->pending(Road::kNetwork, C(10, 120, 200)).size() == 1);
  CHECK(f.coordinator->waitingCount() == 0);
}

TEST_CASE("A tile that fails its build is forgotten, tombstoned and fetched again later; an "
          "empty tile is tombstoned without being forgotten") {
  ProviderFixture f;
  const auto coords = C(12, 7, 9);
  f.camera.show(12, 7, 9, 7, 9);
  f.frame();
  const int64_t before = f.token();
  struct Case {
    const char* text;
    bool forgotten;
  };
  // "bad" fails its build and is removed from the service; "empty" is kept there. Both are
  // tombstoned locally.
  for (const Case& c : {Case{"bad", true}, Case{"empty", false}}) {
    CAPTURE(c.text);
    f.service->removed.clear();
    // The token moves even for a tile that cannot be shown.
    f.deliverCached(coords, c.text);
    CHECK(f.token() > before);
    CHECK(f.provider->allTiles().empty());
    CHECK(f.service->removed.size() == (c.forgotten ? 1u : 0u));
    Frame dead = f.frame();
    CHECK_FALSE(dead.lists(coords));
    CHECK(f.service->pending(Road::kCached, coords).empty());
    // 1201 s is past the 20-minute tombstone, so the coordinate is listed and asked for from the
    // cache again.
    platform::TimeSource::advanceSeconds(1201);
    CHECK(f.frame().lists(coords));
    CHECK(f.service->pending(Road::kCached, coords).size() == 1);
  }
  // A good tile at the same coordinates then builds and shows.
  f.deliverCached(coords);
  CHECK(f.frame().shows(coords));
}

namespace {

// Timers that count their starts and reports, and the threads they stop on.
struct CountingTiming : KRVTilePrepTiming {
  // Atomic counters, so timers may bump them from any thread.
  struct Counts {
    std::atomic<int> made{0}, started{0}, reported{0};
  };
  struct Timer : KRVTilePrepTimer {
    explicit Timer(std::shared_ptr<Counts> counts) : counts(std::move(counts)) {}
    void start() override { ++counts->started; }
    void stopAndLogTime() override { ++counts->reported; }
    std::shared_ptr<Counts> counts;
  };
  // Each call counts one timer made.
  std::unique_ptr<KRVTilePrepTimer> makeTilePrepTimer() const override {
    ++counts->made;
    return std::make_unique<Timer>(counts);
  }
  std::shared_ptr<Counts> counts = std::make_shared<Counts>();
};

}  // namespace

TEST_CASE("Each tile built is timed from its drawable tile to its entities, and failed or "
          "empty tiles report nothing") {
  ProviderFixture f;
  const auto a = C(12, 7, 9), b = C(12, 8, 9), c = C(12, 9, 9);
  f.camera.show(12, 7, 9, 9, 9);
  f.frame();
  // Untimed without analytics.
  f.deliverCached(a);
  auto timing = std::make_shared<CountingTiming>();
  f.provider->setAnalytics(timing);
  CHECK(f.provider->analytics() == timing);
  f.deliverCached(b, "bad");
  f.deliverCached(c, "empty");
  // b and c each got a timer that started, but neither a failed nor an empty build reports.
  CHECK(timing->counts->made == 2);
  CHECK(timing->counts->started == 2);
  CHECK(timing->counts->reported == 0);
  // Once its tombstone has run out, b is asked for and built again.
  platform::TimeSource::advanceSeconds(1201);
  f.frame();
  f.service->answer(Road::kCached, b, Status::kTile, Tile(b));
  // The timer starts when the answer arrives, before any build runs.
  CHECK(timing->counts->started == 3);
  // The report comes with the entity step, on the foreground queue.
  f.settle();
  // The report comes only after the foreground queue drains.
  CHECK(timing->counts->reported == 1);
  CHECK(f.frame().shows(b));

  f.provider->setAnalytics(nullptr);
  f.provider->removeTilesFromTileCacheKeepingVisibleTiles(false);
  f.frame();
  f.deliverCached(a);
  // After analytics are cleared, re-delivering a makes no new timer, so the count stays at 3.
  CHECK(timing->counts->made == 3);
}

TEST_CASE("The GL tile cache is sized from the screen") {
  auto oneToOne = KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels();
  auto multiZoom = KRVMultiZoomGLTileCoordsGenerator::generatorForTileTypeForZoomTable(
      KRVTileTypeBase(), nullptr, nullptr);
  // A refined multi-zoom generator with a 768 maximum edge; the second one keeps its default and,
  // in the cases below, sizes like the one-to-one generator.
  multiZoom->setMaxTileEdgeLength(768);
  auto unrefined = KRVMultiZoomGLTileCoordsGenerator::generatorForTileTypeForZoomTable(
      KRVTileTypeBase(), nullptr, nullptr);
  struct Case {
    double width, height, scale;
    std::shared_ptr<KRVTileType> type;
    const KRVGLTileCoordsGenerator* generator;
    uint64_t capacity;
  };
  const Case cases[] = {
      {390, 844, 3, KRVTileTypeBase(), oneToOne.get(), 60},            // (1 + 2) × (3 + 2) × 4
      {390, 844, 3, KRVTileTypeBaseTransit(), oneToOne.get(), 60},
      {390, 844, 3, KRVTileTypeSatellite(), oneToOne.get(), 30},       // × 2
      {390, 844, 3, KRVTileTypeBase(), multiZoom.get(), 160},          // edge 384 / 3 = 128
      {390, 844, 3, KRVTileTypeBase(), unrefined.get(), 60},           // refinement off: 256
      {1024, 768, 2, KRVTileTypeTraffic(), oneToOne.get(), 60},        // (4 + 2) × (3 + 2) × 2
  };
  for (const Case& c : cases) {
    CAPTURE(c.capacity);
    CHECK(KRVGLTileProvider::tileCacheCapacity(c.width, c.height, c.scale, c.type.get(),
                                               *c.generator) == c.capacity);
  }
}

TEST_CASE("Every visible coordinate dead without fallback runs the all-dead block once") {
  ProviderFixture f;
  const auto coords = C(8, 3, 3);
  f.camera.show(8, 3, 3, 3, 3);
  int runs = 0;
  // The block runs on the main run loop, not inside the frame.
  f.provider->setAllTilesDeadBlock([&] { ++runs; });
  f.frame();
  f.service->answer(Road::kCached, coords, Status::kNotFound);
  // Two frames with the only coordinate dead still run the block once.
  f.frame();
  f.frame();
  platform::RunLoop::main()->runUntilIdle();
  CHECK(runs == 1);
  // A new block replaces the old one, and the next frame runs it: 1 + 10 = 11.
  f.provider->setAllTilesDeadBlock([&] { runs += 10; });
  f.frame();
  platform::RunLoop::main()->runUntilIdle();
  CHECK(runs == 11);
}

TEST_CASE("Offline, failed answers keep tiles on screen and expired tiles still show") {
  ProviderFixture f;
  f.service->setExpirations(std::make_shared<KRVTileTypeExpirations>(std::nullopt, std::nullopt,
                                                                     60'000));
  const auto coords = C(11, 5, 5);
  f.camera.show(11, 5, 5, 5, 5);
  f.frame();
  f.service->answer(Road::kCached, coords, Status::kTile,
                    ImageTile(coords, platform::Data::fromString("tile"), KRVTileTypeSatellite(),
                              f.service->timingClock()->currentTimeMillis()));
  f.settle();
  REQUIRE(f.frame().shows(coords));

  // 61 s after the tile's stamp; the expirations set above apply to it.
  platform::TimeSource::advanceSeconds(61);
  f.provider->networkWasLost();
  // While offline, the tile still shows after that interval.
  CHECK(f.frame().shows(coords));

  // A stale-tile refetch that fails while offline leaves the tile alive.
  f.provider->allTiles().front()->setShouldRefetch(true);
  // A refetch mark keeps the tile on screen and sends one network request.
  Frame refetching = f.frame();
  CHECK(refetching.shows(coords));
  REQUIRE(f.service->pending(Road::kNetwork, coords).size() == 1);
  // A failed refetch while offline leaves the tile alive.
  f.service->answer(Road::kNetwork, coords, Status::kFailed);
  CHECK(f.frame().shows(coords));

  // Back online the expired tile drops out and is asked for again.
  f.provider->networkWasFound();
  // Back online, the expired tile is no longer shown, and its coordinate is listed and asked for
  // again.
  Frame online = f.frame();
  CHECK_FALSE(online.shows(coords));
  CHECK(online.lists(coords));
}

TEST_CASE("A coordinate whose request failed stays missing and is asked again with back-off, "
          "at once after a later success or a change of reachability") {
  ProviderFixture f;
  platform::ScopedLogCapture log;
  const auto a = C(10, 100, 200), b = C(10, 101, 200);
  f.camera.show(10, 100, 200, 101, 200);
  f.frame();
  f.service->answer(Road::kCached, a, Status::kFailed);
  f.service->answer(Road::kCached, b, Status::kFailed);
  // Advances the manual clock, then runs the main loop so that timers due by then fire.
  auto pumpAfter = [&](double seconds) {
    f.time.advanceSeconds(seconds);
    platform::RunLoop::main()->runUntilIdle();
  };
  // Network failures, over and over: missing every frame, asked again after 1, 2 and 4 s.
  for (double wait : {1.0, 2.0, 4.0}) {
    // The waits double: 1, 2 and 4 s. At 0.1 s before each wait the coordinate is listed but not
    // asked for; at 0.1 s after it the wake has moved the token and the frame asks the cache
    // again.
    CAPTURE(wait);
    REQUIRE(f.service->pending(Road::kNetwork, a).size() == 1);
    f.service->answer(Road::kNetwork, a, Status::kFailed);
    const int64_t token = f.token();
    pumpAfter(wait - 0.1);
    Frame waiting = f.frame();
    CHECK(waiting.lists(a));
    CHECK(f.service->pending(Road::kNetwork, a).empty());
    CHECK(f.service->pending(Road::kCached, a).empty());
    pumpAfter(0.2);
    // The wake moved the token, so a frame asks the provider again.
    CHECK(f.token() > token);
    CHECK(f.frame().lists(a));
    // The cache fails again, which passes the coordinate back to the network road for the next
    // round.
    f.service->answer(Road::kCached, a, Status::kFailed);
  }
  // One report for the fault, not one per failure.
  size_t reports = 0;
  // Counts log lines that report the coordinate as not loaded; three failures give one line.
  for (const auto& line : log.lines()) reports += line.find("could not be loaded") != std::string::npos;
  CHECK(reports == 1);

  SUBCASE("a later success asks at once") {
    // A fourth failure schedules the next attempt 8 s ahead.
    f.service->answer(Road::kNetwork, a, Status::kFailed);  // next attempt in 8 s
    REQUIRE(f.service->pending(Road::kNetwork, b).size() == 1);
    f.service->answer(Road::kNetwork, b, Status::kTile, Tile(b));
    f.settle();
    Frame after = f.frame();
    CHECK(after.shows(b));
    CHECK(after.lists(a));
    // b's success re-asks a at once: a single request across both roads.
    CHECK(f.service->count(Road::kCached) + f.service->count(Road::kNetwork) == 1);
  }
  SUBCASE("reachability coming back asks at once") {
    f.service->answer(Road::kNetwork, a, Status::kFailed);
    f.provider->networkWasLost();
    // Losing and regaining reachability clears the back-off, so the next frame asks a from the
    // cache.
    f.provider->networkWasFound();
    f.frame();
    CHECK(f.service->pending(Road::kCached, a).size() == 1);
  }
  SUBCASE("not found is dead, no retry") {
    // A not-found answer is final: after 100 s the coordinate is neither listed nor asked for.
    f.service->answer(Road::kNetwork, a, Status::kNotFound);
    pumpAfter(100);
    CHECK_FALSE(f.frame().lists(a));
    CHECK(f.service->pending(Road::kCached, a).empty());
    CHECK(f.service->pending(Road::kNetwork, a).empty());
  }
}

TEST_CASE("A cache miss while network fetches wait is missing, not dead, until they resume") {
  ProviderFixture f;
  const auto a = C(10, 100, 200);
  f.camera.show(10, 100, 200, 100, 200);
  // Network fetches wait, so a cache miss cannot go on to the network.
  f.provider->setBlockNetworkFetches(true);
  f.frame();
  f.service->answer(Road::kCached, a, Status::kFailed);
  for (int i = 0; i < 3; ++i) {
    Frame waiting = f.frame();
    CHECK(waiting.lists(a));
    // Each frame lists a as missing but sends no request on either road.
    CHECK(f.service->count(Road::kCached) + f.service->count(Road::kNetwork) == 0);
  }
  const int64_t token = f.token();
  // Unblocking moves the token, and the next frame asks the cache again; a miss then goes to the
  // network.
  f.provider->setBlockNetworkFetches(false);
  CHECK(f.token() > token);
  CHECK(f.frame().lists(a));
  REQUIRE(f.service->pending(Road::kCached, a).size() == 1);
  f.service->answer(Road::kCached, a, Status::kFailed);
  CHECK(f.service->pending(Road::kNetwork, a).size() == 1);
}

TEST_CASE("Refetch reasons: a data-version mismatch and a changed per-tile epoch refetch through "
          "the coordinator while the tile stays; a service without version never mismatches") {
  ProviderFixture f;
  const auto coords = C(11, 5, 5);
  f.camera.show(11, 5, 5, 5, 5);
  f.frame();
  // The service answers with the fixture's tile, so no network request follows.
  f.deliverCached(coords);  // data version 1
  REQUIRE(f.frame().shows(coords));
  CHECK(f.service->count(Road::kNetwork) == 0);

  SUBCASE("data version") {
    // A newer service data version makes the shown tile stale: it stays on screen while a network
    // request fetches the new data.
    f.service->setDataVersion(2);
    CHECK(f.frame().shows(coords));
    CHECK(f.service->pending(Road::kNetwork, coords).size() == 1);
  }
  SUBCASE("per-tile epochs") {
    // Posts a per-tile epoch map for the one coordinate with the fixture's service as sender.
    auto post = [&](int epoch) {
      platform::Value::Dictionary epochs;
      epochs[coords->stringValue()] = platform::Value(static_cast<double>(epoch));
      platform::Value::Dictionary info;
      info[kKRVTileServicePerTileEpochsWereUpdated_NewEpochsMapKey] =
          platform::Value(std::move(epochs));
      platform::NotificationCenter::defaultCenter()->post(
          kKRVTileServicePerTileEpochsWereUpdated, f.service, platform::Value(info));
    };
    post(-1);  // the tile's own latest epoch
    CHECK(f.frame().shows(coords));
    CHECK(f.service->count(Road::kNetwork) == 0);
    // A different epoch refetches through the network while the tile stays.
    post(7);
    CHECK(f.frame().shows(coords));
    CHECK(f.service->pending(Road::kNetwork, coords).size() == 1);
  }
}

TEST_CASE("A new model tile for a stale one is built and shown whatever address it gets: one "
          "data-version change costs one network request") {
  ProviderFixture f;
  f.service->setDataVersion(7);
  const auto coords = C(12, 40, 30);
  f.camera.show(12, 40, 30, 40, 30);
  // A base-type image tile at the coordinates with the given data version; the other constructor
  // arguments stay fixed.
  auto version = [&](int32_t dataVersion) {
    return KRVImageTile(coords, dataVersion, 256, platform::Data::fromString("tile"),
                        KRVTileTypeBase(), false, 0);
  };
  TileSlot<KRVImageTile> slot, other;
  std::shared_ptr<KRVImageTile> old = slot.put(version(6));
  std::shared_ptr<KRVImageTile> held;
  bool freed = true;
  SUBCASE("the old model tile freed, its address taken by the new one") {}
  // The test keeps its own reference, so the old model tile outlives its delivery.
  SUBCASE("the old model tile held") {
    held = old;
    freed = false;
  }
  f.frame();
  f.service->answer(Road::kCached, coords, Status::kTile, std::move(old));
  f.settle();
  // The slot is empty afterwards only when the old tile was freed.
  CHECK(slot.occupied() == !freed);
  // Older than the service's data: shown while the network brings the new one.
  Frame stale = f.frame();
  REQUIRE(stale.shows(coords));
  // Version 6 is below the service's 7, so the stale tile shows while one network request is out.
  CHECK(stale.tiles->front()->sourceTileDataVersion() == 6);
  REQUIRE(f.service->pending(Road::kNetwork, coords).size() == 1);

  std::shared_ptr<KRVImageTile> fresh = (freed ? slot : other).put(version(7));
  // The fresh tile reuses the old address exactly in the freed case, and it must be built and
  // shown either way.
  CHECK((fresh.get() == slot.address()) == freed);
  f.service->answer(Road::kNetwork, coords, Status::kTile, std::move(fresh));
  f.settle();
  // Three more frames keep showing version 7 and send no further requests on either road.
  for (int i = 0; i < 3; ++i) {
    Frame next = f.frame();
    REQUIRE(next.shows(coords));
    CHECK(next.tiles->front()->sourceTileDataVersion() == 7);
    f.settle();
  }
  CHECK(f.service->count(Road::kNetwork) == 0);
  CHECK(f.service->count(Road::kCached) == 0);
  held.reset();
}

TEST_CASE("Prefetches go out at fetch type 12 for what is neither cached, pending nor dead") {
  ProviderFixture f;
  const auto cached = C(10, 1, 1), fresh = C(6, 0, 0), dead = C(4, 0, 0);
  f.camera.show(10, 1, 1, 1, 1);
  f.frame();
  f.deliverCached(cached);
  f.camera.show(4, 0, 0, 0, 0);
  f.frame();
  f.service->answer(Road::kCached, dead, Status::kNotFound);

  // Of the three, only fresh is neither cached nor dead. The second call finds fresh pending, so
  // one prefetch goes out in all.
  f.provider->prefetchTiles({cached, fresh, dead});
  f.provider->prefetchTiles({fresh});
  CHECK(f.service->count(Road::kPrefetch) == 1);
  auto request = f.service->pending(Road::kPrefetch, fresh);
  REQUIRE(request.size() == 1);
  CHECK(request.front().fetchType == 12);
  f.service->answer(Road::kPrefetch, fresh, Status::kTile, Tile(fresh));
  f.settle();
  // The zoom-6 prefetched tile is the best loaded tile for a zoom-9 coordinate asked with 8 as the
  // zoom argument.
  CHECK(f.provider->bestTileForCoords(C(9, 0, 0), 8) != nullptr);
  CHECK(f.provider->bestTileForCoords(C(9, 0, 0), 8)->coords()->isEqual(fresh.get()));
}

namespace {

// Answers inside the request, as a tile service does with the tile in its memory cache.
class MemoryTileService : public KRVTileService {
 public:
  // Tiles keyed by coordinate string: cached answers the cache-only road and network the network
  // road.
  std::map<std::string, std::shared_ptr<KRVTile>> cached;
  std::map<std::string, std::shared_ptr<KRVTile>> network;
  int networkRequests = 0;

  // Counted, so the test can check that only the cache miss reached the network.
  void requestTile(const Coords& coords,
                   const std::shared_ptr<KRVTileServiceTarget>& target) override {
    ++networkRequests;
    Answer(network, coords, target);
  }
  void requestCachedTile(const Coords& coords,
                         const std::shared_ptr<KRVTileServiceTarget>& target) override {
    Answer(cached, coords, target);
  }
  void cancelCallback(const KRVTileServiceTarget*) override {}

 private:
  // Answers synchronously, inside the request: a missing key fails, and a present key returns its
  // tile.
  void Answer(const std::map<std::string, std::shared_ptr<KRVTile>>& tiles, const Coords& coords,
              const std::shared_ptr<KRVTileServiceTarget>& target) {
    auto it = tiles.find(coords->stringValue());
    if (it == tiles.end()) {
      target->tileService(*this, coords, Status::kFailed, nullptr, {});
    } else {
      target->tileService(*this, coords, Status::kTile, it->second, {});
    }
  }
};

}  // namespace

TEST_CASE("A tile service answering inside the request, from its caches or the network") {
  platform::ManualTimeScope time{1.0e6, 0};
  auto service = std::make_shared<MemoryTileService>();
  const auto inCache = C(10, 1, 1), onServer = C(10, 2, 1);
  service->cached[inCache->stringValue()] = Tile(inCache);
  service->network[onServer->stringValue()] = Tile(onServer);
  auto provider = KRVGLTileProvider::make<ScriptedProvider>(
      "memory", service, KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels(),
      KRVTileRequestCoordinator::create(16), false);
  auto consumer = std::make_shared<Consumer>();
  provider->bindConsumer(consumer);
  provider->didCreateRenderer(nullptr, std::make_shared<KRVGLTileResources>(nullptr, nullptr));
  BlockCamera camera;
  camera.show(10, 1, 1, 2, 1);

  KRVTileCoords::Array missing;
  auto first = provider->tilesForCamera(camera, false, missing);
  // The frame itself builds nothing: both tiles are still missing.
  REQUIRE(first.has_value());
  // Even with synchronous answers the first frame shows nothing, because entity builds wait on the
  // foreground queue.
  CHECK(first->empty());
  CHECK(missing.size() == 2);
  // Runs the queued builds, so the next frame shows both tiles.
  provider->glForegroundDispatchQueue()->empty();
  missing.clear();
  auto second = provider->tilesForCamera(camera, false, missing);
  CHECK(second->size() == 2);
  CHECK(missing.empty());
  // Only onServer missed the cache, so one network request was made.
  CHECK(service->networkRequests == 1);
  // Nothing is left waiting: a third frame asks nobody.
  provider->tilesForCamera(camera, false, missing);
  // A third frame sends nothing, and no coordinator slot is left in use.
  CHECK(service->networkRequests == 1);
  CHECK(provider->requestCoordinator()->inFlightCount() == 0);
}

TEST_CASE("Invalidation: a memory warning keeps the visible tiles, the service's own cache "
          "invalidation drops all; unbinding ends every request") {
  ProviderFixture f;
  const auto away = C(10, 1, 1), visible = C(10, 5, 5);
  f.camera.show(10, 1, 1, 1, 1);
  f.frame();
  f.deliverCached(away);
  f.camera.show(10, 5, 5, 5, 5);
  f.frame();
  f.deliverCached(visible);
  REQUIRE(f.provider->allTiles().size() == 2);
  f.frame();

  // The memory warning keeps only the visible tile out of the two built.
  platform::NotificationCenter::defaultCenter()->post(
      platform::kApplicationDidReceiveMemoryWarningNotification);
  REQUIRE(f.provider->allTiles().size() == 1);
  CHECK(f.provider->allTiles().front()->coords()->isEqual(visible.get()));

  // Another service's invalidation is not ours.
  auto other = std::make_shared<ScriptedTileService>();
  // An invalidation whose sender is another service leaves this provider's tiles alone.
  platform::NotificationCenter::defaultCenter()->post(kKRVTileServiceCachesWereInvalidated, other);
  CHECK(f.provider->allTiles().size() == 1);
  const int64_t before = f.token();
  // Its own service's invalidation drops every tile and moves the token.
  platform::NotificationCenter::defaultCenter()->post(kKRVTileServiceCachesWereInvalidated,
                                                      f.service);
  CHECK(f.provider->allTiles().empty());
  CHECK(f.token() > before);

  // A miss in flight and a prefetch: unbinding drops both and cancels the service's callbacks.
  f.camera.show(10, 7, 7, 7, 7);
  f.frame();
  // The cache failure puts this coordinate on a coordinator slot.
  f.service->answer(Road::kCached, C(10, 7, 7), Status::kFailed);
  f.provider->prefetchTiles({C(6, 0, 0)});
  REQUIRE(f.coordinator->inFlightCount() == 1);
  // Unbinding drops the pending prefetch and the in-flight miss, and frees the slot.
  f.provider->unbind();
  CHECK(f.service->count(Road::kPrefetch) == 0);
  // An answer arriving after unbinding builds nothing.
  f.service->answer(Road::kNetwork, C(10, 7, 7), Status::kTile, Tile(C(10, 7, 7)));
  f.settle();
  CHECK(f.provider->allTiles().empty());
  CHECK(f.coordinator->inFlightCount() == 0);
}

TEST_CASE("Coordinates with request parameters skip the caches; while fetches wait they are "
          "looked up in the caches only, without the parameters when the kind scrubs them") {
  ProviderFixture f;
  platform::Value::Dictionary params;
  params["layer"] = platform::Value("night");
  // Every generated coordinate now carries request parameters.
  f.provider->tileCoordsGenerator()->setRequestParams(
      std::make_shared<const platform::Value::Dictionary>(params));
  const auto plain = C(10, 3, 3);
  f.camera.show(10, 3, 3, 3, 3);
  Frame first = f.frame();
  REQUIRE(first.missing.size() == 1);
  const auto withParams = first.missing.front();
  REQUIRE(withParams->requestParams());
  // Coordinates with parameters skip the cache-only road and go straight to the network.
  CHECK(f.service->count(Road::kCached) == 0);
  CHECK(f.service->count(Road::kNetwork) == 1);
  // Unbind and clear, so the next part starts with no pending requests, then bind again.
  f.provider->unbind();
  f.service->clearRequests();
  f.provider->bindConsumer(f.consumer);

  // With fetches waiting, coordinates with parameters are looked up in the caches instead.
  f.provider->setBlockNetworkFetches(true);
  for (bool scrub : {false, true}) {
    CAPTURE(scrub);
    f.provider->scrub = scrub;
    f.frame();
    REQUIRE(f.service->count(Road::kCached) == 1);
    CHECK(f.service->count(Road::kNetwork) == 0);
    const auto asked = f.service->requests.front().coords;
    // The cache look-up carries no parameters exactly when the scrub hook says so.
    CHECK((asked->requestParams() == nullptr) == scrub);
    // The answer finds its request either way.
    f.service->answer(Road::kCached, asked, Status::kTile, Tile(scrub ? plain : withParams));
    f.settle();
    CHECK(f.frame().tiles->size() == 1);
    // Empties the tile cache, so the next pass starts with nothing loaded.
    f.provider->removeTilesFromTileCacheKeepingVisibleTiles(false);
  }
}

}  // namespace gl_tile_provider_cases
