/*
 * Checks the barrier, the blocking counter, the once control and the spin wait from real threads.
 * Correct use is checked by counting answers and early returns. Misuse is run in a child process,
 * and its abort and exact fatal text are compared.
 */
#include "base/synchronization/barrier.h"

#include <doctest/doctest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/log_test_util.h"
#include "base/synchronization/once.h"

TEST_CASE("a barrier releases all waiters and answers true to exactly one") {
  // With n = 1 the only caller finds the count already zero and gets true at once.
  for (int n : {1, 3, 8}) {
    auto* barrier = new KRVx_Barrier(n);
    std::atomic<int> arrived{0};
    std::atomic<int> trues{0};
    std::atomic<int> early_leavers{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) {
      threads.emplace_back([&] {
        arrived.fetch_add(1);
        const bool last = barrier->Block();
        // arrived rises before Block, so a thread seeing fewer than n arrivals after Block would
        // have been let through early.
        if (arrived.load() != n) early_leavers.fetch_add(1);
        if (last) {
          trues.fetch_add(1);
          delete barrier;  // the thread that got true may destroy it
        }
      });
    }
    for (auto& t : threads) t.join();
    CHECK(trues.load() == 1);
    CHECK(early_leavers.load() == 0);
  }
}

TEST_CASE("a blocking counter counts down to one waiter") {
  KRVx_BlockingCounter counter(2);
  // The first decrement takes the count from 2 to 1 and must answer false.
  std::thread worker([&] { CHECK_FALSE(counter.DecrementCount()); });
  bool reached_zero = false;
  std::thread finisher([&] {
    // Joining the worker first makes this the decrement that reaches zero.
    worker.join();
    reached_zero = counter.DecrementCount();
  });
  // Wait may run before or after either decrement; it returns only once both are done.
  counter.Wait();
  finisher.join();
  CHECK(reached_zero);
}

TEST_CASE("misuse of barriers and counters is fatal with its line") {
  SUBCASE("a fourth block on a barrier of three") {
    const auto outcome = base_test::RunInChild([] {
      KRVx_Barrier barrier(3);
      std::thread a([&] { barrier.Block(); }), b([&] { barrier.Block(); });
      barrier.Block();
      a.join();
      b.join();
      // After the release, num_to_block_ is 0 and num_to_exit_ is 0, so this fourth call makes -1
      // and the message shows total=0.
      barrier.Block();
    });
    CHECK(outcome.aborted);
    CHECK(outcome.stderr_text ==
          "[FATAL]native : barrier.cc:90 Check failed: this->num_to_block_ >= 0 Block() called "
          "too many times.  num_to_block_=-1 out of total=0\n");
  }
  SUBCASE("a third decrement of a counter of two") {
    const auto outcome = base_test::RunInChild([] {
      KRVx_BlockingCounter counter(2);
      counter.DecrementCount();
      counter.DecrementCount();
      counter.Wait();  // already zero: returns at once
      counter.DecrementCount();
    });
    CHECK(outcome.aborted);
    CHECK(outcome.stderr_text ==
          "[FATAL]native : barrier.cc:111 Check failed: count_ >= 0 "
          "BlockingCounter::DecrementCount() called too many times.  count=-1\n");
  }
  SUBCASE("a second waiter") {
    const auto outcome = base_test::RunInChild([] {
      // A count of 0 lets the first Wait return at once, but it leaves num_waiting_ at 1, and the
      // second Wait fails.
      KRVx_BlockingCounter counter(0);
      counter.Wait();
      counter.Wait();
    });
    CHECK(outcome.aborted);
    CHECK(outcome.stderr_text ==
          "[FATAL]native : barrier.cc:122 Check failed: num_waiting_ == 0 \n");
  }
}

namespace {
std::atomic<int> once_runs{0};
std::atomic<bool> once_saw_finished{false};
// One shared control for all six threads; it starts in the initial state and must end done.
OrvaneOnceType race_control{KRVx_kOnceInit};
void SlowInit() {
  once_runs.fetch_add(1);
  // Let the other threads pile up on the control while this one runs.
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  once_saw_finished.store(true);
}
}  // namespace

TEST_CASE("racing threads run the once function exactly once and wait for it") {
  std::vector<std::thread> threads;
  std::atomic<int> returned_early{0};
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      KRVx_OrvaneOnceInit(&race_control, &SlowInit);
      // A thread that got back from the once call before SlowInit finished counts as early.
      if (!once_saw_finished.load()) returned_early.fetch_add(1);
    });
  }
  for (auto& t : threads) t.join();
  CHECK(once_runs.load() == 1);
  CHECK(returned_early.load() == 0);
  // Once done, the control stays done and later calls return without running the function.
  CHECK(race_control.load() == KRVx_kOnceDone);
  // Later calls do nothing.
  KRVx_OrvaneOnceInit(&race_control, &SlowInit);
  CHECK(once_runs.load() == 1);
}

TEST_CASE("the spin wait takes the first matching transition") {
  using base::KRVx_subtle::SpinLockWaitTransition;
  std::atomic<int32_t> word{5};
  // The word starts at 5, which matches only the first entry; the test expects 6, that entry's
  // second value, as the answer and 7 as the word's final value.
  const SpinLockWaitTransition trans[] = {{5, 6, false}, {6, 7, true}};
  CHECK(base::KRVx_subtle::SpinLockWait(&word, 2, trans, 0) == 6);
  CHECK(word.load() == 7);
}
