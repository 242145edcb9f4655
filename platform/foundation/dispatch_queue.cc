#include "platform/foundation/dispatch_queue.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <thread>

#include "platform/foundation/dispatch_worker_pool.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread_name.h"
#include "platform/foundation/timer.h"

namespace platform {
// Named rather than anonymous: a member of DispatchQueue::Impl, a class with linkage, has this
// type.
namespace dispatch_queue_internal {
enum class QueueKind { Main, Serial, Concurrent, Global };
}  // namespace dispatch_queue_internal
using dispatch_queue_internal::QueueKind;

namespace {

// How many blocks a serial queue runs on one worker before giving the worker back, so that
// one busy queue cannot hold a worker for ever.
constexpr size_t kSerialDrainBudget = 64;

}  // namespace

class DispatchQueue::Impl : public std::enable_shared_from_this<Impl> {
 public:
  // A caller waiting in sync: told when its turn comes (or, for the main queue, when the block
  // has run on the main thread).
  struct Handoff {
    std::mutex mutex;
    std::condition_variable signal;
    bool ready = false;
    std::exception_ptr error;
    void post(std::exception_ptr e = nullptr) {
      std::lock_guard lock(mutex);
      ready = true;
      error = e;
      signal.notify_all();
    }
    void await() {
      std::unique_lock lock(mutex);
      signal.wait(lock, [&] { return ready; });
    }
  };
  struct Item {
    std::function<void()> block;
    bool barrier = false;
    std::shared_ptr<Handoff> handoff;
  };

  Impl(std::string label, QueueKind kind, DispatchQueuePriority priority)
      : label(std::move(label)), kind(kind), priority(priority) {}

  bool serial() const { return kind == QueueKind::Main || kind == QueueKind::Serial; }

  void enqueue(std::shared_ptr<Item> item) {
    std::vector<std::shared_ptr<Item>> start;
    {
      std::lock_guard lock(mutex);
      items.push_back(std::move(item));
      takeStartable(start);
    }
    launch(start);
  }

  // Picks the items that may start now; called with the lock held.
  void takeStartable(std::vector<std::shared_ptr<Item>>& start) {
    while ((suspendCount == 0 || kind == QueueKind::Global) && !items.empty()) {
      bool alone = serial() || items.front()->barrier;
      if (alone ? running > 0 : barrierActive) break;
      auto item = std::move(items.front());
      items.pop_front();
      ++running;
      barrierActive = alone && !serial();
      start.push_back(std::move(item));
      if (alone) break;
    }
  }

  void launch(std::vector<std::shared_ptr<Item>>& start) {
    for (auto& item : start) {
      if (item->handoff && kind != QueueKind::Main) {
        item->handoff->post();  // the waiting caller runs it on its own thread
        continue;
      }
      auto task = [self = shared_from_this(), item] { self->runFrom(item); };
      if (kind == QueueKind::Main) {
        RunLoop::main()->performWaitingUntilDone(false, std::move(task));
      } else {
        DispatchWorkerPool::shared().submit(priority, std::move(task));
      }
    }
  }

  // Runs a started item and, on a serial queue, the items after it while the queue stays
  // free to run them.
  void runFrom(std::shared_ptr<Item> item) {
    size_t budget = kSerialDrainBudget;
    if (kind == QueueKind::Main) {
      // One pass of the main run loop serves what was queued when it began, and no more.
      std::lock_guard lock(mutex);
      budget = items.size() + 1;
    }
    while (item) {
      runItem(*item);
      item = finish(budget > 1);
      --budget;
    }
  }

  void runItem(Item& item) {
    if (item.handoff) {  // a sync block of the main queue, run here on the main thread
      std::exception_ptr error;
      try {
        runAsCurrent(item.block);
      } catch (...) {
        error = std::current_exception();
      }
      item.handoff->post(error);
      return;
    }
    try {
      runAsCurrent(item.block);
    } catch (...) {
      item.block = nullptr;
      // Free the queue before the exception leaves, or it would never run anything again.
      finishAndLaunch();
      throw;
    }
    // What the block captured goes before the queue moves on: a barrier or a sync that waits for
    // this block must not return while its captures are still being released on this thread.
    item.block = nullptr;
  }

  void runAsCurrent(const std::function<void()>& block);

