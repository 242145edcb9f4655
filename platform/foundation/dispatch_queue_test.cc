/*
 * Tests DispatchQueue on the shared worker pool and the main run loop: order and exclusion on
 * serial queues, nested suspend counts, main-queue blocks pumped by RunLoop::main(), after() under
 * manual time, sync's ordering and self-wait guard, barriers on concurrent queues, once() and
 * currentLabel(). Blocks capture test locals by reference, so each test waits for its blocks
 * (group wait, sync, semaphore or run-loop pumping) before those locals go out of scope.
 */
#include "platform/foundation/dispatch_queue.h"

#include <doctest/doctest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/dispatch_group.h"
#include "platform/foundation/dispatch_semaphore.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/foundation/timer.h"

namespace platform {
namespace {

// A list that blocks on any thread may append to.
struct Log {
  // Blocks append from worker threads while the test thread reads, so every access takes this
  // mutex.
  std::mutex mutex;
  std::vector<std::string> entries;
  void add(std::string entry) {
    std::lock_guard lock(mutex);
    entries.push_back(std::move(entry));
  }
  // Returns a copy taken under the lock, so callers can compare it without holding the mutex.
  std::vector<std::string> get() {
    std::lock_guard lock(mutex);
    return entries;
  }
};

using Names = std::vector<std::string>;
// Real-time bound on waits that should finish almost at once; it keeps a broken queue from hanging
// the run.
constexpr double kGenerous = 30;  // seconds; only reached when something is broken

}  // namespace

TEST_CASE("a serial queue runs its blocks one at a time in order") {
  auto queue = DispatchQueue::createSerial("com.orvane.Maps.Test.Serial");
  auto group = DispatchGroup::create();
  std::vector<int> order;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  for (int i = 0; i < 200; ++i) {
    // order is a plain vector with no lock; only the queue's one-at-a-time rule keeps these pushes
    // from racing.
    group->async(queue, [&, i] {
      // fetch_add returns the count before this block entered, so anything but zero means another
      // block of the queue was running at the same moment.
      if (inside.fetch_add(1) != 0) overlapped = true;
      order.push_back(i);
      inside.fetch_sub(1);
    });
  }
  std::string label;
  // Because sync runs in queue order, this block runs only after all 200 async blocks, and it
  // reads the label from inside the queue.
  queue->sync([&] { label = DispatchQueue::currentLabel(); });  // runs after all 200
  CHECK(group->wait(kGenerous));
  CHECK_FALSE(overlapped);
  REQUIRE(order.size() == 200);
  for (int i = 0; i < 200; ++i) CHECK(order[i] == i);
  CHECK(label == "com.orvane.Maps.Test.Serial");
  CHECK(queue->isSerial());
}

TEST_CASE("a suspended queue runs nothing until resumed") {
  SUBCASE("the main queue, pumped by the main run loop") {
    auto main = DispatchQueue::main();
    Log log;
    main->async([&] { log.add("before"); });
    main->suspend();
    main->suspend();
    main->async([&] { log.add("while suspended"); });
    // Drains what the main run loop already holds; the block queued while suspended must stay out.
    RunLoop::main()->runUntilIdle();
    // The block queued before the suspend had already been handed to the loop.
    CHECK(log.get() == Names{"before"});
    main->resume();
    RunLoop::main()->runUntilIdle();
    // Two suspends were made, so a single resume leaves the queue suspended.
    CHECK(log.get() == Names{"before"});  // still one suspend left
    main->resume();
    RunLoop::main()->runUntilIdle();
    CHECK(log.get() == Names{"before", "while suspended"});
    // This third resume has no matching suspend, so it raises.
    CHECK_THROWS_AS(main->resume(), Exception);
  }
  SUBCASE("a serial queue on the worker pool") {
    auto queue = DispatchQueue::createSerial("com.orvane.Maps.Test.Suspended");
    auto group = DispatchGroup::create();
    std::atomic<int> ran{0};
    queue->suspend();
    CHECK(queue->isSuspended());
    for (int i = 0; i < 3; ++i) group->async(queue, [&] { ++ran; });
    CHECK(ran == 0);
    // A zero time-out only polls: the three blocks are still held by the suspended queue.
    CHECK_FALSE(group->wait(0));
    queue->resume();
    CHECK(group->wait(kGenerous));
    CHECK(ran == 3);
  }
  SUBCASE("releasing a suspended queue still runs what it holds") {
    auto group = DispatchGroup::create();
    std::atomic<bool> ran{false};
    {
      auto queue = DispatchQueue::createSerial("com.orvane.Maps.Test.Released");
      queue->suspend();
      group->async(queue, [&] { ran = true; });
    }
    CHECK(group->wait(kGenerous));
    CHECK(ran);
  }
}

TEST_CASE("main queue blocks run on the main run loop") {
  auto group = DispatchGroup::create();
  std::atomic<int> done{0};
  Log log;
  for (int i = 0; i < 3; ++i) {
    DispatchQueue::global()->async([&, i] {
      // Blocks on the default global queue report that queue's label.
      CHECK(DispatchQueue::currentLabel() == "global.default");
      DispatchQueue::main()->async([&, i] {
        log.add(std::to_string(i) + (RunLoop::isMainThread() ? " main" : " elsewhere") + " " +
                DispatchQueue::currentLabel());
        ++done;
      });
    });
  }
  CHECK(RunLoop::main()->runUntil([&] { return done == 3; }, kGenerous));
  // substr(1) drops the single-digit index, so "1 main main" becomes " main main": the block ran
  // on the main thread and reported the main queue's label.
  for (auto& entry : log.get()) CHECK(entry.substr(1) == " main main");

  SUBCASE("sync from another thread runs on the main thread") {
    std::atomic<bool> finished{false};
    bool onMain = false;
    std::thread caller([&] {
      DispatchQueue::main()->sync([&] { onMain = RunLoop::isMainThread(); });
      finished = true;
    });
    // The caller thread waits inside sync until the main run loop runs its block, so the main
    // thread must keep pumping here or neither side would finish.
    CHECK(RunLoop::main()->runUntil([&] { return finished.load(); }, kGenerous));
    caller.join();
    CHECK(onMain);
  }
  SUBCASE("sync from the main thread runs at once") {
    bool ran = false;
    // No pumping is needed: sync onto the main queue from the main thread runs the block before
    // returning.
    DispatchQueue::main()->sync([&] { ran = true; });
    CHECK(ran);
  }
}

TEST_CASE("dispatch after fires in deadline order under manual time") {
  ManualTimeScope time(1'600'000'000.0, 500.0);
  std::vector<std::string> order;
  auto main = DispatchQueue::main();
  // Deadlines are queued out of order, with a run-loop timer at 0.15 s between them, to show that
  // the main queue's after() blocks share deadline order with ordinary timers.
  main->after(0.3, [&] { order.push_back("after 300"); });
  main->after(0.1, [&] { order.push_back("after 100"); });
  auto timer = Timer::create(0.15, false, [&](Timer&) { order.push_back("timer 150"); });
  RunLoop::main()->addTimer(timer);
  main->after(0.2, [&] { order.push_back("after 200"); });

  RunLoop::main()->runUntilIdle();
  // The manual clock has not moved yet, so no deadline has passed.
  CHECK(order.empty());
  time.advanceMillis(400);
  RunLoop::main()->runUntilIdle();
  // The single 400 ms advance makes all four due in one pass; they fire by deadline (100, 150,
  // 200, 300), not in the order they were added.
  CHECK(order == Names{"after 100", "timer 150", "after 200", "after 300"});

  SUBCASE("on a serial queue") {
    auto queue = DispatchQueue::createSerial("com.orvane.Maps.Test.After");
    Log log;
    DispatchSemaphore done;
    queue->after(2.0, [&] { log.add("2s"); });
    queue->after(1.0, [&] { log.add("1s"); });
    queue->after(3.0, [&] {
      log.add("3s");
      done.signal();
    });
    // Only the 1 s deadline has passed; the size may still be zero because a worker runs the block
    // after the clock moves.
    time.advanceSeconds(1.5);
    CHECK(log.get().size() <= 1);
    // The clock is now 3 s past the calls, reaching the last deadline; done.wait uses real time,
    // so it does not depend on the manual clock.
    time.advanceSeconds(1.5);
    CHECK(done.wait(kGenerous));
    CHECK(log.get() == Names{"1s", "2s", "3s"});
  }
}

TEST_CASE("sync runs in queue order and guards against waiting on itself") {
  auto queue = DispatchQueue::createSerial("com.orvane.Maps.Test.Sync");
  Log log;
  queue->async([&] { log.add("async"); });
  queue->sync([&] { log.add("sync"); });
  CHECK(log.get() == Names{"async", "sync"});

  // The block's exception comes back out of sync on the calling thread.
  CHECK_THROWS_AS(queue->sync([] { throw Exception("Test", "from block"); }), Exception);
  // The queue goes on after a block that threw.
  bool ran = false;
  queue->sync([&] {
    ran = true;
    // Inside the queue's own block, a nested sync onto the same serial queue raises instead of
    // deadlocking.
    CHECK_THROWS_AS(queue->sync([] {}), Exception);  // would wait for itself for ever
  });
  CHECK(ran);

  auto other = DispatchQueue::createSerial("com.orvane.Maps.Test.Other");
  std::string inner;
  // Nesting sync onto a different serial queue is allowed, and currentLabel reports the innermost
  // queue.
  queue->sync([&] { other->sync([&] { inner = DispatchQueue::currentLabel(); }); });
  CHECK(inner == "com.orvane.Maps.Test.Other");
}

TEST_CASE("a concurrent queue runs side by side and barriers alone") {
  auto queue = DispatchQueue::createConcurrent("com.orvane.Maps.Test.Concurrent");
  CHECK_FALSE(queue->isSerial());
  // Two blocks that each wait for the other can only finish when they run at the same time.
  DispatchSemaphore a, b;
  std::atomic<int> finished{0};
  queue->async([&] {
    a.signal();
    if (b.wait(kGenerous)) ++finished;
  });
  queue->async([&] {
    b.signal();
    if (a.wait(kGenerous)) ++finished;
  });
  // A plain int is enough: the barrier writes it alone, and the later block only reads it after
  // the barrier has finished.
  int seenByBarrier = -1;
  queue->barrierAsync([&] { seenByBarrier = finished; });
  std::atomic<int> afterBarrier{-1};
  queue->async([&] { afterBarrier = seenByBarrier; });
  // An empty barrierSync returns only after everything queued before it, including the block that
  // reads seenByBarrier, so the checks below see final values.
  queue->barrierSync([] {});
  CHECK(finished == 2);
  CHECK(seenByBarrier == 2);
  CHECK(afterBarrier == 2);
}

TEST_CASE("once runs its block a single time across threads") {
  static DispatchOnceFlag flag;
  std::atomic<int> calls{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] { DispatchQueue::once(flag, [&] { ++calls; }); });
  }
  for (auto& thread : threads) thread.join();
  CHECK(calls == 1);
  // The test body runs on the main thread outside any queue, so the main queue's label is
  // reported.
  CHECK(DispatchQueue::currentLabel() == kDispatchMainQueueLabel);
  std::string elsewhere = "unset";
  std::thread([&] { elsewhere = DispatchQueue::currentLabel(); }).join();
  // A plain thread outside any queue gets the empty label, replacing the "unset" placeholder.
  CHECK(elsewhere.empty());
}

}  // namespace platform
