#include "platform/foundation/run_loop.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>

#include "platform/foundation/exception.h"

namespace platform {
namespace {

// 0 until a host binds the main thread; the process's initial thread (whose id is the process
// id) is the main thread until then. Binding to "whoever asks first" would let a worker thread
// that happens to post to the main queue first capture the main loop.
std::atomic<pid_t> g_main_thread{0};

// The thread and process ids cost a system call each, and the thread tests run on every public
// call, so both are kept once read. A forked child has new ids: the fork handler forgets them
// there (the child runs only the forking thread, whose copy it clears).
thread_local pid_t t_thread_id = 0;
std::atomic<pid_t> g_process_id{0};

void ForgetIDsInForkedChild() {
  t_thread_id = 0;
  g_process_id.store(0, std::memory_order_relaxed);
}

// Registered before any id is kept, so no kept id outlives a fork.
void RegisterForkHandler() {
  static const bool registered = pthread_atfork(nullptr, nullptr, &ForgetIDsInForkedChild) == 0;
  (void)registered;
}

pid_t CurrentThreadID() {
  if (t_thread_id == 0) {
    RegisterForkHandler();
    t_thread_id = gettid();
  }
  return t_thread_id;
}

pid_t ProcessID() {
  pid_t pid = g_process_id.load(std::memory_order_relaxed);
  if (pid == 0) {
    RegisterForkHandler();
    pid = getpid();
    g_process_id.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

pid_t MainThreadID() {
  pid_t bound = g_main_thread.load(std::memory_order_acquire);
  return bound != 0 ? bound : ProcessID();
}

// How long a conditioned run sleeps at most before re-checking its condition.
constexpr auto kConditionPollSlice = std::chrono::milliseconds(10);

using SteadyClock = std::chrono::steady_clock;

std::optional<SteadyClock::time_point> RealDeadline(double timeoutSeconds) {
  if (!(timeoutSeconds < 1e9)) return std::nullopt;  // forever (also NaN)
  auto span = std::chrono::duration<double>(std::max(0.0, timeoutSeconds));
  return SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(span);
}

}  // namespace

struct RunLoop::QueuedBlock {
  std::function<void()> block;
  // Set for the waiting form: the caller sleeps on it until the block has run.
  struct Waiter {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::exception_ptr error;
  };
  std::shared_ptr<Waiter> waiter;

  // The error is moved through to the waiting caller, which takes it out under the mutex, so
  // the exception is released by the thread that catches it. Were the loop's thread to hold the
  // last reference, its release would be ordered after the caller's reads only by the
  // exception's reference count, which lives in the uninstrumented C++ runtime: correct, but
  // reported by ThreadSanitizer as a race on every such exception.
  void finish(std::exception_ptr error) {
    if (!waiter) return;
    std::lock_guard lock(waiter->mutex);
    waiter->finished = true;
    waiter->error = std::move(error);
    waiter->done.notify_all();
  }
};

// Owns a non-main thread's loop for the life of that thread.
class ThreadLoopHolder {
 public:
  ~ThreadLoopHolder() {
    if (loop) loop->threadExited();
  }
  std::shared_ptr<RunLoop> loop;
};

namespace {
thread_local ThreadLoopHolder t_loop_holder;
}  // namespace

RunLoop::RunLoop(Passkey, bool isMain) : isMain_(isMain) {}

RunLoop::~RunLoop() { TimeSource::removeChangeListener(listener_); }

std::shared_ptr<RunLoop> RunLoop::makeLoop(bool isMain) {
  auto loop = std::make_shared<RunLoop>(Passkey{}, isMain);
  if (!isMain) loop->thread_ = CurrentThreadID();
  std::weak_ptr<RunLoop> weak = loop;
  loop->listener_ = TimeSource::addChangeListener([weak] {
    if (auto strong = weak.lock()) strong->wakeUp();
  });
  return loop;
}

std::shared_ptr<RunLoop> RunLoop::main() {
  // Never destroyed: other threads may post to it while the process exits.
  static auto* loop = new std::shared_ptr<RunLoop>(makeLoop(true));
  return *loop;
}

void RunLoop::bindMainThread() {
  g_main_thread.store(CurrentThreadID(), std::memory_order_release);
}

bool RunLoop::isMainThread() { return CurrentThreadID() == MainThreadID(); }

std::shared_ptr<RunLoop> RunLoop::current() {
  if (isMainThread()) return main();
  if (!t_loop_holder.loop) t_loop_holder.loop = makeLoop(false);
  return t_loop_holder.loop;
}

bool RunLoop::isCurrent() const { return isMain_ ? isMainThread() : CurrentThreadID() == thread_; }

void RunLoop::requireCurrent(const char* operation) const {
  if (!isCurrent()) {
    throw Exception(kInternalInconsistencyException,
                    std::string(operation) + " must be called on the run loop's own thread");
  }
}

bool RunLoop::isCommonMode(const std::string& mode) const { return commonModes_.count(mode) > 0; }

bool RunLoop::timerInMode(const std::set<std::string>& modes, const std::string& mode) const {
  return modes.count(mode) > 0 || (modes.count(kRunLoopCommonModes) > 0 && isCommonMode(mode));
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer, const std::string& mode) {
  if (!timer) throw Exception(kInvalidArgumentException, "cannot add a null timer to a run loop");
  timer->attachTo(shared_from_this());
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const TimerEntry& entry) { return entry.timer == timer; });
    if (it == timers_.end()) {
      timers_.push_back({timer, {mode}});
    } else {
      it->modes.insert(mode);
    }
  }
  wakeUp();
}

