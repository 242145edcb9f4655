/*
 * Checks KRVIsOnQueue on the main thread and inside a serial queue. Two queues with the same
 * label, or two unlabelled ones, count as one.
 */
#include "base/is_on_queue.h"

#include <doctest/doctest.h>

namespace {

TEST_CASE("Is on queue compares queue labels") {
  auto first = platform::DispatchQueue::createSerial("krv.test.first");
  auto second = platform::DispatchQueue::createSerial("krv.test.second");
  // Shares first's label, so it matches while code runs on first.
  auto twin = platform::DispatchQueue::createSerial("krv.test.first");
  auto unlabelled = platform::DispatchQueue::createSerial("");

  SUBCASE("on the main thread") {
    CHECK(KRVIsOnQueue(*platform::DispatchQueue::main()));
    CHECK_FALSE(KRVIsOnQueue(*first));
  }
  SUBCASE("inside a serial queue") {
    bool on_first = false, on_second = true, on_twin = false, on_main = true;
    // sync runs the block on first and returns afterwards, so the flags are read only after it has
    // finished.
    first->sync([&] {
      on_first = KRVIsOnQueue(*first);
      on_second = KRVIsOnQueue(*second);
      on_twin = KRVIsOnQueue(*twin);
      on_main = KRVIsOnQueue(*platform::DispatchQueue::main());
    });
    CHECK(on_first);
    CHECK_FALSE(on_second);
    CHECK(on_twin);  // labels alone decide
    CHECK_FALSE(on_main);
  }
  SUBCASE("unlabelled queues count as one") {
    auto other_unlabelled = platform::DispatchQueue::createSerial("");
    bool same = false;
    unlabelled->sync([&] { same = KRVIsOnQueue(*other_unlabelled); });
    CHECK(same);
  }
}

}  // namespace
