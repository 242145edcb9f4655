/*
 * Exercises the indoor building observer and the search-result level observer against scripted
 * tile services under manual time. Tiles are put into a service's memory and then shown or hidden
 * through the observer's viewport entry point. The checks then read the indoor state's visible
 * buildings, their bounds, the delegate's batch count and thread, and the level sets reported on
 * the main queue.
 */
#include "indoor/indoor_tile_observer.h"

#include <doctest/doctest.h>

#include <thread>

#include "indoor/indoor_search_measles_tile_observer.h"
#include "indoor/indoor_test_support.h"
#include "platform/foundation/application.h"
#include "platform/foundation/device.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "vector/tile_observer_test_service.h"

using krvcore::model::IndoorID;
namespace indoor_tile_observer_cases {

using namespace indoor_testing;

namespace {

using Coords = KRVTileObserver::Coords;
using CoordsSet = KRVTileObserver::CoordsSet;

Coords C(int z, int x, int y) { return std::make_shared<KRVTileCoords>(z, x, y); }

// Records the thread of the last batch, so a test can see that a tile loaded from memory finishes
// on the calling thread.
class BatchCounter : public KRVIndoorTileObserverDelegate {
 public:
  void indoorTileObserverProcessedTileBatch(KRVIndoorTileObserver&) override {
    ++batches;
    thread = std::this_thread::get_id();
  }
  int batches = 0;
  std::thread::id thread;
};

// Drives an observer through its viewport entry point directly; the frustum is empty, and only the
// added and removed sets are used.
template <typename Observer>
void Change(Observer& observer, const std::shared_ptr<KRVTileType>& type, const CoordsSet& added,
            const CoordsSet& removed) {
  observer.viewportTilesAdded(added, removed, type,
                              krvcore::model::WrappedFrustum2D::EmptyWrappedFrustum2D());
}

struct BuildingObserverFixture {
  platform::ManualTimeScope time;
  std::shared_ptr<KRVTileType> type = KRVTileTypeBase();
  std::shared_ptr<ScriptedTileService> service = std::make_shared<ScriptedTileService>(type);
  std::shared_ptr<KRVIndoorState> state = KRVIndoorState::create();
  std::shared_ptr<KRVIndoorTileObserver> observer;
  std::shared_ptr<BatchCounter> delegate = std::make_shared<BatchCounter>();
  BuildingSpec a = SimpleBuilding("100", {0, 1000});
  BuildingSpec b = SimpleBuilding("200", {-1000, 0});

  BuildingObserverFixture() {
    observer = KRVIndoorTileObserver::create(
        state,
        [this](const std::shared_ptr<KRVTileType>& t) -> std::shared_ptr<KRVTileService> {
          // Only the base type has a service; every other type gets null.
          return t == type ? service : nullptr;
        },
        KRVTileRequestCoordinator::create(16), nullptr);
    observer->setDelegate(delegate);
    observer->didSwitchToBaseTileType(type);
  }
  // Stores the built tile in the service's memory, so the next Show loads it within the call.
  void Put(const Coords& coords, KRVFeatureList features, int32_t dataVersion = 1) {
    service->PutInMemory(coords, Tile(coords, std::move(features), dataVersion));
  }
  void Show(const CoordsSet& added, const CoordsSet& removed = {}) {
    Change(*observer, type, added, removed);
  }
  std::shared_ptr<KRVIndoorBuilding> Visible(const BuildingSpec& spec) {
    const IndoorID id(spec.id.c_str());
    return state->visibleBuildingWithID(&id);
  }
};

}  // namespace

TEST_CASE_FIXTURE(BuildingObserverFixture, "The observer is set up for the base tiles from zoom 14") {
  CHECK(observer->startingZoomLevel() == 14);
  CHECK(observer->onlyWantsBaseTiles());
  CHECK(observer->tileTypesHandled() ==
        KRVTileObserver::TileTypeSet{KRVTileTypeBase(), KRVTileTypeBaseTransit(),
                                     KRVTileTypeBaseBicycling()});
  CHECK(KRVIndoorTileObserver::tileCacheCapacity() == 80);
  // The device object is shared by later cases, so the idiom is set back to phone afterwards.
  platform::Device::current()->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Pad);
  CHECK(KRVIndoorTileObserver::tileCacheCapacity() == 160);
  platform::Device::current()->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Phone);
}

