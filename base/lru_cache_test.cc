/*
 * Tests the engine LRU cache for recency order, eviction, replacement, reservations, capacity zero
 * and counted-pointer values. RecordingCache overrides the OnEject hook to log every key and value
 * the cache reports, so the tests can check which entries left and in what order. Subcases start
 * again from the shared setup each time, so the integrity check at the end runs after each one.
 */
#include "base/lru_cache.h"

#include <doctest/doctest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/reffed_ptr.h"

namespace krvcore {
namespace utils {
namespace {

// Records every ejection report.
class RecordingCache : public LRUCache<std::string, int> {
 public:
  using LRUCache::LRUCache;
  // Kept in report order, which is oldest first for trims.
  std::vector<std::pair<std::string, int>> ejected;

 protected:
  void OnEject(const std::string& key, const int& value) override {
    ejected.emplace_back(key, value);
  }
};

class Texture : public base::ReferenceCounted {};

// Reading "a" makes it youngest, so the order is b, c, a. Inserting "d" trims to 2 first, which
// evicts "b" and leaves c, a, d.
TEST_CASE("Engine cache evicts by recency and reports ejections") {
  RecordingCache cache(3, "Label Cache");
  CHECK(cache.name() == "Label Cache");
  cache.SetValue("a", 1);
  cache.SetValue("b", 2);
  cache.SetValue("c", 3);
  CHECK(cache.GetValue("a") == 1);
  cache.SetValue("d", 4);
  CHECK(cache.GetAllKeys() == std::vector<std::string>{"c", "a", "d"});
  CHECK(cache.ejected == std::vector<std::pair<std::string, int>>{{"b", 2}});
  CHECK(cache.ejections() == 1);
  // A miss returns a default int, here 0, and counts as one miss.
  CHECK(cache.GetValue("b") == 0);
  CHECK(cache.hits() == 1);
  CHECK(cache.misses() == 1);

  SUBCASE("replacing reports the old value, keeps the count and evicts nothing") {
    // Replacing a key promotes it and reports the old 3 through OnEject, but does not increase
    // ejections.
    cache.SetValue("c", 30);
    CHECK(cache.size() == 3);
    CHECK(cache.ejected.back() == std::pair<std::string, int>{"c", 3});
    CHECK(cache.ejections() == 1);
    CHECK(cache.GetAllKeys().back() == "c");
    CHECK(cache.GetValue("c") == 30);
  }
  SUBCASE("removal and clearing report every value") {
    cache.RemoveInternal("a");
    cache.RemoveInternal("missing");
    CHECK(cache.ejected.back() == std::pair<std::string, int>{"a", 1});
    cache.ReserveKeys({"d"}, &cache);
    // Clear drops the reservation on "d" first, so both "c" and "d" are ejected. With "b" and "a"
    // earlier, that makes 4 reports.
    cache.Clear();
    CHECK(cache.size() == 0);
    CHECK(cache.ejected.size() == 4);
  }
  SUBCASE("reserved keys outlive capacity until cancelled") {
    int client = 0;
    cache.ReserveKeys({"c", "a", "d"}, &client);
    // The trim to 2 skips all three reserved keys, so the cache grows to 4.
    cache.SetValue("e", 5);
    CHECK(cache.size() == 4);
    // Only "e" is unreserved, so it is the only entry removed.
    cache.TrimToTargetSize(0);
    CHECK(cache.GetAllKeys() == std::vector<std::string>{"c", "a", "d"});
    // Cancelling trims back to the capacity of 3, which would have no effect here.
    cache.CancelReservation(&client);
    CHECK(cache.size() == 3);
  }
  CHECK(cache.IntegrityCheck() == 0);
}

TEST_CASE("Engine cache of counted pointers keeps its own references") {
  LRUCache<std::string, base::reffed_ptr<Texture>> cache(1, "SharedTextureCache");
  auto texture = base::MakeReffed<Texture>();
  cache.SetValue("x", texture);
  // The local pointer and the cache's copy each hold one reference.
  CHECK(texture->ref_count() == 2);
  base::reffed_ptr<Texture> found = cache.GetValue("x");
  CHECK(texture->ref_count() == 3);
  // At capacity 1 the new key evicts "x", so the cache releases its reference.
  cache.SetValue("y", base::MakeReffed<Texture>());
  CHECK(texture->ref_count() == 2);
  CHECK_FALSE(cache.GetValue("x"));
}

TEST_CASE("Engine cache keys come oldest first and capacity zero keeps only reserved keys") {
  LRUCache<int, int> cache(3);
  cache.SetValue(1, 10);
  cache.SetValue(2, 20);
  cache.SetValue(3, 30);
  cache.GetValue(1);
  CHECK(cache.GetAllKeys() == std::vector<int>{2, 3, 1});

  // The default capacity is 1 and is then set to 0.
  LRUCache<int, int> none;
  none.set_capacity(0);
  int client = 0;
  none.ReserveKeys({7}, &client);
  // Key 1 is inserted and then trimmed at once. Reserved key 7 survives the same steps.
  none.SetValue(1, 1);
  none.SetValue(7, 7);
  CHECK(none.GetAllKeys() == std::vector<int>{7});
}

}  // namespace
}  // namespace utils
}  // namespace krvcore
