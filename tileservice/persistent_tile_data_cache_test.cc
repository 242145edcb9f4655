/*
 * Drives the persistent tile cache end to end against real store files. Each case starts a cache
 * through the fixture, calls its public methods, waits for the work queue, and then checks counts,
 * sizes, load answers and counters. A restart builds a fresh descriptor and cache on the same
 * files, so it shows what a save made durable rather than what one in-memory index holds. The
 * cases cover restarts, eviction by count and size under reservations, epoch-only records, set
 * checks, deletions, expiry, properties, a missing store, memory warnings, the unsaved queue,
 * shared stores and damaged rows.
 */
#include "tileservice/persistent_tile_data_cache.h"

#include <doctest/doctest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "base/system_clock.h"
#include "platform/foundation/application.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/time_source.h"
#include "tileservice/cache_test_support.h"

namespace persistent_tile_data_cache_cases {

using namespace tileservice_test;
using platform::testing::IntegrityCheck;

namespace {

// The tile type most cases use; types 2 and 3 stand for other caches sharing the same store file.
constexpr int32_t kType = 1;

struct TileCacheFixture : CacheStoreFixture {
  // Blocks until the start handler has answered, so each case begins from a built index; a failed
  // start fails the check but still returns the cache.
  std::shared_ptr<KRVPersistentTileDataCache> started(
      std::shared_ptr<KRVCacheStorageDescriptor> store, uint64_t maxCount = 0, uint64_t maxSize = 0,
      std::shared_ptr<KRVTimingClock> clock = nullptr, int32_t type = kType) {
    auto cache = KRVPersistentTileDataCache::create(std::move(store), type, maxCount, maxSize,
                                                    std::move(clock));
    CHECK(Await(*cache, [&](auto done) { cache->startWithCompletionHandler(done); }) == true);
    return cache;
  }
  // A new descriptor and cache on the same files, as the next process makes them.
  std::shared_ptr<KRVPersistentTileDataCache> restarted(
      uint64_t maxCount = 0, std::shared_ptr<KRVTimingClock> clock = nullptr,
      int32_t type = kType) {
    // The size limit is always 0 here; only a count limit, a clock and a type carry over to a
    // restarted cache.
    return started(descriptor(), maxCount, 0, std::move(clock), type);
  }
  // The existence check lets cases that never made a store file pass; any other store must still
  // pass the integrity check once the case ends.
  ~TileCacheFixture() {
    if (std::filesystem::exists(storePath())) CHECK(IntegrityCheck(storePath()) == "ok");
  }
};

// Passes the same value as both epochs and reports whether the completion delivered true; the
// defaults give validation time 1000 and epoch 1.
bool Store(KRVPersistentTileDataCache& cache, const KRVTileCoordsPtr& coords,
           const std::string& bytes, int64_t validationTime = 1000, int32_t epoch = 1) {
  return Await(cache, [&](auto done) {
           cache.storeTileCoords(coords, validationTime, epoch, epoch, 0,
                                 platform::Data::fromString(bytes), done);
         }) == true;
}

// Builds a record with no bytes, only a validation time of 2000 and a server epoch, which is the
// form the epoch-only cases rely on.
bool StoreEpochOnly(KRVPersistentTileDataCache& cache, const KRVTileCoordsPtr& coords,
                    int32_t serverEpoch) {
  return Await(cache, [&](auto done) {
           cache.storeCacheableTileDatas(
               {KRVCacheableTileData::cacheableDataWithCoords(coords, 2000, serverEpoch)}, done);
         }) == true;
}

}  // namespace

TEST_CASE("Ten stored tiles load back with their epochs and validation times after a restart") {
  TileCacheFixture fixture;
  {
    auto cache = fixture.started(fixture.descriptor("Tiles"));
    std::vector<std::shared_ptr<const KRVCacheableTileData>> datas;
    for (int i = 0; i < 10; ++i) {
      datas.push_back(KRVCacheableTileData::cacheableDataWithCoords(
          Coords(14, 100 + i, 200 + i), 1'700'000'000'000 + i, i, 50 + i, 3,
          platform::Data::fromString("tile bytes " + std::to_string(i))));
    }
    CHECK(Await(*cache, [&](auto done) { cache->storeCacheableTileDatas(datas, done); }) == true);
    // The count is the snapshot published after the batch's work ran, so it is already 10 when the
    // await returns.
    CHECK(cache->count() == 10);
  }
  // The inner scope released the first cache, so this index is built only from what its saves
  // wrote.
  auto cache = fixture.restarted();
  CHECK(cache->count() == 10);
  uint64_t size = 0;
  for (int i = 0; i < 10; ++i) {
    CAPTURE(i);
    const LoadAnswer answer = Load(*cache, Coords(14, 100 + i, 200 + i));
    CHECK(answer.found);
    REQUIRE(answer.data);
    CHECK(answer.data->toString() == "tile bytes " + std::to_string(i));
    CHECK_FALSE(answer.isTileStoreData);
    CHECK(answer.perTileEpoch == i);
    CHECK(answer.serverPerTileEpoch == 50 + i);
    CHECK(answer.validationTime == 1'700'000'000'000 + i);
    size += answer.data->size();
  }
  // The size is the sum of the stored byte counts: each "tile bytes N" string is 12 bytes, so ten
  // tiles give 120.
  CHECK(cache->cacheSize() == size);
  CHECK(cache->hitCounter() == 10);

  const LoadAnswer missing = Load(*cache, Coords(14, 99, 99));
  CHECK_FALSE(missing.found);
  CHECK_FALSE(missing.data);
  // A miss answers -1 for both the epoch and the validation time, not 0.
  CHECK(missing.perTileEpoch == -1);
  CHECK(missing.validationTime == -1);
  CHECK(cache->missCounter() == 1);
  // Another tile type on the same store holds none of them.
  auto other = fixture.restarted(0, nullptr, 2);
  // Each type builds its index only from its own records, so type 2 starts empty even on the same
  // file.
  CHECK(other->count() == 0);
  CHECK_FALSE(Load(*other, Coords(14, 100, 200)).found);
}

TEST_CASE("Pruning evicts the least recently touched unreserved tiles") {
  // Time moves only by hand, so each store below lands one second after the previous one and the
  // recency order is fixed.
  platform::ManualTimeScope time;
  TileCacheFixture fixture;
  std::vector<KRVTileCoordsPtr> tiles;
  for (int i = 0; i < 5; ++i) tiles.push_back(Coords(10, i, 0));

  SUBCASE("by count, skipping reserved tiles, only once reservations are initialised") {
    auto cache = fixture.started(fixture.descriptor(), 3);
    for (const auto& coords : tiles) {
      CHECK(Store(*cache, coords, "0123456789"));
      time.advanceSeconds(1);
    }
    // The touch makes tile 0 the most recent tile, ahead of the four stored after it.
    cache->touchTileForTileCoords(tiles[0]);
    cache->reserveTileCoordsSet({tiles[1]}, &fixture);
    Drain(*cache);
    CHECK(cache->count() == 5);  // everything counts as reserved until then
    // Until this call every tile counts as reserved; now the count limit of 3 applies at once.
    cache->setReservationsAreInitialized();
    Drain(*cache);
    // Most recent first: 0 (touched), 4, 3, 2, 1 (reserved): 2 and 3 go.
    CHECK(cache->count() == 3);
    // Only evictions made by pruning count as ejections: two here.
    CHECK(cache->ejectCounter() == 2);
    // Three surviving tiles of 10 bytes each give 30.
    CHECK(cache->cacheSize() == 30);
    for (int i : {0, 1, 4}) CHECK(Load(*cache, tiles[i]).found);
    for (int i : {2, 3}) CHECK_FALSE(Load(*cache, tiles[i]).found);

    // A new tile pushes out the least recently used unreserved one; reads count as use.
    CHECK(Store(*cache, Coords(10, 9, 9), "x"));
    // The loads above made recency the new tile, then 4, 1 and 0; tile 1 is reserved, so bringing
    // four tiles back to three removes tile 0.
    CHECK(Load(*cache, tiles[0]).found == false);  // 0 was older than 1's load and 4's
    // The reservation is dropped so the restart below sees no client.
    cache->cancelReservationForClient(&fixture);
    Drain(*cache);

    // The evictions were saved: the next process finds the survivors only.
    auto next = fixture.restarted(3);
    // A new cache treats every tile as reserved until its reservations are initialised, so this
    // count of 3 shows what was saved, not a fresh prune.
    CHECK(next->count() == 3);
    CHECK_FALSE(Load(*next, tiles[2]).found);
  }
  SUBCASE("by size; reserved tiles may keep the cache above its limits") {
    auto cache = fixture.started(fixture.descriptor(), 0, 25);
    cache->setReservationsAreInitialized();
    KRVTileCoordsSet all(tiles.begin(), tiles.end());
    cache->reserveTileCoordsSet(all, &fixture);
    // 5 tiles of 10 bytes make 50, twice the limit, yet nothing goes while every tile is reserved.
    for (const auto& coords : tiles) CHECK(Store(*cache, coords, "0123456789"));
    CHECK(cache->count() == 5);
    cache->reserveTileCoordsSet({tiles[4]}, &fixture);
    // The second reservation by the same client left only tile 4 reserved, as the result shows.
    // Storing tile 3 again makes it the most recent and prunes tiles 0, 1 and 2, taking the size
    // from 50 to 40, 30 and then 20.
    CHECK(Store(*cache, tiles[3], "0123456789"));
    // 50 bytes over a limit of 25: the oldest unreserved go until 20 bytes remain.
    CHECK(cache->count() == 2);
    CHECK(cache->cacheSize() == 20);
    CHECK(Load(*cache, tiles[3]).found);
    CHECK(Load(*cache, tiles[4]).found);
  }
}

TEST_CASE("Full and epoch-only records keep the cache size the sum of the stored sizes") {
  TileCacheFixture fixture;
  auto cache = fixture.started(fixture.descriptor());
  const auto a = Coords(12, 1, 1);
  const auto b = Coords(12, 2, 2);
  CHECK(Store(*cache, a, "0123456789"));
  // Storing a again with 4 bytes replaces the 10-byte record rather than adding to it: 4, not 14.
  CHECK(Store(*cache, a, "abcd", 1500, 4));
  CHECK(cache->cacheSize() == 4);
  LoadAnswer answer = Load(*cache, a);
  CHECK(answer.data->toString() == "abcd");
  CHECK(answer.perTileEpoch == 4);
  CHECK(answer.validationTime == 1500);

  SUBCASE("an announced epoch for a new tile makes a record without bytes") {
    // A new tile stored with only an epoch becomes a record with no bytes whose own epoch answers
    // -1.
    CHECK(StoreEpochOnly(*cache, b, 7));
    answer = Load(*cache, b);
    CHECK(answer.found);
    CHECK_FALSE(answer.data);
    CHECK(answer.perTileEpoch == -1);
    CHECK(answer.serverPerTileEpoch == 7);
    CHECK(answer.validationTime == 2000);
    // ... and for an existing tile keeps its bytes.
    CHECK(StoreEpochOnly(*cache, a, 9));
    answer = Load(*cache, a);
    CHECK(answer.data->toString() == "abcd");
    CHECK(answer.perTileEpoch == 4);
    CHECK(answer.serverPerTileEpoch == 9);
    // The epoch-only store left a's 4 bytes in place, so the size stays at 4.
    CHECK(cache->cacheSize() == 4);
  }
  SUBCASE("epoch -1 empties an existing tile") {
    // Epoch -1 clears the bytes but keeps the record: it is still found, with no data and a size
    // of 0.
    CHECK(StoreEpochOnly(*cache, a, -1));
    CHECK(cache->cacheSize() == 0);
    answer = Load(*cache, a);
    CHECK(answer.found);
    CHECK_FALSE(answer.data);
    CHECK(answer.perTileEpoch == -1);
    // The emptied record is what was saved, so a restart also sees no bytes and a size of 0.
    auto next = fixture.restarted();
    CHECK(next->cacheSize() == 0);
    CHECK_FALSE(Load(*next, a).data);
  }
  SUBCASE("update and delete") {
    CHECK(Await(*cache, [&](auto done) { cache->updateTileCoords(a, 9000, done); }) == true);
    // An update answers false for coordinates the cache does not hold; b was never stored in this
    // subcase.
    CHECK(Await(*cache, [&](auto done) { cache->updateTileCoords(b, 9000, done); }) == false);
    // Only the restarted cache is read here, so the value 9000 shows the update was saved.
    CHECK(Load(*fixture.restarted(), a).validationTime == 9000);
    // Deleting the absent b still reports true.
    CHECK(Await(*cache, [&](auto done) { cache->deleteTileCoordsSet({b}, done); }) == true);
    CHECK(Await(*cache, [&](auto done) { cache->deleteTileWithCoords(a, done); }) == true);
    CHECK(cache->count() == 0);
    CHECK(cache->cacheSize() == 0);
    CHECK(fixture.restarted()->count() == 0);
  }
}

TEST_CASE("Checks test the cached tiles of a set") {
  TileCacheFixture fixture;
  auto cache = fixture.started(fixture.descriptor());
  const auto a = Coords(12, 1, 1);
  const auto b = Coords(12, 2, 2);
  const auto c = Coords(12, 3, 3);
  CHECK(Store(*cache, a, "a", 100, 5));
  CHECK(Store(*cache, b, "b", 200, 6));
  struct Answer {
    bool passed = false;
    std::optional<KRVTileCoordsSet> missing;
    int calls = 0;
  };
  // Runs one check and collects its answer; the Drain before returning is needed because both
  // callbacks write into the local answer by reference.
  auto check = [&](const KRVTileCoordsSet& set, bool refuseB) {
    Answer answer;
    cache->checkTileCoordsSet(
        set,
        [&answer, b, refuseB](const KRVTileCoordsPtr& coords, int32_t epoch, int64_t time) {
          ++answer.calls;
          CHECK(epoch == (coords->x() == 1 ? 5 : 6));
          CHECK(time == (coords->x() == 1 ? 100 : 200));
          // Refusing b simulates a tile that fails the caller's test; the predicate is only called
          // for tiles the cache holds.
          return !(refuseB && coords->isEqual(b.get()));
        },
        [&answer](bool passed, const std::optional<KRVTileCoordsSet>& missing) {
          answer.passed = passed;
          answer.missing = missing;
        });
    Drain(*cache);
    return answer;
  };
  Answer answer = check({a, b}, false);
  CHECK(answer.passed);
  CHECK_FALSE(answer.missing);
  // Two calls for two cached tiles: the predicate saw each of them once.
  CHECK(answer.calls == 2);
  answer = check({a, b, c}, false);
  CHECK(answer.passed);
  // Uncached coordinates do not fail the check; they come back in the missing set while passed
  // stays true.
  REQUIRE(answer.missing);
  CHECK(answer.missing->size() == 1);
  CHECK(answer.missing->count(Coords(12, 3, 3)) == 1);
  answer = check({a, b, c}, true);
  CHECK_FALSE(answer.passed);
  // Once the predicate refuses a tile, the answer is a failure with no missing set, even though c
  // is absent.
  CHECK_FALSE(answer.missing);
}

TEST_CASE("Whole-cache and other-type deletions") {
  TileCacheFixture fixture;
  auto cache = fixture.started(fixture.descriptor());
  const auto a = Coords(12, 1, 1);
  CHECK(Store(*cache, a, "a"));

  SUBCASE("a load queued before the deletion but run after the call answers missing") {
    LoadAnswer answer;
    // Preset to true so that only a completion reporting missing lets the final check pass.
    answer.found = true;
    bool deleted = false;
    // The predicate runs on the work queue, after the load below was queued.
    cache->checkTileCoordsSet(
        {a},
        [&](const KRVTileCoordsPtr&, int32_t, int64_t) {
          cache->deleteTileDataCacheWithCompletionHandler([&deleted] { deleted = true; });
          return true;
        },
        nullptr);
    // The deletion is called from inside the predicate on the work queue, so its own work can only
    // queue behind this load; the load must still answer missing.
    cache->loadTileForTileCoords(a, 0, [&answer](bool found, auto&&...) { answer.found = found; });
    Drain(*cache);
    CHECK(deleted);
    CHECK_FALSE(answer.found);
    CHECK(cache->count() == 0);
    // After the whole-cache deletion the cache still accepts new tiles.
    CHECK(Store(*cache, a, "again"));
    CHECK(Load(*cache, a).data->toString() == "again");
  }
  SUBCASE("tiles of types not kept leave the store; the own index stays") {
    auto other = fixture.started(fixture.descriptor(), 0, 0, nullptr, 2);
    auto third = fixture.started(fixture.descriptor(), 0, 0, nullptr, 3);
    CHECK(Store(*other, a, "other"));
    CHECK(Store(*third, a, "third"));
    bool done = false;
    // Keeps types 1 and 3, so only type 2's tile leaves the store.
    CHECK(cache->deleteTileDataCachesExceptTypes({kType, 3}, [&done] { done = true; }));
    Drain(*cache);
    CHECK(done);
    CHECK(fixture.restarted(0, nullptr, 2)->count() == 0);
    CHECK(fixture.restarted(0, nullptr, 3)->count() == 1);
    // This cache's own tile is still in the store after the deletion.
    CHECK(fixture.restarted()->count() == 1);
    done = false;
    // Even with an empty kept set the call reports true and runs its completion, and type 3 below
    // still holds its tile.
    CHECK(cache->deleteTileDataCachesExceptTypes({}, [&done] { done = true; }));
    Drain(*cache);
    CHECK(done);
    CHECK(fixture.restarted(0, nullptr, 3)->count() == 1);
  }
}

TEST_CASE("Tiles expire when their validation time falls behind the expiry period") {
  platform::ManualTimeScope time(1'700'000'000.0, 100.0);
  TileCacheFixture fixture;
  auto clock = KRVSystemClock::create();
  auto cache = fixture.started(fixture.descriptor(), 0, 0, clock);
  const int64_t now = clock->currentTimeMillis();
  const auto a = Coords(12, 1, 1);
  const auto b = Coords(12, 2, 2);
  CHECK(Store(*cache, a, "a", now));
  CHECK(Store(*cache, b, "b", now + 500));
  cache->setExpirationPeriodMS(1000);
  Drain(*cache);
  // Neither tile is yet older than the 1000 ms period.
  CHECK(cache->count() == 2);

  time.advanceMillis(1200);
  // Reserved tiles expire like any other.
  cache->reserveTileCoordsSet({a, b}, &fixture);
  // After 1200 ms, a is 1200 ms behind and has expired, while b is 700 ms behind and is still
  // found; the reservation does not protect a.
  CHECK_FALSE(Load(*cache, a).found);
  CHECK(Load(*cache, b).found);
  // Expiry removals are not counted as ejections.
  CHECK(cache->ejectCounter() == 0);

  SUBCASE("a restart with the period removes what expired meanwhile") {
    // Another 1000 ms puts b 1700 ms behind as well.
    time.advanceMillis(1000);
    auto next = KRVPersistentTileDataCache::create(fixture.descriptor(), kType, 0, 0, clock);
    // The period is set before start, so start-up can already remove both expired tiles.
    next->setExpirationPeriodMS(1000);
    CHECK(Await(*next, [&](auto done) { next->startWithCompletionHandler(done); }) == true);
    CHECK(next->count() == 0);
  }
  SUBCASE("a negative period switches expiry off") {
    // A negative period turns expiry off; b survives 100 seconds past the last check.
    cache->setExpirationPeriodMS(-1);
    time.advanceMillis(100'000);
    CHECK(Load(*cache, b).found);
  }
}

TEST_CASE("Properties live in memory at once and in the store after start-up") {
  TileCacheFixture fixture;
  {
    auto cache = fixture.started(fixture.descriptor());
    cache->setProperty(platform::Value(int64_t{5}), "TileDataVersion");
    cache->setProperty(platform::Value(std::string("de_DE")), "OrvaneLocale");
    // Drains so the property writes reach the store before this cache is released.
    Drain(*cache);
  }
  SUBCASE("a key written before start-up loaded the stored map keeps the new value") {
    auto cache = KRVPersistentTileDataCache::create(fixture.descriptor(), kType, 0, 0, nullptr);
    // These writes come before start-up has read the stored map, which holds 5 and a locale for
    // these keys.
    cache->setProperty(platform::Value(int64_t{6}), "TileDataVersion");
    cache->setProperty(std::nullopt, "OrvaneLocale");
    // The in-memory map answers at once, before any queued work runs.
    CHECK(cache->propertyForKey("TileDataVersion") == platform::Value(int64_t{6}));
    CHECK(Await(*cache, [&](auto done) { cache->startWithCompletionHandler(done); }) == true);
    // Loading the stored map at start-up did not overwrite the newer value 6.
    CHECK(cache->propertyForKey("TileDataVersion") == platform::Value(int64_t{6}));
    // Writing nullopt removes the key, and the removal outlasts a restart as well.
    CHECK_FALSE(cache->propertyForKey("OrvaneLocale"));
    auto next = fixture.restarted();
    CHECK(next->propertyForKey("TileDataVersion") == platform::Value(int64_t{6}));
    CHECK_FALSE(next->propertyForKey("OrvaneLocale"));
  }
  SUBCASE("properties belong to one tile type") {
    auto next = fixture.restarted();
    CHECK(next->propertyForKey("OrvaneLocale") == platform::Value(std::string("de_DE")));
    // Properties are stored per tile type, so type 2 sees none of type 1's keys.
    CHECK_FALSE(fixture.restarted(0, nullptr, 2)->propertyForKey("OrvaneLocale"));
  }
}

TEST_CASE("Without a store the cache answers as empty") {
  TileCacheFixture fixture;
  // The parent directory cannot be made: a file stands in its place.
  platform::testing::WriteTextFile(fixture.root / "Caches", "not a directory");
  auto cache = KRVPersistentTileDataCache::create(fixture.descriptor(), kType, 0, 0, nullptr);
  // With no store the start reports false, and every later call below answers as if the cache were
  // empty.
  CHECK(Await(*cache, [&](auto done) { cache->startWithCompletionHandler(done); }) == false);
  const auto a = Coords(3, 1, 1);
  CHECK_FALSE(Store(*cache, a, "a"));
  CHECK_FALSE(Load(*cache, a).found);
  CHECK(Await(*cache, [&](auto done) { cache->updateTileCoords(a, 1, done); }) == false);
  CHECK(Await(*cache, [&](auto done) { cache->deleteTileWithCoords(a, done); }) == false);
  cache->setProperty(platform::Value(true), "ServerSideLabelingEnabled");
  // The property map still works in memory without a store.
  CHECK(cache->propertyForKey("ServerSideLabelingEnabled") == platform::Value(true));
  bool ran = false;
  // A block passed to runWhenStarted still runs after a failed start.
  cache->runWhenStarted([&ran] { ran = true; });
  Drain(*cache);
  CHECK(ran);
}

TEST_CASE("A memory warning drops unsaved touches but keeps the index") {
  platform::ManualTimeScope time;
  TileCacheFixture fixture;
  auto cache = fixture.started(fixture.descriptor());
  const auto a = Coords(12, 1, 1);
  const auto b = Coords(12, 2, 2);
  CHECK(Store(*cache, a, "a"));
  time.advanceSeconds(1);
  CHECK(Store(*cache, b, "b"));
  time.advanceSeconds(1);
  // The touch makes a newer than b in memory; the next save would write that new order.
  cache->touchTileForTileCoords(a);
  Drain(*cache);
  // The warning drops unsaved changes, a's touch among them, while the index stays.
  platform::NotificationCenter::defaultCenter()->post(
      platform::kApplicationDidReceiveMemoryWarningNotification);
  Drain(*cache);
  CHECK(cache->count() == 2);
  // This store saves, but the dropped touch is no longer among the changes to write.
  CHECK(Store(*cache, Coords(12, 3, 3), "c"));
  // The touch of a was never saved: after a restart b is the more recent of the two.
  auto next = fixture.restarted(2);
  // Initialising reservations lets the limit of 2 prune the three saved tiles, removing a, the
  // oldest saved one.
  next->setReservationsAreInitialized();
  Drain(*next);
  CHECK(next->count() == 2);
  CHECK_FALSE(Load(*next, a).found);
  CHECK(Load(*next, b).found);
}

TEST_CASE("Reading a cached tile over and over queues it for saving at most once") {
  TileCacheFixture fixture;
  auto cache = fixture.started(fixture.descriptor());
  const auto a = Coords(12, 1, 1);
  CHECK(Store(*cache, a, "a"));
  Drain(*cache);
  // The store has already saved, so nothing waits for the next save.
  CHECK(cache->unsavedCount() == 0);
  // Loads (which drop the unsaved touch) mixed with touches, as maps read a tile again and again.
  for (int i = 0; i < 50; ++i) {
    CHECK(Load(*cache, a).found);
    cache->touchTileForTileCoords(a);
  }
  Drain(*cache);
  // Fifty load-and-touch rounds leave just one unsaved tile.
  CHECK(cache->unsavedCount() == 1);
  // A save empties the queue.
  CHECK(Store(*cache, Coords(12, 2, 2), "b"));
  Drain(*cache);
  CHECK(cache->unsavedCount() == 0);
}

TEST_CASE("Caches of one store write side by side, and large deletions go in batches") {
  TileCacheFixture fixture;
  auto descriptor = fixture.descriptor();
  auto first = fixture.started(descriptor, 0, 0, nullptr, 1);
  auto second = fixture.started(descriptor, 0, 0, nullptr, 2);
  std::atomic<int> saved{0};
  // Both caches queue their stores at once without waiting, interleaving writes to one store file.
  for (int i = 0; i < 300; ++i) {
    for (auto* cache : {first.get(), second.get()}) {
      cache->storeTileCoords(Coords(16, i, i), 1000, 1, 1, 0, platform::Data::fromString("t"),
                             [&saved](bool ok) { saved += ok ? 1 : 0; });
    }
  }
  Drain(*first);
  Drain(*second);
  // Every one of the 600 completions reported true.
  CHECK(saved == 600);
  bool deleted = false;
  first->deleteTileDataCacheWithCompletionHandler([&deleted] { deleted = true; });
  Drain(*first);
  CHECK(deleted);
  CHECK(fixture.restarted(0, nullptr, 1)->count() == 0);
  // Deleting type 1's cache left all 300 of type 2's rows.
  CHECK(fixture.restarted(0, nullptr, 2)->count() == 300);
}

TEST_CASE("Damaged rows are never handed out, and a store found corrupt in use is made anew") {
  TileCacheFixture fixture;
  {
    auto cache = fixture.started(fixture.descriptor());
    for (int32_t x = 0; x < 20; ++x) {
      // Twenty tiles whose bytes are "tile0" through "tile19".
      REQUIRE(Store(*cache, Coords(10, x, 1), "tile" + std::to_string(x)));
    }
  }
  const std::string path = fixture.storePath();

  SUBCASE("a row changed inside a page SQLite accepts is dropped and fetched again") {
    // Another tile's bytes under this tile's record, as a flipped page pointer would leave it.
    platform::testing::ExecuteSQL(path.c_str(),
                                  "UPDATE CachedTileBlob SET data = CAST('tile9' AS BLOB)"
                                  " WHERE tile = (SELECT id FROM CachedTile WHERE xCoord = 3)");
    auto cache = fixture.restarted();
    // "tile9" has the same five-byte length as "tile3", yet the load still answers missing instead
    // of handing out the wrong bytes.
    CHECK_FALSE(Load(*cache, Coords(10, 3, 1)).found);
    CHECK(Load(*cache, Coords(10, 4, 1)).data == platform::Data::fromString("tile4"));
    // The damaged tile leaves both the index and the store's table: 19 rows.
    CHECK(cache->count() == 19);
    CHECK(platform::testing::QueryText(path, "SELECT count(*) FROM CachedTile") == "19");
    // The dropped tile can be stored again and then reads back correctly.
    REQUIRE(Store(*cache, Coords(10, 3, 1), "tile3"));
    CHECK(Load(*cache, Coords(10, 3, 1)).data == platform::Data::fromString("tile3"));
  }
  SUBCASE("a store SQLite finds corrupt at start-up is wiped and the cache goes on") {
    platform::testing::CorruptTable(path, "CachedTile");
    // The restarted cache still starts, since the fixture checks for true, but it begins from an
    // empty store.
    auto cache = fixture.restarted();
    CHECK(cache->count() == 0);
    CHECK_FALSE(Load(*cache, Coords(10, 4, 1)).found);
    REQUIRE(Store(*cache, Coords(10, 4, 1), "again"));
    CHECK(Load(*cache, Coords(10, 4, 1)).data == platform::Data::fromString("again"));
  }
  SUBCASE("a store SQLite finds corrupt while loading is wiped and the cache goes on") {
    auto cache = fixture.restarted();
    REQUIRE(cache->count() == 20);
    platform::testing::CorruptTable(path, "CachedTileBlob");
    // The corruption is found by a load: the load answers missing and the cache forgets every
    // record, so its count drops to 0.
    CHECK_FALSE(Load(*cache, Coords(10, 4, 1)).found);
    CHECK(cache->count() == 0);
    REQUIRE(Store(*cache, Coords(10, 4, 1), "again"));
    CHECK(Load(*cache, Coords(10, 4, 1)).data == platform::Data::fromString("again"));
  }
}

}  // namespace persistent_tile_data_cache_cases
