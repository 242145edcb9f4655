/*
 * Tests TextResultCache: a cache of capacity two computes each key only once while it stays,
 * evicts the least recently used key when a third arrives, and keeps nothing at capacity zero.
 * Four threads sharing one cache each get the result of their own key.
 */
#include "platform/text/text_result_cache.h"

#include <doctest/doctest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

TEST_CASE("Text results are kept per key, the least recently used dropped past the capacity") {
  TextResultCache<std::string, std::string> cache(2);
  int made = 0;
  const auto find = [&](const std::string& key) {
    return *cache.find(key, [&] {
      ++made;
      return "result of " + key;
    });
  };
  CHECK(find("a") == "result of a");
  CHECK(find("a") == "result of a");
  CHECK(made == 1);
  CHECK(find("b") == "result of b");
  CHECK(made == 2);
  find("a");  // "b" is now the least recently used
  // With "a" just used, "c" pushes out "b", so "a" still hits (made stays 3) and "b" is computed
  // again (made becomes 4).
  CHECK(find("c") == "result of c");
  CHECK(made == 3);
  CHECK(cache.size() == 2);
  find("a");
  CHECK(made == 3);
  find("b");
  CHECK(made == 4);

  SUBCASE("no capacity keeps nothing") {
    TextResultCache<std::string, std::string> none(0);
    int computed = 0;
    // With capacity zero, the factory runs on each lookup of the same key.
    for (int i = 0; i < 2; ++i) none.find("a", [&] { return std::to_string(++computed); });
    CHECK(computed == 2);
    CHECK(none.size() == 0);
  }
}

TEST_CASE("Text results shared between threads are each key's own") {
  TextResultCache<int, std::vector<int>> cache(4);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // (i*7+t)%9 spreads the keys over 0..8, more than the capacity of four, so the threads
        // keep evicting and recomputing while the others read.
        const int key = (i * 7 + t) % 9;
        const auto result = cache.find(key, [key] { return std::vector<int>(16, key); });
        // Sixteen copies of the key make a result built for another key show as a mismatch.
        if (*result != std::vector<int>(16, key)) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  CHECK(wrong == 0);
  CHECK(cache.size() <= 4);
}

}  // namespace
}  // namespace platform
