/*
 * Tests that scheduled blocks run singly and in order, each inside a background task that ends
 * when the block finishes.
 */
#include "base/file_io_queue.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/application.h"

namespace {

TEST_CASE("File writes run one at a time in order inside background tasks") {
  auto application = platform::Application::shared();
  const size_t tasks_before = application->backgroundTaskCount();
  std::atomic<bool> release{false};
  std::atomic<int> running{0};
  std::atomic<int> most_at_once{0};
  std::mutex mutex;
  std::vector<int> order;
  for (int i = 0; i < 3; ++i) {
    // Block 0 spins until released, so blocks 1 and 2 run after it only if the queue is serial;
    // running counts how many blocks are inside at once.
    KRVScheduleFileIOBlock([&, i] {
      const int now = ++running;
      most_at_once = std::max(most_at_once.load(), now);
      while (i == 0 && !release) std::this_thread::yield();
      {
        std::lock_guard lock(mutex);
        order.push_back(i);
      }
      --running;
    });
  }
  CHECK(application->backgroundTaskCount() == tasks_before + 3);
  // Less than a millisecond counts as no wait at all, while the first block is held.
  CHECK_FALSE(KRVWaitForFileIOQueueWithTimeout(0.0005));
  release = true;
  REQUIRE(KRVWaitForFileIOQueueWithTimeout(30));
  CHECK(order == std::vector<int>{0, 1, 2});
  CHECK(most_at_once == 1);
  // Every one of the three tasks has ended once the group has drained.
  CHECK(application->backgroundTaskCount() == tasks_before);
}

}  // namespace
