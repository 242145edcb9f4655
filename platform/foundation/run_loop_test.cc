#include "platform/foundation/run_loop.h"

#include <doctest/doctest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/dispatch_semaphore.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/time_source.h"
#include "platform/foundation/timer.h"

namespace platform {
namespace {

// Manual time plus a main run loop left with nothing pending for the next test.
struct ManualMainLoop {
  ManualTimeScope time{1'600'000'000.0, 1000.0};
  std::shared_ptr<RunLoop> loop = RunLoop::main();
  std::vector<std::shared_ptr<Timer>> timers;
  std::vector<std::string> fired;

  std::shared_ptr<Timer> add(double seconds, bool repeats, std::string name,
                             const std::string& mode = kRunLoopDefaultMode) {
    auto timer = Timer::create(seconds, repeats, [this, name](Timer&) { fired.push_back(name); });
    loop->addTimer(timer, mode);
    timers.push_back(timer);
    return timer;
  }
  ~ManualMainLoop() {
    for (auto& timer : timers) timer->invalidate();
    loop->runUntilIdle();
  }
};

using Names = std::vector<std::string>;

}  // namespace

TEST_CASE("timers fire in deadline order under manual time") {
  ManualMainLoop main;
  main.add(0.300, false, "300");
  main.add(0.100, false, "100");
  main.add(0.200, false, "200");
  main.add(0.150, true, "every150");

  CHECK(main.loop->runUntilIdle() == 0);
  main.time.advanceMillis(99);
  CHECK(main.loop->runUntilIdle() == 0);
  main.time.advanceMillis(1);
  main.loop->runUntilIdle();
  CHECK(main.fired == Names{"100"});

  // Past several fire dates at once: each due timer fires once, in fire-date order, and the
  // repeating timer moves to its next date after now instead of replaying the missed ones.
  main.time.advanceMillis(250);  // now +350
  main.loop->runUntilIdle();
  CHECK(main.fired == Names{"100", "every150", "200", "300"});
  CHECK(main.timers[3]->fireDate() == doctest::Approx(1000.450));
  main.time.advanceMillis(100);
  main.loop->runUntilIdle();
  CHECK(main.fired.back() == "every150");
  CHECK(main.fired.size() == 5);
  CHECK_FALSE(main.timers[0]->isValid());  // one-shot timers end when they fire
  CHECK(main.timers[3]->isValid());
}

TEST_CASE("timers may be invalidated and added from inside a timer callback") {
  ManualMainLoop main;
  std::shared_ptr<Timer> later = main.add(0.2, false, "later");
  std::shared_ptr<Timer> added;
  auto first = Timer::create(0.1, true, [&](Timer& self) {
    main.fired.push_back("first");
    self.invalidate();    // its own block keeps running safely
    later->invalidate();  // due in the same pass, must not fire
    added = Timer::create(0.05, false, [&](Timer&) { main.fired.push_back("added"); });
    main.loop->addTimer(added);
  });
  main.loop->addTimer(first);

  main.time.advanceMillis(300);
  main.loop->runUntilIdle();
  CHECK(main.fired == Names{"first"});
  main.time.advanceMillis(50);
  main.loop->runUntilIdle();
  CHECK(main.fired == Names{"first", "added"});
  CHECK_FALSE(first->isValid());
}

TEST_CASE("timers fire only in their run loop modes") {
  ManualMainLoop main;
  main.add(0.1, false, "default");
  main.add(0.1, false, "tracking", "tracking");
  main.add(0.1, false, "common", kRunLoopCommonModes);
  main.time.advanceMillis(100);

  main.loop->runUntilIdle("tracking");
  CHECK(main.fired == Names{"tracking"});  // "tracking" is not a common mode yet
  main.loop->addCommonMode("tracking");
  main.add(0.0, false, "common2", kRunLoopCommonModes);
  main.loop->runUntilIdle("tracking");
  CHECK(main.fired == Names{"tracking", "common", "common2"});
  main.loop->runUntilIdle();
  CHECK(main.fired.back() == "default");
  CHECK_THROWS_AS(main.loop->runUntilIdle(kRunLoopCommonModes), Exception);
}

TEST_CASE("timer tolerance and fire date") {
  ManualMainLoop main;
  auto timer = main.add(1.0, false, "t");
  timer->setTolerance(-3);
  CHECK(timer->tolerance() == 0);
  timer->setTolerance(0.5);
  // Tolerance lets a timer fire late, never early.
  main.time.advanceMillis(999);
  main.loop->runUntilIdle();
  CHECK(main.fired.empty());
  timer->setFireDate(MediaTimeSeconds());
  CHECK(main.loop->nextFireDate() == doctest::Approx(MediaTimeSeconds()));
  main.loop->runUntilIdle();
  CHECK(main.fired == Names{"t"});
  CHECK_FALSE(main.loop->nextFireDate().has_value());

  SUBCASE("a repeating zero interval cannot spin the loop") {
    auto spinner = main.add(0, true, "spin");
    CHECK(spinner->timeInterval() > 0);
    main.time.advanceMillis(1);
    main.loop->runUntilIdle();
    CHECK(main.fired.size() == 2);
  }
  SUBCASE("a timer belongs to one run loop") {
    std::shared_ptr<RunLoop> other;
    std::thread([&] { other = RunLoop::current(); }).join();
    CHECK_THROWS_AS(other->addTimer(timer), Exception);
  }
}

// The thread tests keep the ids they read; a forked child has new ones. Its only thread is
// its initial thread, hence the main thread, even when a worker forked it.
TEST_CASE("the main-thread test answers for a forked child's own thread") {
  REQUIRE(RunLoop::isMainThread());
  auto childAnswer = [] {
    const pid_t child = fork();
    if (child == 0) _exit(RunLoop::isMainThread() && RunLoop::main()->isCurrent() ? 0 : 1);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  CHECK(childAnswer() == 0);
  int fromWorker = -1;
  bool workerWasMain = true;
  std::thread([&] {
    workerWasMain = RunLoop::isMainThread();
    fromWorker = childAnswer();
  }).join();
  CHECK_FALSE(workerWasMain);
  CHECK(fromWorker == 0);
  CHECK(RunLoop::isMainThread());
}

TEST_CASE("perform block runs at once on the loop's thread and queued elsewhere") {
  auto main = RunLoop::main();
  REQUIRE(RunLoop::isMainThread());
  std::vector<std::string> order;
  main->performBlock([&] { order.push_back("inline"); });
  CHECK(order == Names{"inline"});

  main->performWaitingUntilDone(false, [&] { order.push_back("queued"); });
  CHECK(order.size() == 1);
  std::thread([&] { main->performBlock([&] { order.push_back("from thread"); }); }).join();
  CHECK(main->pendingBlockCount() == 2);
  CHECK(main->runUntilIdle() == 2);
  CHECK(order == Names{"inline", "queued", "from thread"});

  SUBCASE("the waiting form blocks its caller until the block has run") {
    std::atomic<bool> returned{false};
    bool ranOnMain = false;
    std::thread caller([&] {
      main->performWaitingUntilDone(true, [&] { ranOnMain = RunLoop::isMainThread(); });
      returned = true;
    });
    CHECK(main->runUntil([&] { return returned.load(); }, 30));
    caller.join();
    CHECK(ranOnMain);
  }
  SUBCASE("an exception in a waited-for block reaches the waiting caller") {
    std::atomic<bool> caught{false};
    std::thread caller([&] {
      try {
        main->performWaitingUntilDone(true, [] { throw Exception("Test", "boom"); });
      } catch (const Exception& e) {
        caught = e.reason() == "boom";
      }
    });
    CHECK(main->runUntil([&] { return caught.load(); }, 30));
    caller.join();
  }
  SUBCASE("an exception in a queued block leaves the rest queued in order") {
    order.clear();
    main->performWaitingUntilDone(false, [] { throw Exception("Test", "first"); });
    main->performWaitingUntilDone(false, [&] { order.push_back("second"); });
    CHECK_THROWS_AS(main->runUntilIdle(), Exception);
    CHECK(main->pendingBlockCount() == 1);
    main->runUntilIdle();
    CHECK(order == Names{"second"});
  }
}

TEST_CASE("a run loop on another thread serves posted blocks and manual timers") {
  ManualTimeScope time;
  std::shared_ptr<RunLoop> worker;
  DispatchSemaphore started, done;
  std::thread thread([&] {
    worker = RunLoop::current();
    started.signal();
    worker->run();
  });
  REQUIRE(started.wait(30));
  CHECK_FALSE(worker->isCurrent());
  CHECK_THROWS_AS(worker->runMode(kRunLoopDefaultMode, 0), Exception);

  std::vector<std::string> order;
  worker->performBlock([&] { order.push_back("a"); });
  worker->performWaitingUntilDone(true, [&] { order.push_back("b"); });
  CHECK(order == Names{"a", "b"});

  // The waiting worker wakes when manual time moves past its timer.
  auto timer = Timer::create(5.0, false, [&](Timer&) { done.signal(); });
  worker->addTimer(timer);
  time.advanceSeconds(5);
  CHECK(done.wait(30));

  worker->stop();
  thread.join();
  // Its thread has ended: a waiting post fails instead of hanging.
  CHECK_THROWS_AS(worker->performWaitingUntilDone(true, [] {}), Exception);
}

TEST_CASE("running until idle returns while a real-clock timer's callbacks outlast its interval") {
  auto main = RunLoop::main();
  int fires = 0;
  // Each callback takes longer than the interval, so the timer is due again at once; it gives
  // up after 50 fires so that a loop that never comes idle still ends and fails.
  auto slow = Timer::create(0.001, true, [&](Timer& self) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    if (++fires == 50) self.invalidate();
  });
  main->addTimer(slow, kRunLoopDefaultMode);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  main->runUntilIdle();
  CHECK(fires >= 1);
  CHECK(fires < 10);
  slow->invalidate();
  main->runUntilIdle();
}

TEST_CASE("run calls return on time out and on stop") {
  auto main = RunLoop::main();
  CHECK(main->runMode(kRunLoopDefaultMode, 0) == RunLoopResult::TimedOut);
  main->performWaitingUntilDone(false, [] {});
  CHECK(main->runMode(kRunLoopDefaultMode, 0) == RunLoopResult::HandledSource);
  main->stop();
  CHECK(main->runMode(kRunLoopDefaultMode, kRunLoopForever) == RunLoopResult::Stopped);
  int passes = 0;
  CHECK_FALSE(main->runUntil([&] { return ++passes < 0; }, 0));
  main->performWaitingUntilDone(false, [&] { main->stop(); });
  main->run();  // returns once the block stops it
  CHECK(main->pendingBlockCount() == 0);
}

}  // namespace platform
