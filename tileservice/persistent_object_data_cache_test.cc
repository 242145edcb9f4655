/*
 * Tests the persistent object-data cache through a fixture that creates caches over one store
 * named "Objects", starts them, and drains their queued work before checking results. The helpers
 * wrap the asynchronous load, store and start calls. Each callback writes into locals captured by
 * reference, and Drain returns only after that callback has run. The cases cover persistence
 * across a restart, the count bound with least-recently-used eviction, deleting names and whole
 * caches, and a store that cannot be opened. After each case that left a store file behind, the
 * fixture checks that file's integrity.
 */
#include "tileservice/persistent_object_data_cache.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/date_provider.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/time_source.h"
#include "tileservice/cache_test_support.h"

namespace persistent_object_data_cache_cases {

using namespace tileservice_test;
using platform::testing::IntegrityCheck;

namespace {

// The version starts at -1 so a callback that never ran can be told apart from the 0 a miss
// answers with.
struct Loaded {
  std::optional<platform::Data> data;
  int32_t version = -1;
  std::optional<platform::Date> updated;
};

// callbacks is one serial queue handed to every cache the fixture makes, so answers arrive in
// order.
struct ObjectCacheFixture : CacheStoreFixture {
  std::shared_ptr<platform::DispatchQueue> callbacks =
      platform::DispatchQueue::createSerial("test.objects.callbacks");