void RunLoop::addCommonMode(const std::string& mode) {
  {
    std::lock_guard lock(mutex_);
    commonModes_.insert(mode);
  }
  wakeUp();
}

std::optional<double> RunLoop::nextFireDate(const std::string& mode) {
  std::lock_guard lock(mutex_);
  std::optional<double> earliest;
  for (auto& entry : timers_) {
    if (!entry.timer->isValid() || !timerInMode(entry.modes, mode)) continue;
    double date = entry.timer->fireDate();
    if (!earliest || date < *earliest) earliest = date;
  }
  return earliest;
}

void RunLoop::performBlock(std::function<void()> block) {
  if (isCurrent()) {
    if (block) block();
    return;
  }
  performWaitingUntilDone(false, std::move(block));
}

void RunLoop::performWaitingUntilDone(bool wait, std::function<void()> block) {
  if (!block) return;
  if (wait && isCurrent()) {
    block();
    return;
  }
  auto item = std::make_shared<QueuedBlock>();
  item->block = std::move(block);
  if (wait) item->waiter = std::make_shared<QueuedBlock::Waiter>();
  {
    std::lock_guard lock(mutex_);
    if (threadExited_) {
      if (wait) {
        throw Exception(kInternalInconsistencyException,
                        "cannot wait for a block on a run loop whose thread has ended");
      }
      return;
    }
    blocks_.push_back(item);
    ++generation_;
  }
  wake_.notify_all();
  if (!wait) return;
  std::exception_ptr error;
  {
    std::unique_lock lock(item->waiter->mutex);
    item->waiter->done.wait(lock, [&] { return item->waiter->finished; });
    error = std::move(item->waiter->error);
  }
  if (error) std::rethrow_exception(error);
}

size_t RunLoop::pendingBlockCount() const {
  std::lock_guard lock(mutex_);
  return blocks_.size();
}

void RunLoop::wakeUp() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
  }
  wake_.notify_all();
}

void RunLoop::stop() {
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
    ++generation_;
  }
  wake_.notify_all();
}

void RunLoop::threadExited() {
  std::deque<std::shared_ptr<QueuedBlock>> orphans;
  {
    std::lock_guard lock(mutex_);
    threadExited_ = true;
    orphans.swap(blocks_);
  }
  // Nobody will run these any more: release waiting callers instead of leaving them hanging.
  auto error = std::make_exception_ptr(Exception(
      kInternalInconsistencyException, "the run loop's thread ended before the block ran"));
  for (auto& item : orphans) item->finish(error);
}

size_t RunLoop::fireDueTimers(const std::string& mode, std::optional<double> dueBy) {
  double now = MediaTimeSeconds();
  if (dueBy) now = std::min(now, *dueBy);
  std::vector<std::shared_ptr<Timer>> due;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(timers_, [](const TimerEntry& entry) { return !entry.timer->isValid(); });
    for (auto& entry : timers_) {
      if (timerInMode(entry.modes, mode) && entry.timer->fireDate() <= now) {
        due.push_back(entry.timer);
      }
    }
  }
  std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
    double da = a->fireDate(), db = b->fireDate();
    return da != db ? da < db : a->sequence() < b->sequence();
  });
  size_t fired = 0;
  // A callback may invalidate or reschedule a later timer of the snapshot; fireIfDue re-checks.
  for (auto& timer : due) fired += timer->fireIfDue(now) ? 1 : 0;
  return fired;
}

