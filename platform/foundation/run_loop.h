#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/time_source.h"
#include "platform/foundation/timer.h"

namespace platform {

// The mode a run loop normally runs in.
inline constexpr const char kRunLoopDefaultMode[] = "default";
// Not a mode to run in: a timer added "common" fires in every common mode (the default mode
// and those added with addCommonMode).
inline constexpr const char kRunLoopCommonModes[] = "common";

inline constexpr double kRunLoopForever = std::numeric_limits<double>::infinity();

enum class RunLoopResult {
  HandledSource,  // a timer fired or a block ran
  TimedOut,       // the time-out passed with nothing to do
  Stopped,        // stop() was called
};

// One run loop per thread that runs one: timers and queued blocks, served one at a time on
// that thread. The main run loop belongs to the main thread and also drains the main dispatch
// queue. Other threads post to a loop and wake it; it sleeps on a condition variable otherwise.
//
// Timers are measured on the time source's media time. The time-outs of the run calls bound how
// long the caller waits and are real time even under manual time, so a test waiting for work
// from another thread can neither hang nor has to move the clock to end the wait.
//
// A pass fires the due timers in fire-date order and then the blocks queued before the pass,
// each from a snapshot taken under the lock: a callback may add or invalidate timers and post
// blocks, which are served by a later pass.
class RunLoop : public std::enable_shared_from_this<RunLoop> {
  struct Passkey {};

 public:
  // The main thread's loop. The main thread is the process's initial thread unless a host or
  // test main names another with bindMainThread().
  static std::shared_ptr<RunLoop> main();
  // Makes the calling thread the main thread.
  static void bindMainThread();
  static bool isMainThread();
  // The calling thread's loop, made on first use (the main loop on the main thread).
  static std::shared_ptr<RunLoop> current();

  RunLoop(Passkey, bool isMain);
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // Whether the calling thread is this loop's thread.
  bool isCurrent() const;

  // Adds a timer in a mode (or kRunLoopCommonModes). Adding it again in another mode keeps it
  // in both. Raises "NSInvalidArgumentException" for a timer on another loop.
  void addTimer(const std::shared_ptr<Timer>& timer, const std::string& mode = kRunLoopDefaultMode);
  void addCommonMode(const std::string& mode);
  // The earliest fire date among valid timers that fire in the mode.
  std::optional<double> nextFireDate(const std::string& mode = kRunLoopDefaultMode);

  // Runs the block at once when called on this loop's thread, else queues it.
  void performBlock(std::function<void()> block);
  // Queues the block (blocks run in the order queued, in the common modes). With `wait` the
  // caller blocks until it has run, and an exception it throws is re-raised in the caller;
  // waiting on the loop's own thread runs the block at once instead of deadlocking. Waiting on
  // a loop whose thread has ended raises "NSInternalInconsistencyException".
  void performWaitingUntilDone(bool wait, std::function<void()> block);

  // One pass in the mode, waiting up to the time-out for something to do. Must be called on
  // this loop's thread (raises "NSInternalInconsistencyException" otherwise); the mode cannot be
  // kRunLoopCommonModes.
  RunLoopResult runMode(const std::string& mode, double timeoutSeconds);
  // Runs in the default mode until the time-out passes or stop() is called.
  void runFor(double seconds);
  // Runs in the default mode until the condition holds, the time-out passes or stop() is
  // called; answers the condition. The condition is re-checked at least every 10 ms, so state
  // set by another thread without posting to the loop is noticed too.
  bool runUntil(const std::function<bool()>& condition, double timeoutSeconds);
  // Runs passes without waiting until no timer is due and no block is queued; answers the
  // number of timers fired and blocks run. With manual time this is the deterministic pump. On
  // the real clock only timers due when the call began count, so a repeating timer whose
  // callbacks take longer than its interval (a display link on a loaded machine) cannot keep
  // the call from returning.
  size_t runUntilIdle(const std::string& mode = kRunLoopDefaultMode);
  // Runs in the default mode until stop().
  void run();
  // Makes the innermost running (or the next) run call return.
  void stop();
  // Wakes the loop so it re-checks its timers and queue.
  void wakeUp();

  size_t pendingBlockCount() const;

 private:
  struct QueuedBlock;
  friend class ThreadLoopHolder;

  static std::shared_ptr<RunLoop> makeLoop(bool isMain);
  void requireCurrent(const char* operation) const;
  bool isCommonMode(const std::string& mode) const;  // needs mutex_
  bool timerInMode(const std::set<std::string>& modes, const std::string& mode) const;
  // dueBy caps the time timers are judged due at; none judges them at the current time.
  size_t runPass(const std::string& mode, std::optional<double> dueBy = std::nullopt);
  size_t fireDueTimers(const std::string& mode, std::optional<double> dueBy);
  size_t runQueuedBlocks(const std::string& mode);
  void threadExited();

  const bool isMain_;
  pid_t thread_ = 0;
  TimeSource::ListenerID listener_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  uint64_t generation_ = 0;
  bool stopRequested_ = false;
  bool threadExited_ = false;
  std::set<std::string> commonModes_{kRunLoopDefaultMode};
  struct TimerEntry {
    std::shared_ptr<Timer> timer;
    std::set<std::string> modes;
  };
  std::vector<TimerEntry> timers_;
  std::deque<std::shared_ptr<QueuedBlock>> blocks_;
};

}  // namespace platform
