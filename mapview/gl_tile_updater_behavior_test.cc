// The tile updater behaviour committed by hand over real GL tile providers fed by scripted tile
// services: tile placement around the antimeridian, fading, and what tile observers hear.

#include "mapview/gl_tile_updater_behavior.h"

#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/model_constants.h"
#include "platform/foundation/run_loop.h"
#include "vector/camera_test_support.h"
#include "vector/described_gl_tile_test_support.h"
#include "vector/gl_tile_provider_test_support.h"
#include "vector/vector_map_resources.h"

namespace gl_tile_updater_behavior_cases {

using namespace gl_tile_provider_test;
using Road = ScriptedTileService::Road;
using krvcore::base::MakeReffed;
using krvcore::model::Point2D;

namespace {

// Each layer's provider is bound to this consumer, which overrides nothing, so every provider has
// a consumer to serve.
class Consumer : public KRVGLTileProviderConsumer {};

// Records every viewport change, in arrival order.
class RecordingObserver : public KRVTileObserver {
 public:
  // The observer handles exactly the one tile type it is built with; `baseOnly` defaults to
  // wanting tiles of every provider of that type.
  explicit RecordingObserver(std::shared_ptr<KRVTileType> type, bool baseOnly = false)
      : types_{std::move(type)}, baseOnly_(baseOnly) {}
  const TileTypeSet& tileTypesHandled() const override { return types_; }
  bool onlyWantsBaseTiles() const override { return baseOnly_; }
  // Each observer gets its own serial queue, so its callbacks run apart from the test thread and
  // `Heard()` can wait for them.
  const std::shared_ptr<platform::DispatchQueue>& dispatchQueue() const override { return queue_; }
  void viewportTilesAdded(const CoordsSet& added, const CoordsSet& removed,
                          const std::shared_ptr<KRVTileType>&,
                          const krvcore::model::WrappedFrustum2D&) override {
    // The lock is needed because this runs on the observer's queue while the test thread reads
    // `changes` in `Heard()`.
    std::lock_guard<std::mutex> guard(mutex_);
    changes.push_back({added.size(), removed.size()});
  }
  void didSwitchToBaseTileType(const std::shared_ptr<KRVTileType>&) override {}
  // Counts removal notices; read it only after `Heard()` has flushed the queue, or a notice still
  // queued is missed.
  void didRemoveTileObserver() override {
    std::lock_guard<std::mutex> guard(mutex_);
    removedCalls++;
  }
  // The changes heard so far, as (added count, removed count).
  std::vector<std::pair<size_t, size_t>> Heard() {
    // An empty synchronous block on the serial queue returns only after every delivery queued
    // before it, so the result includes all changes the last call posted.
    queue_->sync([] {});
    std::lock_guard<std::mutex> guard(mutex_);
    return changes;
  }

  std::vector<std::pair<size_t, size_t>> changes;
  int removedCalls = 0;

 private:
  TileTypeSet types_;
  bool baseOnly_;
  std::shared_ptr<platform::DispatchQueue> queue_ =
      platform::DispatchQueue::createSerial("recording-observer");
  std::mutex mutex_;
};

// One provider of a tile type with its state.
struct Layer {
  std::shared_ptr<ScriptedTileService> service;
  std::shared_ptr<DescribedTileProvider> provider;
  std::shared_ptr<KRVGLTileProviderState> state;

  // Each layer gets its own scripted service, a provider bound to the shared consumer and
  // coordinator, and a state marked base or not, with no extra mutable states.
  Layer(std::shared_ptr<KRVTileType> type, bool isBase,
        const std::shared_ptr<KRVTileRequestCoordinator>& coordinator,
        const std::shared_ptr<Consumer>& consumer)
      : service(std::make_shared<ScriptedTileService>(type)),
        provider(KRVGLTileProvider::make<DescribedTileProvider>(
            "layer", service, KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels(),
            coordinator, false)) {
    provider->bindConsumer(consumer);
    state = std::make_shared<KRVGLTileProviderState>(
        provider, isBase, false, false,
        std::vector<krvcore::base::reffed_ptr<krvcore::vector::MutableState>>{});
  }
  // Pending requests are cleared when the layer goes, so none outlive the service's user.
  ~Layer() { service->clearRequests(); }

