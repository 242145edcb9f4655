// The tile collector gathers final answers for a fixed set of coordinates.

#include "tiles/tile_collector.h"

#include <doctest/doctest.h>

#include "tiles/image_tile.h"
#include "tiles/vector_tile_test_support.h"

using vector_tile_test::Coords;
using Status = KRVTileRequestStatus;

namespace {

// A tile service whose answers the test gives by hand.
class ScriptedTileService : public KRVTileService {
 public:
  // Only records the request; the test answers it later through answer(). The target is stored as
  // a shared_ptr, so a recorded request keeps the collector alive.
  void requestTile(const std::shared_ptr<const KRVTileCoords>& coords,
                   const std::shared_ptr<KRVTileServiceTarget>& target) override {
    requests.push_back({coords, target});
  }
  // Drops every recorded request for that target and notes the call for the test to check.
  void cancelCallback(const KRVTileServiceTarget* target) override {
    cancelled.push_back(target);
    std::erase_if(requests, [target](const auto& r) { return r.second.get() == target; });
  }
  // Replays a callback for the request at that index; at() throws for an index that was never
  // requested.
  void answer(size_t request, Status status, std::shared_ptr<KRVTile> tile = nullptr) {
    auto [coords, target] = requests.at(request);
    target->tileService(*this, coords, status, tile, {});
  }

  std::vector<
      std::pair<std::shared_ptr<const KRVTileCoords>, std::shared_ptr<KRVTileServiceTarget>>>
      requests;
  std::vector<const KRVTileServiceTarget*> cancelled;
};

// Each call makes a new tile object, so tests can tell two tiles at the same coordinates apart by
// pointer.
std::shared_ptr<KRVTile> TileAt(const std::shared_ptr<const KRVTileCoords>& coords) {
  return std::make_shared<KRVImageTile>(coords, 1, 256, platform::Data(), KRVTileTypeSatellite(),
                                        false, 0);
}

}  // namespace

TEST_CASE("The collector completes once every coordinate had a final answer") {
  auto service = std::make_shared<ScriptedTileService>();
  auto a = Coords(3, 1, 1);
  auto b = Coords(3, 1, 2);
  auto c = Coords(3, 1, 3);
  auto collector = std::make_shared<KRVTileCollector>(
      service, std::vector<KRVTileCollector::Coords>{a, b, c}, false, false);
  std::weak_ptr<KRVTileCollector> weak = collector;
  int calls = 0;
  KRVTileCollector::TileMap result;
  collector->startWithCompletionHandler([&](const auto& tiles) {
    ++calls;
    result = tiles;
  });
  // Only the collector's self reference and the service's recorded targets own it now.
  collector.reset();
  REQUIRE(service->requests.size() == 3);
  CHECK_FALSE(weak.expired());  // kept alive while requests are out

  const auto tileA = TileAt(a);
  // Ignored, so request 0 stays outstanding until the kTile answer next.
  service->answer(0, Status::kRequestSent);
  service->answer(0, Status::kTile, tileA);
  // kFailed is final but carries no tile, so b is absent from the result.
  service->answer(1, Status::kFailed);
  CHECK(calls == 0);
  // The last outstanding coordinate is answered: the completion runs once, with only a.
  service->answer(2, Status::kNotFound);
  CHECK(calls == 1);
  REQUIRE(result.size() == 1);
  CHECK(result.at(a) == tileA);
  service->answer(0, Status::kTile, tileA);  // after completion: ignored
  CHECK(calls == 1);
  // The recorded targets are the last owners, so dropping them frees the collector.
  service->requests.clear();
  CHECK(weak.expired());
}

TEST_CASE("Tiles delivered while refreshing are final only when not waiting for refreshes") {
  // Waiting: the stale tile is stored but a stays outstanding, and the fresh tile completes. Not
  // waiting: the stale tile completes, and the fresh one arrives after the handler is cleared.
  for (bool wait : {true, false}) {
    CAPTURE(wait);
    auto service = std::make_shared<ScriptedTileService>();
    auto a = Coords(4, 0, 0);
    auto collector = std::make_shared<KRVTileCollector>(
        service, std::vector<KRVTileCollector::Coords>{a}, wait, true);
    int calls = 0;
    KRVTileCollector::TileMap result;
    collector->startWithCompletionHandler([&](const auto& tiles) {
      ++calls;
      result = tiles;
    });
    const auto stale = TileAt(a);
    const auto fresh = TileAt(a);
    service->answer(0, Status::kTileWhileRefreshing, stale);
    service->answer(0, Status::kTile, fresh);
    CHECK(calls == 1);
    CHECK(result.at(a) == (wait ? fresh : stale));
    CHECK(collector->tiles().size() == 1);  // held after completion
  }
}

TEST_CASE("An empty list completes at once and cancelling stops every callback") {
  auto service = std::make_shared<ScriptedTileService>();
  auto empty = std::make_shared<KRVTileCollector>(service, std::vector<KRVTileCollector::Coords>{},
                                                  false, false);
  int calls = 0;
  empty->startWithCompletionHandler([&](const auto& tiles) {
    ++calls;
    CHECK(tiles.empty());
  });
  // The handler ran inside startWithCompletionHandler, and no request was sent.
  CHECK(calls == 1);
  CHECK(service->requests.empty());

  auto a = Coords(4, 0, 0);
  auto collector = std::make_shared<KRVTileCollector>(
      service, std::vector<KRVTileCollector::Coords>{a}, false, false);
  std::weak_ptr<KRVTileCollector> weak = collector;
  collector->startWithCompletionHandler([&](const auto&) { ++calls; });
  // This copy keeps the collector reachable as a target after cancel erases the recorded request.
  auto target = service->requests.at(0).second;
  collector->cancel();
  CHECK(service->cancelled == std::vector<const KRVTileServiceTarget*>{collector.get()});
  CHECK(service->requests.empty());
  // A callback after cancel finds no handler; calls stays at the one from the empty collector.
  target->tileService(*service, a, Status::kTile, TileAt(a), {});
  CHECK(calls == 1);
  // Cancel cleared the self reference, so these were the last owners.
  target.reset();
  collector.reset();
  CHECK(weak.expired());
}
