/*
 * Checks the process-wide wait: work queued by a cache queue that has already been destroyed still
 * counts, the wait times out while that work is blocked, and it succeeds only once the work ends
 * and drops its captures.
 */
#include "tileservice/cache_work_queue.h"

#include <doctest/doctest.h>

#include <atomic>
#include <memory>

#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/dispatch_semaphore.h"

TEST_CASE("Waiting for every cache covers work of queues already let go, and times out") {
  auto release = std::make_shared<platform::DispatchSemaphore>(0);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  // What the block holds is gone by the time the work counts as done.
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> heldWeak = held;
  {
    // The queue goes out of scope right after queuing, so only the process-wide group can still
    // see the work.
    KRVCacheWorkQueue queue("cache-work-test", platform::DispatchQueue::main());
    queue.perform([release, finished, held = std::move(held)] {
      release->wait();
      *finished = true;
    });
  }
  // The block is parked on the semaphore, so a 50 ms wait must fail and the flag stays unset.
  CHECK_FALSE(KRVCacheWorkQueue::waitForAllCachesWithTimeout(0.05));
  CHECK_FALSE(finished->load());

  release->signal();
  REQUIRE(KRVCacheWorkQueue::waitForAllCachesWithTimeout(10));
  CHECK(finished->load());
  // perform destroys the block before leaving the group, so by the time the wait returns the
  // captured pointer has been released.
  CHECK(heldWeak.expired());
}