  // Answers the cache look-ups waiting, all but `keep` of them, with tiles.
  void AnswerCached(size_t keep = 0) {
    std::vector<Coords> coords;
    for (const auto& r : service->requests) {
      if (r.road == Road::kCached) coords.push_back(r.coords);
    }
    for (size_t i = keep; i < coords.size(); ++i) {
      service->answer(
          Road::kCached, coords[i], Status::kTile,
          ImageTile(coords[i], platform::Data::fromString("year 2020"), service->serverTileType()));
    }
    // Called after answering, so the work the answers queued on the provider's foreground queue is
    // done before the test commits.
    provider->glForegroundDispatchQueue()->empty();
  }
  size_t WaitingLookups() const { return service->count(Road::kCached); }
};

// Most tests call `Make`; the report tests build their behaviour by hand because they need an
// owner.
struct BehaviorFixture {
  platform::ManualTimeScope time{1.0e6, 1000};
  std::shared_ptr<KRVTileRequestCoordinator> coordinator = KRVTileRequestCoordinator::create(16);
  std::shared_ptr<Consumer> consumer = std::make_shared<Consumer>();
  std::vector<std::unique_ptr<Layer>> layers;
  krvcore::base::reffed_ptr<GLTileUpdaterBehavior> behavior;

  // One layer is made per (type, is-base) pair, in the given order, which becomes the provider
  // order. The owner is empty, so no frame reports go anywhere, and there is no renderer, label
  // provider or observer. `Initialize` runs before any commit.
  void Make(krvcore::base::reffed_ptr<krvcore::vector::Camera> camera,
            std::vector<std::pair<std::shared_ptr<KRVTileType>, bool>> types) {
    std::vector<GLTileUpdaterBehavior::StatePtr> states;
    for (const auto& [type, isBase] : types) {
      layers.push_back(std::make_unique<Layer>(type, isBase, coordinator, consumer));
      states.push_back(layers.back()->state);
    }
    behavior = MakeReffed<GLTileUpdaterBehavior>(
        std::weak_ptr<KRVGLTileUpdaterOwner>(), nullptr,
        std::make_shared<KRVGLTileResources>(nullptr, nullptr), std::move(camera),
        MakeReffed<krvcore::vector::ModelRendererValue<unsigned int>>("mode", 76, 0u), nullptr,
        std::move(states), std::vector<GLTileUpdaterBehavior::ObserverPtr>{}, false, false);
    behavior->Initialize(nullptr);
  }
  // `Cleanup` runs only if a behaviour was made. Running the main loop until idle then delivers
  // the reports posted to the main queue before the fixture's members go away.
  ~BehaviorFixture() {
    if (behavior) behavior->Cleanup(nullptr);
    platform::RunLoop::main()->runUntilIdle();
  }
  // Commits with no renderer; entity changes show up only in the described tiles' logs and
  // transforms.
  void Commit() { behavior->Commit(nullptr); }
};

// Only the look target's x varies between tests; every other camera field is the same for all of
// them.
krvcore::base::reffed_ptr<krvcore::vector::Camera> CameraAt(int32_t x) {
  return krvcore::vector::testing::MakeCamera({"", {x, 1000000}, 11, 0, 0, 600, 600, 1});
}

// The world copy a tile was placed in, read back from its transform.
int64_t OffsetOf(const DescribedGLTile& tile, const krvcore::vector::Camera& camera) {
  // The transform's x translation times the eye height gives where the tile's x was placed
  // relative to the target, in model units.
  const double translation = tile.lastTransform.at(0, 3) * camera.eye_height();
  const double unshifted =
      static_cast<double>(tile.coords()->bound2D().low().x) - camera.look_target().x;
  // The tile's own distance from the target is taken away and the rest rounded to a whole number
  // of world widths. Example: target at half−20000 and a tile with low x at −half+1000 give an
  // unshifted −W+21000; placed one world east the translation is 21000, so the offset is W.
  return std::llround((translation - unshifted) / KRVx_kModel_WorldWidth) * KRVx_kModel_WorldWidth;
}

}  // namespace

// Each case builds its own fixture `f`, so layers and behaviours never carry over between cases;
// the outer fixture is unused.
TEST_CASE_FIXTURE(BehaviorFixture,
                  "Tiles across the antimeridian are drawn in the copy the view "
                  "shows") {
  struct Case {
    std::string name;
    int32_t targetX;
    bool crosses;
  };
  const int32_t half = KRVx_kModel_HalfWorldWidth;
  // Targets 20000 units from the antimeridian on either side make the view cross it; a target at 0
  // keeps it away.
  const Case cases[] = {
      {"target west of the antimeridian", half - 20000, true},
      {"target east of the antimeridian", -half + 20000, true},
      {"a view away from it", 0, false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    BehaviorFixture f;
    auto camera = CameraAt(c.targetX);
    // A precondition: the view splits exactly in the cases meant to cross, or the offsets checked
    // below mean nothing.
    REQUIRE(camera->GetFrustumProjection().isSplit() == c.crosses);
    f.Make(camera, {{KRVTileTypeSatellite(), true}});
    f.Commit();
    // The first commit only asks for tiles; they become visible after the answers and a second
    // commit.
    REQUIRE(f.layers[0]->WaitingLookups() > 1);
    f.layers[0]->AnswerCached();
    f.Commit();
    const auto& tiles = f.layers[0]->state->visibleTiles();
    REQUIRE(tiles.size() > 1);
    int east = 0, west = 0;
    for (const auto& tile : tiles) {
      const auto& described = static_cast<const DescribedGLTile&>(*tile);
      // Each visible tile has been placed exactly once, in the commit in which it entered.
      REQUIRE(described.transforms == 1);
      const int64_t offset = OffsetOf(described, *camera);
      // With a positive target, tiles with negative x lie just across the antimeridian to the
      // east.
      const bool eastOfAntimeridian = tile->coords()->bound2D().low().x < 0;
      CAPTURE(tile->coords()->stringValue());
      if (!c.crosses) {
        CHECK(offset == 0);
      } else if (c.targetX > 0) {
        // Tiles just east of the antimeridian sit one world further east.
        CHECK(offset == (eastOfAntimeridian ? KRVx_kModel_WorldWidth : 0));
        east += eastOfAntimeridian;
      } else {
        // Mirror of the case above: with the target east of the antimeridian, tiles of positive x
        // are drawn one world west.
        CHECK(offset == (eastOfAntimeridian ? 0 : -int64_t{KRVx_kModel_WorldWidth}));
        west += !eastOfAntimeridian;
      }
    }
    // At least one tile lay across the antimeridian, so the shifted placement was exercised at
    // all.
    if (c.crosses) CHECK(east + west > 0);
  }
}

TEST_CASE_FIXTURE(BehaviorFixture, "A tile fades in only the first time it is shown") {
  auto camera = CameraAt(0);
  Make(camera, {{KRVTileTypeSatellite(), true}});
  Commit();
  layers[0]->AnswerCached();
  Commit();
  auto tile = std::static_pointer_cast<DescribedGLTile>(layers[0]->state->visibleTiles().at(0));
  // The first time the tile is shown it is added with a fade.
  CHECK(tile->log == std::vector<std::string>{"add fading"});
  // The provider is removed and added again: its tiles leave at the next commit and come back
  // without fading.
  auto provider = layers[0]->provider;
  auto state = layers[0]->state;
  behavior->RemoveStateForTileProvider(provider);
  // Removing a state only queues its tiles; their entities leave at the next commit.
  CHECK(tile->log.size() == 1);  // not before the commit
  Commit();
  CHECK(tile->log == std::vector<std::string>{"add fading", "remove"});
  // A new state for the same provider, inserted at index 0, gets back the same tile object, which
  // has been shown before.
  behavior->AddProviderState(
      std::make_shared<KRVGLTileProviderState>(
          provider, true, false, false,
          std::vector<krvcore::base::reffed_ptr<krvcore::vector::MutableState>>{}),
      0);
  Commit();
  // The tile returns with a plain add, since it fades only the first time it is shown.
  CHECK(tile->log == std::vector<std::string>{"add fading", "remove", "add"});
}

TEST_CASE_FIXTURE(BehaviorFixture,
                  "A new observer gets the snapshot of every provider of a type it handles") {
  auto camera = CameraAt(0);
  Make(camera, {{KRVTileTypeBase(), true}, {KRVTileTypeSatellite(), false}});
  Commit();
  // Every tile but one of each provider arrives.
  layers[0]->AnswerCached(1);
  layers[1]->AnswerCached(1);
  Commit();
  const size_t baseShown = layers[0]->state->visibleTiles().size();
  const size_t satelliteShown = layers[1]->state->visibleTiles().size();
  REQUIRE(baseShown > 0);
  REQUIRE(satelliteShown > 0);

  auto ofSatellite = std::make_shared<RecordingObserver>(KRVTileTypeSatellite());
  auto ofBase = std::make_shared<RecordingObserver>(KRVTileTypeBase());
  // Handles satellite tiles but wants base tiles only; the satellite layer here is not the base
  // one.
  auto ofBaseOnly = std::make_shared<RecordingObserver>(KRVTileTypeSatellite(), true);
  behavior->AddTileObserver(ofSatellite);
  behavior->AddTileObserver(ofBase);
  behavior->AddTileObserver(ofBaseOnly);

  // Only the base provider changes in this frame.
  layers[0]->AnswerCached();
  Commit();
  // The base observer first gets the snapshot of every tile already shown, then the one tile that
  // entered in this frame.
  CHECK(ofBase->Heard() == std::vector<std::pair<size_t, size_t>>{{baseShown, 0}, {1, 0}});
  // No satellite change happened in this frame, so the satellite observer has heard nothing yet,
  // not even its snapshot.
  CHECK(ofSatellite->Heard().empty());

  // Later the satellite provider changes: its new observer still gets the snapshot first.
  layers[1]->AnswerCached();
  Commit();
  CHECK(ofSatellite->Heard() ==
        std::vector<std::pair<size_t, size_t>>{{satelliteShown, 0}, {1, 0}});
  // The base provider did not change again, so its observer hears nothing more.
  CHECK(ofBase->Heard().size() == 2);
  // An observer of base tiles only hears nothing of a provider that is not the base one.
  CHECK(ofBaseOnly->Heard().empty());

  SUBCASE("removing a provider tells its observers that all its tiles left") {
    behavior->RemoveStateForTileProvider(layers[1]->provider);
    // Observers hear the removal right away, without a commit: every tile shown, the snapshot's
    // plus the later one, leaves.
    CHECK(ofSatellite->Heard().back() == std::pair<size_t, size_t>{0, satelliteShown + 1});
  }
  SUBCASE("a removed observer hears that it was removed, on its queue") {
    behavior->RemoveTileObserver(ofBase);
    ofBase->Heard();
    // Exactly one removal notice arrives, on the observer's queue, which `Heard()` has flushed.
    CHECK(ofBase->removedCalls == 1);
  }
}

namespace {

// Hears the frame reports and binds nothing.
class ReportOwner : public KRVGLTileUpdaterOwner {
 public:
  // Counts binds minus unbinds, so 0 means every provider bound has been unbound.
  void bindGLTileProvider(const std::shared_ptr<KRVGLTileProvider>&) override { ++binds; }
  void unbindGLTileProvider(const std::shared_ptr<KRVGLTileProvider>&) override { --binds; }
  void tileUpdaterBehaviorDidUpdate(const GLTileUpdaterBehavior*, bool hadAllTiles,
                                    bool tilesChanged, bool copyrightsChanged,
                                    const std::optional<Copyrights>& copyrights,
                                    const std::optional<Copyrights>&, int32_t year) override {
    reports.push_back({hadAllTiles, tilesChanged, copyrightsChanged});
    lastCopyrights = copyrights;
    lastYear = year;
  }
  std::vector<std::tuple<bool, bool, bool>> reports;
  std::optional<Copyrights> lastCopyrights;
  int32_t lastYear = 0;
  int binds = 0;
};

}  // namespace

TEST_CASE_FIXTURE(BehaviorFixture, "Every commit reports, after the frame, on the main queue") {
  auto owner = std::make_shared<ReportOwner>();
  SUBCASE("no providers at all: all tiles present, nothing changed") {
    // No providers and no tile resources: the behaviour must still commit and report.
    behavior = MakeReffed<GLTileUpdaterBehavior>(
        owner, nullptr, nullptr, CameraAt(0),
        MakeReffed<krvcore::vector::ModelRendererValue<unsigned int>>("mode", 76, 0u), nullptr,
        std::vector<GLTileUpdaterBehavior::StatePtr>{},
        std::vector<GLTileUpdaterBehavior::ObserverPtr>{}, false, false);
    behavior->Initialize(nullptr);
    Commit();
    Commit();
    // Reports are posted to the main queue, so none have arrived while only commits ran.
    CHECK(owner->reports.empty());  // not inside the commit
    platform::RunLoop::main()->runUntilIdle();
    // Each commit yields one report; with no providers all tiles count as present and nothing
    // changes.
    CHECK(owner->reports ==
          std::vector<std::tuple<bool, bool, bool>>{{true, false, false}, {true, false, false}});
  }
  SUBCASE("a removed provider's copyrights leave at the next commit") {
    // The layer is made directly, not by `Make`, because this behaviour needs the owner.
    layers.push_back(std::make_unique<Layer>(KRVTileTypeSatellite(), true, coordinator, consumer));
    behavior = MakeReffed<GLTileUpdaterBehavior>(
        owner, nullptr, std::make_shared<KRVGLTileResources>(nullptr, nullptr), CameraAt(0),
        MakeReffed<krvcore::vector::ModelRendererValue<unsigned int>>("mode", 76, 0u), nullptr,
        std::vector<GLTileUpdaterBehavior::StatePtr>{layers[0]->state},
        std::vector<GLTileUpdaterBehavior::ObserverPtr>{}, false, false);
    behavior->Initialize(nullptr);
    // `Initialize` binds each provider state's provider through the owner.
    CHECK(owner->binds == 1);
    Commit();
    layers[0]->AnswerCached();
    Commit();
    platform::RunLoop::main()->runUntilIdle();
    CHECK(owner->reports.back() == std::tuple<bool, bool, bool>{true, true, true});
    CHECK(owner->lastYear == 2020);
    behavior->RemoveStateForTileProvider(layers[0]->provider);
    // Removing the state unbinds its provider at once, before any commit.
    CHECK(owner->binds == 0);
    Commit();
    platform::RunLoop::main()->runUntilIdle();
    CHECK(owner->reports.back() == std::tuple<bool, bool, bool>{true, false, true});
    CHECK(owner->lastYear == -1);
    CHECK(owner->lastCopyrights == KRVGLTileUpdaterOwner::Copyrights{});
  }
}

}  // namespace gl_tile_updater_behavior_cases
