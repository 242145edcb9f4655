#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

// A counting semaphore. Time-outs bound a wait on other threads' work, so they are real time
// even under manual time (a test cannot hang on a clock nobody moves).
class DispatchSemaphore {
 public:
  // A negative starting value raises "NSInvalidArgumentException".
  explicit DispatchSemaphore(int64_t value = 0);

  void signal();
  // Takes one unit, waiting up to the time-out (kDispatchTimeForever: no limit); answers whether
  // it got one.
  bool wait(double timeoutSeconds);
  void wait();

 private:
  std::mutex mutex_;
  std::condition_variable available_;
  int64_t value_;
};

}  // namespace platform
