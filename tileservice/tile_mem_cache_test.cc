/*
 * Tests KRVTileMemCache's eviction order, reservations, not-found marks, update predicate, zero
 * capacity and memory-warning handling, and then the stub tile data cache. The cache tests look
 * tiles up with new coordinate objects of equal value to show that lookups compare by value. The
 * stub test uses the Await, Load and Drain helpers to let completions on the callback queue run
 * before it checks them.
 */
#include "tileservice/tile_mem_cache.h"

#include <doctest/doctest.h>

#include "platform/foundation/application.h"
#include "platform/foundation/notification_center.h"
#include "tiles/empty_tile.h"
#include "tiles/tile_type.h"
#include "tileservice/cache_test_support.h"
#include "tileservice/stub_tile_data_cache.h"

namespace tile_mem_cache_cases {

using namespace tileservice_test;

namespace {

// The epoch goes to the empty tile, and the predicate case relies on it appearing as
// serverPerTileEpoch.
std::shared_ptr<KRVTile> Tile(const KRVTileCoordsPtr& coords, int32_t epoch = 1) {
  return std::make_shared<KRVEmptyTile>(coords, KRVTileTypeBase(), 1000, epoch);
}

}  // namespace

TEST_CASE("The memory cache keeps tiles by coordinates and answers not-found marks") {
  auto marker = Tile(Coords(0, 0, 0));
  const auto a = Coords(5, 1, 1);
  const auto b = Coords(5, 2, 2);
  const auto c = Coords(5, 3, 3);

  // With capacity 2: after a and b are stored, looking up a makes b the oldest, so storing c
  // evicts b. With a and c reserved, b still goes in and the count reaches 3. Dropping unreserved
  // tiles removes b, and cancelling the reservation leaves 2, already within capacity.
  SUBCASE("bounded, least recently used first, reservations kept") {
    KRVTileMemCache cache(2, false, marker, nullptr);
    auto tileA = Tile(a);
    cache.setObject(tileA, a);
    cache.setObject(Tile(b), b);
    // Equal coordinates made anew find the same entry.
    CHECK(cache.objectForKey(Coords(5, 1, 1)) == tileA);
    cache.setObject(Tile(c), c);
    CHECK_FALSE(cache.objectForKey(b));
    CHECK(cache.count() == 2);
    cache.reserveSet({a, c}, &cache);
    cache.setObject(Tile(b), b);  // both others reserved: the cache goes above its capacity
    CHECK(cache.count() == 3);
    cache.removeAllUnreservedObjects();
    CHECK(cache.count() == 2);
    cache.cancelReservationForClient(&cache);
    CHECK(cache.count() == 2);
    CHECK(cache.removeObjectForKey(a) == tileA);
    CHECK_FALSE(cache.removeObjectForKey(a));
  }
  // removeObjectForKey drops the stored tile but not the mark, and the description counts that one
  // mark.
  SUBCASE("a not-found mark wins over a stored tile until removeAllObjects") {
    KRVTileMemCache cache(4, false, marker, nullptr);
    cache.markKeyAsNotFound(a);
    cache.setObject(Tile(a), a);
    CHECK(cache.objectForKey(Coords(5, 1, 1)) == marker);
    cache.removeObjectForKey(a);
    CHECK(cache.objectForKey(a) == marker);
    CHECK(cache.description().find("notFound: 1") != std::string::npos);
    cache.removeAllObjects();
    CHECK_FALSE(cache.objectForKey(a));
  }
  // Epochs 5, then 3 (refused), then 6 (accepted). The refused store still touches a, so storing c
  // evicts b rather than a.
  SUBCASE("a refusing predicate keeps the old tile but makes it the most recent") {
    KRVTileMemCache cache(
        2, false, marker,
        [](const std::shared_ptr<KRVTile>& existing, const std::shared_ptr<KRVTile>& incoming) {
          return incoming->serverPerTileEpoch() > existing->serverPerTileEpoch();
        });
    auto old = Tile(a, 5);
    cache.setObject(old, a);
    cache.setObject(Tile(b), b);
    cache.setObject(Tile(a, 3), a);
    CHECK(cache.objectForKey(a) == old);
    cache.setObject(Tile(c), c);  // b was the least recently used
    CHECK_FALSE(cache.objectForKey(b));
    auto newer = Tile(a, 6);
    cache.setObject(newer, a);
    CHECK(cache.objectForKey(a) == newer);
  }
  // No LRU exists, so stored tiles vanish while marks still answer.
  SUBCASE("capacity 0 keeps nothing but the marks") {
    KRVTileMemCache cache(0, false, marker, nullptr);
    cache.setObject(Tile(a), a);
    CHECK_FALSE(cache.objectForKey(a));
    cache.markKeyAsNotFound(b);
    CHECK(cache.objectForKey(b) == marker);
  }
  // One post reaches only the cache that observes it. The watching cache keeps the reserved tile a
  // and the mark for c, and the ignoring cache keeps both tiles.
  SUBCASE("memory warnings drop unreserved tiles when asked to") {
    KRVTileMemCache watching(4, true, marker, nullptr);
    KRVTileMemCache ignoring(4, false, marker, nullptr);
    for (auto* cache : {&watching, &ignoring}) {
      cache->setObject(Tile(a), a);
      cache->setObject(Tile(b), b);
      cache->markKeyAsNotFound(c);
    }
    watching.reserveSet({a}, &watching);
    platform::NotificationCenter::defaultCenter()->post(
        platform::kApplicationDidReceiveMemoryWarningNotification);
    CHECK(watching.count() == 1);
    CHECK(watching.objectForKey(a));
    CHECK(watching.objectForKey(c) == marker);
    CHECK(ignoring.count() == 2);
  }
}

// Every store-side call answers false, a load reports not found with -1 epochs and time, and a
// check fails without calling its predicate. The optional start and deletion must return false
// without calling their completions, which would FAIL the test.
TEST_CASE("The stub tile data cache stores nothing and keeps properties in memory") {
  KRVStubTileDataCache stub;
  auto queue = platform::DispatchQueue::createSerial("test.stub.callbacks");
  stub.setCallbackQueue(queue);
  CHECK(stub.callbackQueue() == queue);
  CHECK_FALSE(stub.startWithCompletionHandler([](bool) { FAIL("no start"); }));
  CHECK_FALSE(stub.deleteTileDataCachesExceptTypes({1}, [] { FAIL("no deletion"); }));
  const auto a = Coords(5, 1, 1);
  CHECK(Await(stub, [&](auto done) { stub.storeTileCoords(a, 1, 1, 1, 0, {}, done); }) == false);
  CHECK(Await(stub, [&](auto done) { stub.updateTileCoords(a, 1, done); }) == false);
  CHECK(Await(stub, [&](auto done) { stub.deleteTileWithCoords(a, done); }) == false);
  const LoadAnswer answer = Load(stub, a);
  CHECK_FALSE(answer.found);
  CHECK(answer.perTileEpoch == -1);
  CHECK(answer.serverPerTileEpoch == -1);
  CHECK(answer.validationTime == -1);
  bool predicateCalled = false;
  std::optional<bool> passed;
  stub.checkTileCoordsSet(
      {a},
      [&](const KRVTileCoordsPtr&, int32_t, int64_t) {
        predicateCalled = true;
        return true;
      },
      [&](bool allPassed, const auto&) { passed = allPassed; });
  int completions = 0;
  stub.runWhenStarted([&] { ++completions; });
  stub.deleteTileDataCacheWithCompletionHandler([&] { ++completions; });
  // Completions arrive asynchronously on the callback queue, so Drain must run before the checks
  // after it.
  Drain(stub);
  CHECK(passed == false);
  CHECK_FALSE(predicateCalled);
  CHECK(completions == 2);
  // Properties live only in memory, and setting nullopt removes the key.
  stub.setProperty(platform::Value(int64_t{3}), "TileDataVersion");
  CHECK(stub.propertyForKey("TileDataVersion") == platform::Value(int64_t{3}));
  stub.setProperty(std::nullopt, "TileDataVersion");
  CHECK_FALSE(stub.propertyForKey("TileDataVersion"));
}

}  // namespace tile_mem_cache_cases
