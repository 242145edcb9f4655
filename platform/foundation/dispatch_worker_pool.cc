/*
 * Runs queued tasks on detached threads that all share one mutex-guarded State: submit() files a
 * task in its priority's deque and either starts a new thread or wakes an idle one. Each worker
 * takes the first task from the highest non-empty priority, runs it without the lock, and exits
 * after waiting kIdleWorkerLifetime with nothing queued. queued counts tasks across all four
 * deques, and workers/idle count live and waiting threads, which drive the spawn decision.
 */
#include "platform/foundation/dispatch_worker_pool.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/foundation/thread_name.h"

namespace platform {
namespace {

constexpr int kMaxWorkers = 64;
constexpr auto kIdleWorkerLifetime = std::chrono::seconds(10);

}  // namespace

struct DispatchWorkerPool::State {
  std::mutex mutex;
  std::condition_variable work;
  // Indexed by the enum's value, so High (0) is searched first and Background last.
  std::array<std::deque<std::function<void()>>, 4> tasks;  // by priority, highest first
  size_t queued = 0;
  int workers = 0;
  int idle = 0;
};

// The this captured by each worker thread points at this leaked object, so it stays valid for the
// life of the process.
DispatchWorkerPool& DispatchWorkerPool::shared() {
  // Never destroyed: detached workers wait on it until the process ends.
  static auto* pool = new DispatchWorkerPool;
  return *pool;
}

DispatchWorkerPool::State& DispatchWorkerPool::state() {
  static auto* state = new State;
  return *state;
}

void DispatchWorkerPool::submit(DispatchQueuePriority priority, std::function<void()> task) {
  State& s = state();
  bool spawn = false;
  {
    std::lock_guard lock(s.mutex);
    s.tasks[static_cast<size_t>(priority)].push_back(std::move(task));
    ++s.queued;
    // A thread is added only while tasks outnumber idle workers; with 2 idle workers and a third
    // task queued, 3 > 2 spawns one, unless 64 workers already exist.
    if (s.queued > static_cast<size_t>(s.idle) && s.workers < kMaxWorkers) {
      ++s.workers;
      spawn = true;
    }
  }
  if (spawn) {
    std::thread([this] { workerMain(); }).detach();
  } else {
    s.work.notify_one();
  }
}

void DispatchWorkerPool::workerMain() {
  SetCurrentThreadName("platform.dispatch-worker");
  State& s = state();
  std::unique_lock lock(s.mutex);
  for (;;) {
    ++s.idle;
    // The predicate makes a timed-out wait still return true if work arrived at the last moment;
    // false means no task for the whole lifetime, so the worker leaves.
    bool hasWork = s.work.wait_for(lock, kIdleWorkerLifetime, [&] { return s.queued > 0; });
    --s.idle;
    if (!hasWork) {
      --s.workers;
      return;
    }
    std::function<void()> task;
    // queued > 0 means at least one deque holds a task, so this loop always finds one.
    for (auto& tasks : s.tasks) {
      if (tasks.empty()) continue;
      task = std::move(tasks.front());
      tasks.pop_front();
      break;
    }
    --s.queued;
    lock.unlock();
    task();
    // Destroying captures can run arbitrary destructors, which might call submit(); doing it
    // before relocking keeps them from finding the mutex already held by this thread.
    task = nullptr;  // release captures before taking the lock again
    lock.lock();
  }
}

}  // namespace platform
