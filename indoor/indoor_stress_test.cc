// Tile threads deliver footprints and buildings while the main thread reads and changes the
// indoor state, as a map view does. Run under the sanitizers this shows races; on its own it
// checks that no reader ever sees a rectangle that no writer wrote.

#include <doctest/doctest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "indoor/indoor_state.h"
#include "indoor/indoor_test_support.h"
#include "model/frustum_2d.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"

using krvcore::model::IndoorID;
using krvcore::model::Point2D;
using krvcore::model::Rectangle2D;
namespace indoor_stress_cases {

using namespace indoor_testing;

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 400;
constexpr int32_t kStep = 16;

// Every footprint piece is a square from the origin, so every union a writer makes is a square
// from the origin too; a torn rectangle shows as one that is not.
bool IsWrittenRectangle(const Rectangle2D& rect) {
  if (rect == Rectangle2D::InvalidRectangle()) return true;
  return rect.low() == Point2D{0, 0} && rect.high().x == rect.high().y && rect.high().x > 0 &&
         rect.high().x % kStep == 0 && rect.high().x <= kStep * kThreads * kRounds;
}

}  // namespace

TEST_CASE("Tile threads and the main thread share buildings, footprints and levels") {
  platform::ManualTimeScope time;
  auto state = KRVIndoorState::create();
  const BuildingSpec spec = SimpleBuilding("4242", {-1000, 0, 1000, 2000});
  auto shared = Building(spec);
  state->addBuilding(shared);
  auto listener = std::make_shared<int>(0);
  std::atomic<int> heard{0};
  state->addActiveLevelChangeListener(listener, [&](KRVIndoorState&, IndoorID, IndoorID) {
    heard.fetch_add(1);
  });

  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const int32_t size = kStep * (1 + t * kRounds + round);
        auto coords = std::make_shared<KRVTileCoords>(16, t, round % 8);
        // Pieces of the shared building, under changing data versions.
        shared->updateWithBoundingPolygon(SquareList(0, 0, size, size), coords, round % 3,
                                          round % 2, 0);
        // Another object of the same building, as after a cache eviction: merged by the state.
        auto copy = Building(spec);
        copy->updateWithBoundingPolygon(SquareList(0, 0, size, size), coords, 0, 1, 0);
        state->addBuilding(copy);
        state->removeBuilding(copy);
        // A building of this thread's own, coming and going.
        auto own = Building(SimpleBuilding(std::to_string(100 + t), {0, 1000}));
        own->updateWithBoundingPolygon(SquareList(0, 0, size, size), coords, 0, 1, 0);
        state->addBuildings({own});
        state->removeBuildings({own});
      }
      finished.fetch_add(1);
    });
  }

  int64_t reads = 0;
  bool allWritten = true;
  const krvcore::model::Frustum2D frustum({5, 5}, {60, 5}, {60, 60}, {5, 60});
  while (finished.load() < kThreads) {
    for (const auto& building : state->visibleBuildings()) {
      const Point2D point{8, 8};
      building->bounds().containsPoint(&point);
      building->bounds().intersectsRegion2D(&frustum);
      allWritten = allWritten && IsWrittenRectangle(building->bounds().boundingRect());
      for (const auto& level : building->levels()) {
        allWritten = allWritten && IsWrittenRectangle(level->approximateBounds());
        ++reads;
      }
    }
    // Each round moves the active level one floor on, so that every round is a change to hear
    // however few rounds the threads leave time for.
    const IndoorID active = state->activeLevelIDForBuilding(*shared);
    const size_t index = shared->levelIndexForIndoorID(&active);
    const size_t next = index == kKRVIndoorNotFound ? 0 : (index + 1) % shared->levels().size();
    const IndoorID level = *shared->levels()[next]->indoorID();
    state->setActiveLevelID(&level, shared->indoorID());
    state->visibleLevelIDs();
    platform::RunLoop::main()->runUntilIdle();
  }
  for (auto& thread : threads) thread.join();
  platform::RunLoop::main()->runUntilIdle();

  CHECK(allWritten);
  CHECK(reads > 0);
  CHECK(heard.load() > 0);
  // Every addition was matched by a removal: only the first building is left.
  REQUIRE(state->visibleBuildings().size() == 1);
  CHECK(state->visibleBuildings()[0] == shared);
  const int32_t largest = kStep * kThreads * kRounds;
  CHECK(shared->bounds().boundingRect() == Rectangle2D(0, 0, largest, largest));
  const Point2D corner{largest - 1, largest - 2};
  CHECK(shared->bounds().containsPoint(&corner));
}

}  // namespace indoor_stress_cases