  // Makes a cache of object type `type` over the "Objects" store without starting it; the cases
  // pass a nonzero maxCount only where they want eviction.
  std::shared_ptr<KRVPersistentObjectDataCache> make(uint64_t maxCount = 0, int32_t type = 3) {
    auto cache = KRVPersistentObjectDataCache::create(descriptor("Objects"), type, callbacks,
                                                      "ResourceDiskCache");
    cache->setMaxCount(maxCount);
    return cache;
  }
  // Gives back nullopt if the start-up handler never ran; Drain is needed because that handler
  // runs on the callback queue.
  std::optional<std::vector<std::string>> start(KRVPersistentObjectDataCache& cache) {
    std::optional<std::vector<std::string>> names;
    cache.startWithCompletionHandler([&names](const auto& answer) { names = answer; });
    Drain(cache);
    return names;
  }
  // The CHECK flags a failed start at the point of use, so later failures are not mistaken for
  // cache faults.
  std::shared_ptr<KRVPersistentObjectDataCache> started(uint64_t maxCount = 0, int32_t type = 3) {
    auto cache = make(maxCount, type);
    CHECK(start(*cache));
    return cache;
  }
  // The integrity check runs only when the store file exists, because the last case keeps it from
  // being created.
  ~ObjectCacheFixture() {
    if (std::filesystem::exists(storePath("Objects"))) {
      CHECK(IntegrityCheck(storePath("Objects")) == "ok");
    }
  }
};

// Capturing `loaded` by reference is sound only because Drain returns after the callback has run.
Loaded Load(KRVPersistentObjectDataCache& cache, const std::string& name) {
  Loaded loaded;
  cache.loadObjectDataWithName(name,
                               [&loaded](const auto& data, int32_t version, const auto& updated) {
                                 loaded = {data, version, updated};
                               });
  Drain(cache);
  return loaded;
}

// The bytes are "bytes of " + name, so a load can be checked against its name; false covers both a
// reported failure and a callback that never ran.
bool Store(KRVPersistentObjectDataCache& cache, const std::string& name, int32_t version = 1) {
  std::optional<bool> saved;
  cache.storeObjectDataWithName(name, version, platform::Data::fromString("bytes of " + name),
                                [&saved](bool ok) { saved = ok; });
  Drain(cache);
  return saved == true;
}

// Takes its vector by value because start-up reports names in no fixed order.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Manual time makes every updated date exact: the first store is stamped at the scope's starting
// time.
TEST_CASE("Objects are stored under bound names and load back after a restart") {
  platform::ManualTimeScope time(1'700'000'000.0, 10.0);
  ObjectCacheFixture fixture;
  // A cache with no callback queue is refused at creation.
  CHECK_FALSE(KRVPersistentObjectDataCache::create(fixture.descriptor("Objects"), 3, nullptr,
                                                   "ResourceDiskCache"));
  // Server URLs name the objects; none of their characters reach SQL or a path.
  const std::string url = "https://maps.example/icon.png?a='1';DROP TABLE CachedObject;--";
  {
    auto cache = fixture.started();
    // Stored with version 17 before the clock moves, so its date is the starting time.
    CHECK(Store(*cache, url, 17));
    time.advanceSeconds(5);
    std::optional<bool> saved;
    // One batch stores both names with version -4; "b" gets an empty Data, which later loads back
    // as empty bytes, not as nothing.
    cache->storeObjectNamesAndData(
        {{"a", platform::Data::fromString("A")}, {"b", platform::Data()}}, -4,
        [&saved](bool ok) { saved = ok; });
    Drain(*cache);
    CHECK(saved == true);
    saved.reset();
    // An empty batch still reports success.
    cache->storeObjectNamesAndData({}, 1, [&saved](bool ok) { saved = ok; });
    Drain(*cache);
    CHECK(saved == true);
  }
  // Leaving the block released the first cache; a new one over the same store must list the names
  // at start-up.
  auto cache = fixture.make();
  CHECK(Sorted(*fixture.start(*cache)) == Sorted({url, "a", "b"}));
  Loaded loaded = Load(*cache, url);
  REQUIRE(loaded.data);
  CHECK(loaded.data->toString() == "bytes of " + url);
  CHECK(loaded.version == 17);
  CHECK(loaded.updated == platform::Date(1'700'000'000.0));
  loaded = Load(*cache, "b");
  CHECK(loaded.data == platform::Data());
  CHECK(loaded.version == -4);
  // A miss answers with no data, version 0 and no date.
  loaded = Load(*cache, "missing");
  CHECK_FALSE(loaded.data);
  CHECK(loaded.version == 0);
  CHECK_FALSE(loaded.updated);
  // Two hits, for the URL and "b", and one miss, for "missing".
  CHECK(cache->hitCounter() == 2);
  CHECK(cache->missCounter() == 1);
  // Other object types of the store are separate.
  CHECK(fixture.start(*fixture.make(0, 7))->empty());
}

TEST_CASE("The bound evicts the least recently used object, never the new one") {
  platform::ManualTimeScope time(1'700'000'000.0, 10.0);
  ObjectCacheFixture fixture;
  {
    // Bound of 3; the stores are a second apart so their updated dates differ: a at t, b at t+1, c
    // at t+2.
    auto cache = fixture.started(3);
    for (const char* name : {"a", "b", "c"}) {
      CHECK(Store(*cache, name));
      time.advanceSeconds(1);
    }
    // A load makes "a" the most recent in memory without changing its updatedDate.
    CHECK(Load(*cache, "a").updated == platform::Date(1'700'000'000.0));
    // The fourth store goes over the bound. "b" is the least recent in memory, since the load
    // moved "a" ahead of it, so "b" is evicted.
    CHECK(Store(*cache, "d"));
    CHECK(cache->ejectCounter() == 1);
    CHECK_FALSE(Load(*cache, "b").data);
    std::vector<std::pair<std::string, size_t>> walked;
    // The walk visits the most recent first (d, a, c) with indexes 0 to 2. The completion receives
    // the names whose test returned true.
    cache->findObjectDataPassingTest(
        [&walked](const std::string& name, platform::Date, uint32_t, size_t index, size_t count) {
          walked.emplace_back(name, index);
          CHECK(count == 3);
          return name != "c";
        },
        [&walked](const std::vector<std::string>& names) {
          CHECK(names == std::vector<std::string>{"d", "a"});
        });
    Drain(*cache);
    CHECK(walked == std::vector<std::pair<std::string, size_t>>{{"d", 0}, {"a", 1}, {"c", 2}});
  }
  // After a restart the order is that of the stores: with a bound of 2, "a" goes.
  auto cache = fixture.make(2);
  // The start-up order comes from the stored dates, in which "a" is oldest at t; with a bound of
  // 2, "a" is dropped and "c" and "d" stay.
  CHECK(Sorted(*fixture.start(*cache)) == std::vector<std::string>{"c", "d"});
  // The start-up eviction removed the row itself: an unbounded cache opened afterwards finds only
  // two names.
  CHECK(fixture.start(*fixture.make())->size() == 2);
}

TEST_CASE("Deleting names and whole caches") {
  ObjectCacheFixture fixture;
  {
    auto cache = fixture.started();
    CHECK(Store(*cache, "a"));
    CHECK(Store(*cache, "b"));

    std::optional<bool> saved;
    // Deleting names that were never stored still reports success.
    cache->deleteObjectDataWithNames({"x", "y"}, [&saved](bool ok) { saved = ok; });
    Drain(*cache);
    CHECK(saved == true);
    cache->deleteObjectDataWithName("a", [&saved](bool ok) { saved = ok; });
    Drain(*cache);
    CHECK(saved == true);
    CHECK_FALSE(Load(*cache, "a").data);

    // A load queued before the deletion but run after the call answers nothing.
    Loaded loaded;
    // Preset so the check below shows that the load callback really cleared it.
    loaded.data = platform::Data::fromString("unset");
    bool deleted = false;
    // The deletion is asked for while the walk runs on the work queue, so its work lands behind
    // the load of "b" queued next.
    cache->findObjectDataPassingTest(
        [&](const std::string&, platform::Date, uint32_t, size_t, size_t) {
          cache->deleteObjectDataCacheWithCompletionHandler([&deleted] { deleted = true; });
          return false;
        },
        nullptr);
    cache->loadObjectDataWithName(
        "b", [&loaded](const auto& data, int32_t, const auto&) { loaded.data = data; });
    Drain(*cache);
    CHECK(deleted);
    CHECK_FALSE(loaded.data);
    // The cache keeps serving after the deletion, as the next store shows.
    CHECK(cache->count() == 0);
    CHECK(Store(*cache, "c"));
  }
  // doctest reruns the case for each subcase, so each subcase begins with the block above having
  // left only "c" in the store.
  SUBCASE("a deletion asked for before start-up runs at start-up") {
    auto cache = fixture.make();
    bool deleted = false;
    // Asked for on a cache that has not started.
    cache->deleteObjectDataCacheWithCompletionHandler([&deleted] { deleted = true; });
    Drain(*cache);
    CHECK(deleted);
    CHECK(fixture.start(*cache)->empty());
    // ... and the cache serves afterwards.
    CHECK(Store(*cache, "d"));
    CHECK(Load(*cache, "d").data);
    // A fresh cache sees only "d"; the "c" left by the block went with the deletion.
    CHECK(*fixture.start(*fixture.make()) == std::vector<std::string>{"d"});
  }
  SUBCASE("the process-wide deletion reaches every object cache") {
    auto cache = fixture.started();
    // A second cache of object type 8 over the same store.
    auto other = fixture.started(0, 8);
    CHECK(Store(*other, "table"));
    // The Drains below let each cache's queued deletion run before the loads.
    KRVPersistentObjectDataCache::deleteObjectDataCaches();
    Drain(*cache);
    Drain(*other);
    CHECK_FALSE(Load(*cache, "c").data);
    CHECK_FALSE(Load(*other, "table").data);
    // A fresh type-8 cache starts empty, so the deletion reached the store and not just memory.
    CHECK(fixture.start(*fixture.make(0, 8))->empty());
  }
}

TEST_CASE("Without a store the object cache answers as empty") {
  ObjectCacheFixture fixture;
  // A plain file at root/"Caches" is what makes start-up fail here, as the next check shows.
  platform::testing::WriteTextFile(fixture.root / "Caches", "not a directory");
  auto cache = fixture.make();
  CHECK_FALSE(fixture.start(*cache));
  CHECK_FALSE(Store(*cache, "a"));
  CHECK_FALSE(Load(*cache, "a").data);
  std::optional<bool> saved;
  cache->deleteObjectDataWithNames({"a"}, [&saved](bool ok) { saved = ok; });
  Drain(*cache);
  // The callback does run and reports failure; it is not merely absent.
  CHECK(saved == false);
}

}  // namespace persistent_object_data_cache_cases
