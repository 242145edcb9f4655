#include "platform/foundation/dispatch_group.h"

#include <doctest/doctest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/dispatch_semaphore.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"

namespace platform {

TEST_CASE("a group notifies once all its work has left") {
  auto group = DispatchGroup::create();
  auto queue = DispatchQueue::createConcurrent("com.orvane.Maps.Test.Group");
  DispatchSemaphore gate;
  std::atomic<int> done{0};
  for (int i = 0; i < 4; ++i) {
    group->async(queue, [&] {
      gate.wait();
      ++done;
    });
  }
  group->enter();  // work tracked by hand
  int seenByNotify = -1;
  group->notify(DispatchQueue::main(), [&] { seenByNotify = done; });
  CHECK_FALSE(group->wait(0));
  for (int i = 0; i < 4; ++i) gate.signal();
  group->leave();
  CHECK(group->wait(30));
  CHECK(RunLoop::main()->runUntil([&] { return seenByNotify >= 0; }, 30));
  CHECK(seenByNotify == 4);

  // An empty group notifies at once; leaving more than entered is refused.
  bool immediate = false;
  group->notify(DispatchQueue::main(), [&] { immediate = true; });
  RunLoop::main()->runUntilIdle();
  CHECK(immediate);
  CHECK_THROWS_AS(group->leave(), Exception);
  CHECK(group->wait(0));
}

TEST_CASE("a semaphore counts signals and times out") {
  CHECK_THROWS_AS(DispatchSemaphore(-1), Exception);
  DispatchSemaphore semaphore(1);
  CHECK(semaphore.wait(0));
  CHECK_FALSE(semaphore.wait(0));
  semaphore.signal();
  semaphore.signal();
  CHECK(semaphore.wait(0));
  CHECK(semaphore.wait(kDispatchTimeForever));
  CHECK_FALSE(semaphore.wait(-5));
}

// A waiter owns the semaphore or group and drops it the moment its wait returns, while the
// signalling thread may still be inside the signal: under ThreadSanitizer (and now and then
// AddressSanitizer) a notification made after the mutex is released touches freed memory.
TEST_CASE("a semaphore or group may be destroyed as soon as its wait returns") {
  for (int round = 0; round < 200; ++round) {
    auto semaphore = std::make_unique<DispatchSemaphore>();
    std::thread signaller([raw = semaphore.get()] { raw->signal(); });
    semaphore->wait();
    semaphore.reset();

    auto group = DispatchGroup::create();
    group->enter();
    std::thread leaver([raw = group.get()] { raw->leave(); });
    CHECK(group->wait(kDispatchTimeForever));
    group.reset();

    signaller.join();
    leaver.join();
  }
}

}  // namespace platform
