#pragma once

#include <functional>

#include "platform/foundation/dispatch_queue.h"

namespace platform {

// The worker threads behind every queue except the main one. Tasks of a higher priority are
// taken first. A thread is added whenever tasks wait and no worker is idle (up to a cap), so a
// block that waits on another queue's work cannot starve the pool; a worker idle for a while
// ends, so an idle process keeps no threads awake.
class DispatchWorkerPool {
 public:
  static DispatchWorkerPool& shared();

  void submit(DispatchQueuePriority priority, std::function<void()> task);

 private:
  DispatchWorkerPool() = default;
  void workerMain();
  struct State;
  State& state();
};

}  // namespace platform