TEST_CASE_FIXTURE(BuildingObserverFixture, "Each area of a tile is counted by its index in the tile") {
  const Coords tile = C(16, 10, 10);
  Put(tile, {FootprintArea(1, a, Square(0, 0, 10, 10)),
             // A point of interest with building metadata is reported and skipped.
             Poi(false, BuildingMetadata(a)),
             FootprintArea(2, b, Square(20, 0, 30, 10)),
             FootprintArea(1, a, Square(40, 0, 50, 10))});
  // The tile comes from memory, so its batch finishes within this call and on this thread.
  Show({tile});
  CHECK(delegate->batches == 1);
  CHECK(delegate->thread == std::this_thread::get_id());
  auto buildingA = Visible(a);
  auto buildingB = Visible(b);
  REQUIRE(buildingA);
  REQUIRE(buildingB);
  CHECK(state->visibleBuildings().size() == 2);
  // The point of interest takes no index: a's areas are the first and third counted, b's the
  // second.
  CHECK(buildingA->bounds().areaIndexesForCoords(tile) == std::vector<int>{0, 2});
  CHECK(buildingB->bounds().areaIndexesForCoords(tile) == std::vector<int>{1});
  const krvcore::model::Point2D inSecondArea{45, 5};
  CHECK(buildingA->bounds().containsPoint(&inSecondArea));
  // The level's bounds span both of a's squares, 0 to 50 across.
  CHECK(buildingA->levels()[0]->approximateBounds() == krvcore::model::Rectangle2D(0, 0, 50, 10));

  // A tile without buildings adds nothing and still finishes its batch.
  Put(C(16, 11, 10), {Poi(false, nullptr)});
  Show({C(16, 11, 10)});
  CHECK(delegate->batches == 2);
  CHECK(state->visibleBuildings().size() == 2);
  // Below zoom 14 nothing is fetched.
  Show({C(13, 1, 1)});
  // Only the two zoom-16 tiles reached the service; the zoom-13 tile was never looked up.
  CHECK(service->CacheLookups().size() == 2);
}

TEST_CASE_FIXTURE(BuildingObserverFixture, "Tiles that carry one area share one building") {
  Put(C(16, 1, 1), {FootprintArea(5, a, Square(0, 0, 10, 10))});
  Put(C(16, 2, 1), {FootprintArea(5, a, Square(10, 0, 20, 10))});
  Show({C(16, 1, 1), C(16, 2, 1)});
  auto building = Visible(a);
  REQUIRE(building);
  // One object holds the footprint pieces of both tiles.
  CHECK(building->bounds().boundsTileCount() == 2);

  Show({}, {C(16, 1, 1)});
  // It stays visible while the other tile still carries it.
  CHECK(Visible(a) == building);
  Show({}, {C(16, 2, 1)});
  CHECK_FALSE(Visible(a));

  SUBCASE("after a memory warning the next tile's new object merges into the held one") {
    Show({C(16, 1, 1)});
    // The building cache still held the object, so showing the tile again reuses it.
    REQUIRE(Visible(a) == building);
    // The warning empties the building cache, so the next tile builds a fresh object for the same
    // area.
    platform::Application::shared()->postMemoryWarning();
    Put(C(16, 3, 1), {FootprintArea(5, a, Square(100, 100, 110, 110))});
    Show({C(16, 3, 1)});
    // The state still gives back the building it already had. The next checks show that the fresh
    // object's footprint was merged into it.
    CHECK(Visible(a) == building);
    const krvcore::model::Point2D inNewTile{105, 105};
    CHECK(building->bounds().containsPoint(&inNewTile));
    CHECK(building->levels()[1]->approximateBounds() ==
          krvcore::model::Rectangle2D(0, 0, 110, 110));
    // Both tiles' additions count: the building leaves with the second removal only.
    Show({}, {C(16, 1, 1)});
    CHECK(Visible(a) == building);
    Show({}, {C(16, 3, 1)});
    CHECK_FALSE(Visible(a));
  }
}