  // Ends the running item. On a serial queue with budget left, answers the next item for the
  // caller to run at once (the queue stays busy); otherwise starts what can start.
  std::shared_ptr<Item> finish(bool mayContinue) {
    std::vector<std::shared_ptr<Item>> start;
    {
      std::lock_guard lock(mutex);
      if (mayContinue && serial() && suspendCount == 0 && !items.empty()) {
        auto& next = items.front();
        if (!next->handoff || kind == QueueKind::Main) {
          auto item = std::move(next);
          items.pop_front();
          return item;
        }
      }
      --running;
      barrierActive = false;
      takeStartable(start);
    }
    launch(start);
    return nullptr;
  }

  void finishAndLaunch() { finish(false); }

  // Runs an item at once when the queue is idle, else queues it behind the others.
  void runNowOrEnqueue(std::shared_ptr<Item> item) {
    {
      std::lock_guard lock(mutex);
      if (suspendCount > 0 || !items.empty() || running > 0) {
        items.push_back(std::move(item));
        return;
      }
      ++running;
    }
    runFrom(std::move(item));
  }

  void suspend() {
    if (kind == QueueKind::Global) return;
    std::lock_guard lock(mutex);
    ++suspendCount;
  }

  void resume() {
    if (kind == QueueKind::Global) return;
    std::vector<std::shared_ptr<Item>> start;
    {
      std::lock_guard lock(mutex);
      if (suspendCount == 0) {
        throw Exception(kInternalInconsistencyException,
                        "resume of dispatch queue \"" + label + "\" that is not suspended");
      }
      if (--suspendCount == 0) takeStartable(start);
    }
    launch(start);
  }

  // The queue handle is going away: a suspended queue would keep its blocks for ever.
  void releaseHandle() {
    std::vector<std::shared_ptr<Item>> start;
    {
      std::lock_guard lock(mutex);
      if (suspendCount == 0) return;
      suspendCount = 0;
      takeStartable(start);
    }
    launch(start);
  }

  const std::string label;
  const QueueKind kind;
  const DispatchQueuePriority priority;