size_t RunLoop::runQueuedBlocks(const std::string& mode) {
  std::deque<std::shared_ptr<QueuedBlock>> batch;
  {
    std::lock_guard lock(mutex_);
    if (!isCommonMode(mode)) return 0;
    batch.swap(blocks_);
  }
  size_t ran = 0;
  while (!batch.empty()) {
    auto item = std::move(batch.front());
    batch.pop_front();
    ++ran;
    if (item->waiter) {
      std::exception_ptr error;
      try {
        item->block();
      } catch (...) {
        error = std::current_exception();
      }
      item->finish(std::move(error));
      continue;
    }
    try {
      item->block();
    } catch (...) {
      // Hand the exception to the caller of the run call, but keep the rest of the batch
      // queued, in order, for the next pass.
      std::lock_guard lock(mutex_);
      blocks_.insert(blocks_.begin(), batch.begin(), batch.end());
      throw;
    }
  }
  return ran;
}

size_t RunLoop::runPass(const std::string& mode, std::optional<double> dueBy) {
  if (mode == kRunLoopCommonModes) {
    throw Exception(kInvalidArgumentException, "a run loop cannot run in the common modes");
  }
  size_t handled = fireDueTimers(mode, dueBy);
  handled += runQueuedBlocks(mode);
  return handled;
}

RunLoopResult RunLoop::runMode(const std::string& mode, double timeoutSeconds) {
  requireCurrent("RunLoop::runMode");
  auto deadline = RealDeadline(timeoutSeconds);
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard lock(mutex_);
      if (stopRequested_) {
        stopRequested_ = false;
        return RunLoopResult::Stopped;
      }
      seen = generation_;
    }
    if (runPass(mode) > 0) return RunLoopResult::HandledSource;

    std::unique_lock lock(mutex_);
    if (generation_ != seen) continue;  // posted, stopped or the clock moved meanwhile
    auto until = deadline;
    if (!TimeSource::isManual()) {
      // Sleep until the earliest time a timer must fire, tolerance included.
      std::optional<double> wakeAt;
      for (auto& entry : timers_) {
        if (!entry.timer->isValid() || !timerInMode(entry.modes, mode)) continue;
        double latest = entry.timer->latestFireDate();
        if (!wakeAt || latest < *wakeAt) wakeAt = latest;
      }
      if (wakeAt) {
        double seconds = std::max(0.0, *wakeAt - MediaTimeSeconds());
        if (auto timerDeadline = RealDeadline(seconds); !until || *timerDeadline < *until) {
          until = timerDeadline;
        }
      }
    }
    // Manual time wakes the loop through the time source's listener, never by the real clock.
    if (deadline && SteadyClock::now() >= *deadline) return RunLoopResult::TimedOut;
    auto changed = [&] { return generation_ != seen; };
    if (until) {
      wake_.wait_until(lock, *until, changed);
    } else {
      wake_.wait(lock, changed);
    }
  }
}

void RunLoop::runFor(double seconds) {
  auto deadline = RealDeadline(seconds);
  for (;;) {
    double remaining = kRunLoopForever;
    if (deadline) {
      remaining = std::chrono::duration<double>(*deadline - SteadyClock::now()).count();
      if (remaining <= 0) return;
    }
    if (runMode(kRunLoopDefaultMode, remaining) == RunLoopResult::Stopped) return;
  }
}

bool RunLoop::runUntil(const std::function<bool()>& condition, double timeoutSeconds) {
  auto deadline = RealDeadline(timeoutSeconds);
  while (!condition()) {
    double slice = std::chrono::duration<double>(kConditionPollSlice).count();
    if (deadline) {
      double remaining = std::chrono::duration<double>(*deadline - SteadyClock::now()).count();
      if (remaining <= 0) break;
      slice = std::min(slice, remaining);
    }
    if (runMode(kRunLoopDefaultMode, slice) == RunLoopResult::Stopped) break;
  }
  return condition();
}

size_t RunLoop::runUntilIdle(const std::string& mode) {
  requireCurrent("RunLoop::runUntilIdle");
  // Manual time stands still unless a callback moves it, and timers it makes due then still
  // fire here.
  const std::optional<double> dueBy =
      TimeSource::isManual() ? std::nullopt : std::optional<double>(MediaTimeSeconds());
  size_t total = 0;
  while (size_t handled = runPass(mode, dueBy)) total += handled;
  return total;
}

void RunLoop::run() {
  while (runMode(kRunLoopDefaultMode, kRunLoopForever) != RunLoopResult::Stopped) {
  }
}

}  // namespace platform
