#include "platform/foundation/exit_waited_work.h"

#include <doctest/doctest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {
namespace {

// Long enough that only a fault makes finish() give up on work that ends when asked.
constexpr auto kExitWorkLimit = std::chrono::seconds(30);

// Work on a thread of its own that runs until it is asked to stop, then finishes what it does
// and only after that says it has ended.
class StoppableWork {
 public:
  explicit StoppableWork(ExitWaitedWork& list) : list_(list) {
    REQUIRE(list_.start(this, [this] { stop(); }));
    thread_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      stopAsked_.wait(lock, [this] { return stopping_; });
      finished_ = true;
      lock.unlock();
      list_.end(this);
    });
  }
  // Stops the work itself too, so that a list that never asked cannot leave the test waiting.
  ~StoppableWork() {
    stop();
    thread_.join();
  }

  bool finished() {
    std::lock_guard lock(mutex_);
    return finished_;
  }

 private:
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stopAsked_.notify_all();
  }

  ExitWaitedWork& list_;
  std::mutex mutex_;
  std::condition_variable stopAsked_;
  bool stopping_ = false;
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace

TEST_CASE("Exit waits for the work counted before it and lets no work start after it") {
  SUBCASE("running work is asked to stop and waited for") {
    ExitWaitedWork list(kExitWorkLimit);
    StoppableWork first(list);
    StoppableWork second(list);
    CHECK(list.finish());
    CHECK(first.finished());
    CHECK(second.finished());
    int late = 0;
    CHECK_FALSE(list.start(&late));
  }
  SUBCASE("work that has ended is not waited for, and ending it again does nothing") {
    ExitWaitedWork list(kExitWorkLimit);
    int ended = 0;
    int neverStarted = 0;
    REQUIRE(list.start(&ended));
    list.end(&ended);
    list.end(&ended);
    list.end(&neverStarted);
    CHECK(list.finish());
  }
  SUBCASE("work that never ends holds exit up only until the limit") {
    ExitWaitedWork list(std::chrono::milliseconds(0));
    int stuck = 0;
    bool asked = false;
    REQUIRE(list.start(&stuck, [&asked] { asked = true; }));
    CHECK_FALSE(list.finish());
    CHECK(asked);
    // Ending late, after exit gave up on it, is harmless.
    list.end(&stuck);
  }
}

}  // namespace platform
