#include "platform/foundation/dispatch_semaphore.h"

#include <chrono>
#include <limits>

#include "platform/foundation/exception.h"

namespace platform {

DispatchSemaphore::DispatchSemaphore(int64_t value) : value_(value) {
  if (value < 0) {
    throw Exception(kInvalidArgumentException, "a semaphore cannot start below zero");
  }
}

// The notification is made under the mutex: a waiter may destroy the semaphore as soon as its
// wait returns, and it cannot return before the mutex is released, so the condition variable
// is never touched after its owner is gone.
void DispatchSemaphore::signal() {
  std::lock_guard lock(mutex_);
  ++value_;
  available_.notify_one();
}

bool DispatchSemaphore::wait(double timeoutSeconds) {
  std::unique_lock lock(mutex_);
  auto ready = [&] { return value_ > 0; };
  if (!(timeoutSeconds < 1e9)) {
    available_.wait(lock, ready);
  } else {
    auto span = std::chrono::duration<double>(timeoutSeconds > 0 ? timeoutSeconds : 0);
    auto until = std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(span);
    if (!available_.wait_until(lock, until, ready)) return false;
  }
  --value_;
  return true;
}

void DispatchSemaphore::wait() { wait(std::numeric_limits<double>::infinity()); }

}  // namespace platform