namespace {

// Fails if a report comes off the main thread, and records each report's level fingerprints in the
// set's order.
class MeasleRecorder : public KRVIndoorSearchMeaslesTileObserverDelegate {
 public:
  void updateMeasleLevelIDs(const KRVIndoorIDOrderedSet* levelIDs) override {
    CHECK(platform::RunLoop::isMainThread());
    std::vector<uint64_t> ids;
    for (const auto& id : *levelIDs) ids.push_back(id.fingerprint());
    calls.push_back(ids);
  }
  std::vector<std::vector<uint64_t>> calls;
};

}  // namespace

TEST_CASE("Search-result levels are reported on the main queue once per change") {
  platform::ManualTimeScope time;
  auto type = KRVTileTypeSpotlight();
  auto service = std::make_shared<ScriptedTileService>(type);
  auto observer = KRVIndoorSearchMeaslesTileObserver::create(
      [&](const std::shared_ptr<KRVTileType>& t) -> std::shared_ptr<KRVTileService> {
        return t == type ? service : nullptr;
      },
      KRVTileRequestCoordinator::create(16), nullptr);
  auto recorder = std::make_shared<MeasleRecorder>();
  observer->setDelegate(recorder);
  observer->didSwitchToBaseTileType(KRVTileTypeBase());
  CHECK(observer->startingZoomLevel() == 17);
  // Runs the main queue until idle and takes every report made so far.
  auto pump = [&] {
    platform::RunLoop::main()->runUntilIdle();
    return std::exchange(recorder->calls, {});
  };
  using Calls = std::vector<std::vector<uint64_t>>;

  // One search result lists three level ids, of which "bad" adds nothing; the second point is not
  // a search result, so its level is left out.
  service->PutInMemory(C(17, 1, 1), Tile(C(17, 1, 1),
                                         {Poi(true, OnLevels({"0x1:0x30", "bad", "0x2:0x10"})),
                                          // Not a search result: not counted.
                                          Poi(false, OnLevels({"0x1:0x99"}))},
                                         1, 0, type));
  service->PutInMemory(C(17, 2, 1),
                       Tile(C(17, 2, 1), {Poi(true, OnLevels({"0x7:0x10", "0x1:0x20"}))}, 1, 0,
                            type));
  service->PutInMemory(C(17, 3, 1), Tile(C(17, 3, 1), {Poi(true, nullptr)}, 1, 0, type));
  Change(*observer, type, {C(17, 1, 1), C(17, 2, 1)}, {});
  // One report covers both tiles: fingerprint 0x10, carried by both, appears once, and the set
  // comes in ascending order.
  CHECK(pump() == Calls{{0x10, 0x20, 0x30}});
  // A tile without levels changes nothing: no call.
  Change(*observer, type, {C(17, 3, 1)}, {});
  CHECK(pump().empty());
  Change(*observer, type, {}, {C(17, 1, 1)});
  // 0x10 stays, since the second tile still carries it.
  CHECK(pump() == Calls{{0x10, 0x20}});
  // Removing the last search tile reports the empty set once.
  Change(*observer, type, {}, {C(17, 2, 1)});
  Change(*observer, type, {}, {C(17, 3, 1)});
  // Both removals are pumped together; the third tile had no levels, so removing it changes
  // nothing and adds no call.
  CHECK(pump() == Calls{{}});
}

}  // namespace indoor_tile_observer_cases
