/*
 * Counts outstanding work under one mutex: enter raises the count, and leave lowers it and, when
 * it reaches zero, takes the stored notify blocks and wakes every waiter. async pairs an enter
 * with a leave that a guard runs after the block, notify stores its block or queues it at once on
 * an empty group, and wait sleeps on the condition variable until the count is zero.
 */
#include "platform/foundation/dispatch_group.h"

#include <chrono>

#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/exception.h"

namespace platform {

std::shared_ptr<DispatchGroup> DispatchGroup::create() { return std::make_shared<DispatchGroup>(); }

void DispatchGroup::enter() {
  std::lock_guard lock(mutex_);
  ++count_;
}

void DispatchGroup::leave() {
  std::vector<std::pair<std::shared_ptr<DispatchQueue>, std::function<void()>>> due;
  {
    std::lock_guard lock(mutex_);
    if (count_ == 0) {
      throw Exception(kInternalInconsistencyException,
                      "dispatch group left more often than entered");
    }
    if (--count_ > 0) return;
    // Taken under the lock, then queued after it is released; a notify made later starts a fresh
    // list.
    due.swap(notifications_);
    // Under the mutex, like a semaphore's signal: a waiter may drop the group once it wakes.
    empty_.notify_all();
  }
  for (auto& [queue, block] : due) queue->async(std::move(block));
}

void DispatchGroup::async(const std::shared_ptr<DispatchQueue>& queue,
                          std::function<void()> block) {
  enter();
  // The block holds the group so a caller may drop it while work is in flight.
  queue->async([self = shared_from_this(), block = std::move(block)] {
    // The guard's destructor leaves the group even when the block throws.
    struct Leave {
      DispatchGroup* group;
      ~Leave() { group->leave(); }
    } leave{self.get()};
    if (block) block();
  });
}

void DispatchGroup::notify(const std::shared_ptr<DispatchQueue>& queue,
                           std::function<void()> block) {
  if (!queue) throw Exception(kInvalidArgumentException, "dispatch group notify needs a queue");
  {
    std::lock_guard lock(mutex_);
    // Checked under the lock, so no leave can empty the group between this test and the store.
    if (count_ > 0) {
      notifications_.emplace_back(queue, std::move(block));
      return;
    }
  }
  queue->async(std::move(block));
}

bool DispatchGroup::wait(double timeoutSeconds) {
  std::unique_lock lock(mutex_);
  auto done = [&] { return count_ == 0; };
  // Written negated so that NaN, infinity and any value of 1e9 or more all wait without limit.
  if (!(timeoutSeconds < 1e9)) {
    empty_.wait(lock, done);
    return true;
  }
  // Negative time-outs become zero, so wait(-5) only checks the count once.
  auto span = std::chrono::duration<double>(timeoutSeconds > 0 ? timeoutSeconds : 0);
  return empty_.wait_until(
      lock,
      std::chrono::steady_clock::now() +
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(span),
      done);
}

}  // namespace platform
