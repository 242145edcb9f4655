/*
 * Tests KRVLRUCache with string keys and values. A fixture builds a three-entry cache holding a1,
 * b1 and c1, plus a delegate that records each reported object and the cache's count at that
 * moment. The cases cover eviction order, replacement, lookups with and without promotion,
 * removals, reservations that hold entries beyond capacity, counters, enumeration guards and what
 * a delegate sees during a trim.
 */
#include "base/krv_lru_cache.h"

#include <doctest/doctest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Cache = KRVLRUCache<std::string, std::string>;

class RecordingDelegate : public KRVLRUCacheDelegate<std::string, std::string> {
 public:
  void cache(Cache& cache, const std::string& removedKey,
             const std::shared_ptr<std::string>& object) override {
    // Dereferencing is fine here because the cache refuses null objects, so every reported object
    // is non-null.
    removed.emplace_back(removedKey, *object);
    // The count at the moment of notification lets the last test show that a trim notifies only
    // after its removals.
    counts.push_back(cache.count());
  }
  std::vector<std::pair<std::string, std::string>> removed;
  std::vector<size_t> counts;
};

std::shared_ptr<std::string> Value(const std::string& text) {
  return std::make_shared<std::string>(text);
}

struct Fixture {
  Fixture() {
    cache = Cache::create(3, "TileMemCache");
    // The cache keeps only a weak reference, so the fixture's shared pointer keeps the delegate
    // alive.
    cache->setDelegate(delegate);
    for (const char* key : {"a", "b", "c"}) cache->setObject(Value(std::string(key) + "1"), key);
  }
  std::shared_ptr<Cache> cache;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_CASE("A cache needs a capacity") {
  CHECK(Cache::create(0, "none") == nullptr);
  CHECK_THROWS_AS(Cache(0, "none"), platform::Exception);
}

TEST_CASE("Interface cache evicts the least recently used unreserved entry") {
  Fixture f;
  CHECK(f.cache->cacheName() == "TileMemCache");
  CHECK(*f.cache->objectForKey("a") == "a1");
  // After the lookup the order, oldest first, is b, c, a. Inserting d trims to 2 and evicts b,
  // leaving c, a, d.
  f.cache->setObject(Value("d1"), "d");
  CHECK(f.cache->allKeys() == std::vector<std::string>{"c", "a", "d"});
  CHECK(f.delegate->removed == std::vector<std::pair<std::string, std::string>>{{"b", "b1"}});
  CHECK(f.cache->ejectCounter() == 1);
  CHECK(f.cache->isValid());

  SUBCASE("replacing reports the old object without an ejection") {
    // Replacing c reports c1, evicts nothing and makes c the youngest.
    f.cache->setObject(Value("c2"), "c");
    CHECK(f.cache->count() == 3);
    CHECK(f.delegate->removed.back() == std::pair<std::string, std::string>{"c", "c1"});
    CHECK(f.cache->ejectCounter() == 1);
    CHECK(f.cache->allKeys().back() == "c");
  }
  SUBCASE("find leaves recency alone while lookup refreshes it") {
    // find counts a hit but leaves c the oldest; objectForKey then moves it to the young end.
    CHECK(*f.cache->findObjectForKey("c") == "c1");
    CHECK(f.cache->allKeys().front() == "c");
    f.cache->objectForKey("c");
    CHECK(f.cache->allKeys().back() == "c");
  }
  SUBCASE("removals hand back the object") {
    CHECK(*f.cache->removeObjectForKey("a") == "a1");
    CHECK(f.cache->removeObjectForKey("a") == nullptr);
    // After a is removed the order is c, d. Plain removals do not raise the eject counter, which
    // stays at 1.
    CHECK(*f.cache->removeOldestObject() == "c1");
    CHECK(*f.cache->removeYoungestObject() == "d1");
    CHECK(f.cache->removeOldestObject() == nullptr);
    CHECK(f.cache->ejectCounter() == 1);
    CHECK(f.cache->isValid());
  }
  SUBCASE("a null object is refused") {
    CHECK_THROWS_AS(f.cache->setObject(nullptr, "x"), platform::Exception);
  }
}

TEST_CASE("Reserved keys stay beyond capacity until their reservation is cancelled") {
  Fixture f;
  int client = 0, other = 0;
  f.cache->reserveSet({"a"}, &client);
  // With a reserved, each insertion trims to 2 while skipping a: d evicts b, e evicts c and f
  // evicts d, leaving a, e, f.
  for (const char* key : {"d", "e", "f"}) f.cache->setObject(Value(key), key);
  CHECK(f.cache->allKeys() == std::vector<std::string>{"a", "e", "f"});

  f.cache->reserveSet({"e", "f"}, &other);
  // a, e and f are all reserved, so the trim finds nothing and g makes four. That is not code 2,
  // because the three reserved entries are not fewer than the capacity.
  f.cache->setObject(Value("g"), "g");
  CHECK(f.cache->count() == 4);  // every older entry is reserved
  CHECK(f.cache->integrityCheck() == 0);

  // Trimming to 0 removes only g, the one unreserved entry.
  f.cache->removeAllUnreservedObjects();
  CHECK(f.cache->allKeys() == std::vector<std::string>{"a", "e", "f"});

  f.cache->setObject(Value("h"), "h");
  // Adding h gives four entries because a, e and f are reserved. Cancelling e and f, then trimming
  // to 3, evicts e as the oldest unreserved entry.
  f.cache->cancelReservationForClient(&other);
  CHECK(f.cache->allKeys() == std::vector<std::string>{"a", "f", "h"});

  const uint64_t before = f.cache->ejectCounter();
  // All reservations go first, so all three entries are trimmed and each counts as an ejection.
  f.cache->removeAllObjects();
  CHECK(f.cache->count() == 0);
  CHECK(f.cache->ejectCounter() == before + 3);
  CHECK(f.cache->isValid());
}

TEST_CASE("Counters and the hit ratio") {
  Fixture f;
  CHECK(f.cache->hitRatio() == 0.0f);
  f.cache->objectForKey("a");
  f.cache->findObjectForKey("zz");
  // One hit from objectForKey and one miss from findObjectForKey give 1 / 2.
  CHECK(f.cache->hitRatio() == 0.5f);
  const uint64_t mutations = f.cache->mutationsCounter();
  f.cache->resetCounters();
  CHECK(f.cache->hitCounter() == 0);
  CHECK(f.cache->missCounter() == 0);
  CHECK(f.cache->mutationsCounter() == mutations);
}

TEST_CASE("Enumeration runs oldest first and refuses mutation") {
  Fixture f;
  std::vector<std::string> seen;
  f.cache->enumerateKeys([&](const std::string& key) { seen.push_back(key); });
  CHECK(seen == std::vector<std::string>{"a", "b", "c"});
  // Looking up the youngest moves nothing, so it is allowed.
  f.cache->enumerateKeys([&](const std::string&) { f.cache->objectForKey("c"); });
  // A promoting lookup is a mutation.
  CHECK_THROWS_AS(f.cache->enumerateKeys([&](const std::string&) { f.cache->objectForKey("a"); }),
                  platform::Exception);
}

TEST_CASE("A delegate that reads the cache during a trim sees it consistent") {
  Fixture f;
  f.cache->removeAllObjects();
  // The trim removes all three entries before notifying, so each notification sees a count of 0.
  CHECK(f.delegate->counts == std::vector<size_t>{0, 0, 0});
}

}  // namespace