  mutable std::mutex mutex;
  std::deque<std::shared_ptr<Item>> items;
  int running = 0;
  bool barrierActive = false;
  int suspendCount = 0;
};

namespace {

// The queues whose blocks the calling thread is running, innermost first. Sync runs blocks on
// the caller's thread, so nested syncs show up here as a chain.
struct CurrentQueueFrame {
  const DispatchQueue::Impl* queue;
  const CurrentQueueFrame* outer;
};
thread_local const CurrentQueueFrame* t_current_queue = nullptr;

bool IsRunningOn(const DispatchQueue::Impl* queue) {
  for (auto* frame = t_current_queue; frame; frame = frame->outer) {
    if (frame->queue == queue) return true;
  }
  return false;
}

// The thread that serves dispatch-after for every queue but the main one: a run loop whose
// timers hand the blocks to their queues.
std::shared_ptr<RunLoop> AfterLoop() {
  static std::shared_ptr<RunLoop>* loop = [] {
    std::promise<std::shared_ptr<RunLoop>> made;
    auto future = made.get_future();
    std::thread([made = std::move(made)]() mutable {
      SetCurrentThreadName("platform.dispatch-after");
      auto current = RunLoop::current();
      made.set_value(current);
      current->run();
    }).detach();
    return new std::shared_ptr<RunLoop>(future.get());
  }();
  return *loop;
}

}  // namespace

void DispatchQueue::Impl::runAsCurrent(const std::function<void()>& block) {
  CurrentQueueFrame frame{this, t_current_queue};
  t_current_queue = &frame;
  struct Restore {
    const CurrentQueueFrame* outer;
    ~Restore() { t_current_queue = outer; }
  } restore{frame.outer};
  if (block) block();
}

DispatchQueue::DispatchQueue(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

DispatchQueue::~DispatchQueue() { impl_->releaseHandle(); }

std::shared_ptr<DispatchQueue> DispatchQueue::createSerial(std::string label,
                                                           DispatchQueuePriority priority) {
  return std::make_shared<DispatchQueue>(
      std::make_shared<Impl>(std::move(label), QueueKind::Serial, priority));
}

std::shared_ptr<DispatchQueue> DispatchQueue::createConcurrent(std::string label,
                                                               DispatchQueuePriority priority) {
  return std::make_shared<DispatchQueue>(
      std::make_shared<Impl>(std::move(label), QueueKind::Concurrent, priority));
}

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
  static auto* queue =
      new std::shared_ptr<DispatchQueue>(std::make_shared<DispatchQueue>(std::make_shared<Impl>(
          kDispatchMainQueueLabel, QueueKind::Main, DispatchQueuePriority::High)));
  return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global(DispatchQueuePriority priority) {
  static auto* queues = [] {
    auto* made = new std::shared_ptr<DispatchQueue>[4];
    const char* names[] = {"global.high", "global.default", "global.low", "global.background"};
    for (int i = 0; i < 4; ++i) {
      made[i] = std::make_shared<DispatchQueue>(std::make_shared<Impl>(
          names[i], QueueKind::Global, static_cast<DispatchQueuePriority>(i)));
    }
    return made;
  }();
  return queues[static_cast<int>(priority)];
}

std::string DispatchQueue::currentLabel() {
  if (t_current_queue) return t_current_queue->queue->label;
  return RunLoop::isMainThread() ? kDispatchMainQueueLabel : "";
}

void DispatchQueue::once(DispatchOnceFlag& flag, const std::function<void()>& block) {
  std::call_once(flag, [&] {
    if (block) block();
  });
}

const std::string& DispatchQueue::label() const { return impl_->label; }

bool DispatchQueue::isSerial() const { return impl_->serial(); }

void DispatchQueue::async(std::function<void()> block) {
  auto item = std::make_shared<Impl::Item>();
  item->block = std::move(block);
  impl_->enqueue(std::move(item));
}

void DispatchQueue::barrierAsync(std::function<void()> block) {
  auto item = std::make_shared<Impl::Item>();
  item->block = std::move(block);
  item->barrier = true;
  impl_->enqueue(std::move(item));
}

void DispatchQueue::sync(std::function<void()> block) {
  auto item = std::make_shared<Impl::Item>();
  item->block = std::move(block);
  if (impl_->kind == QueueKind::Main && RunLoop::isMainThread()) {
    impl_->runAsCurrent(item->block);
    return;
  }
  if (impl_->serial() && IsRunningOn(impl_.get())) {
    throw Exception(kInternalInconsistencyException,
                    "sync onto serial queue \"" + impl_->label + "\" from a block it is running");
  }
  item->handoff = std::make_shared<Impl::Handoff>();
  auto handoff = item->handoff;
  impl_->enqueue(item);
  handoff->await();
  if (impl_->kind == QueueKind::Main) {
    if (handoff->error) std::rethrow_exception(handoff->error);
    return;
  }
  // Our turn: run on this thread as the queue, then let the queue go on.
  std::exception_ptr error;
  try {
    impl_->runAsCurrent(item->block);
  } catch (...) {
    error = std::current_exception();
  }
  impl_->finishAndLaunch();
  if (error) std::rethrow_exception(error);
}

void DispatchQueue::barrierSync(std::function<void()> block) {
  if (isSerial()) return sync(std::move(block));
  std::exception_ptr error;
  auto handoff = std::make_shared<Impl::Handoff>();
  auto item = std::make_shared<Impl::Item>();
  item->barrier = true;
  item->handoff = handoff;
  impl_->enqueue(item);
  handoff->await();
  try {
    impl_->runAsCurrent(block);
  } catch (...) {
    error = std::current_exception();
  }
  impl_->finishAndLaunch();
  if (error) std::rethrow_exception(error);
}

void DispatchQueue::after(double seconds, std::function<void()> block) {
  auto item = std::make_shared<Impl::Item>();
  item->block = std::move(block);
  std::shared_ptr<Impl> impl = impl_;  // a pending block keeps its queue alive
  if (impl->kind == QueueKind::Main) {
    auto timer =
        Timer::create(seconds, false, [impl, item](Timer&) { impl->runNowOrEnqueue(item); });
    RunLoop::main()->addTimer(timer, kRunLoopCommonModes);
    return;
  }
  auto timer = Timer::create(seconds, false, [impl, item](Timer&) { impl->enqueue(item); });
  AfterLoop()->addTimer(timer, kRunLoopDefaultMode);
}

void DispatchQueue::suspend() { impl_->suspend(); }

void DispatchQueue::resume() { impl_->resume(); }

bool DispatchQueue::isSuspended() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->suspendCount > 0;
}

}  // namespace platform
