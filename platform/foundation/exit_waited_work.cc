/*
 * Keeps a locked map from each work address to its process and stop request: start adds entries
 * until finish sets the exiting flag, end erases them and wakes the waiter, and finish stops and
 * waits only for entries of the calling process.
 */
#include "platform/foundation/exit_waited_work.h"

#include <unistd.h>

#include <utility>

namespace platform {

bool ExitWaitedWork::start(const void* work, std::function<void()> stop) {
  std::lock_guard lock(mutex_);
  if (exiting_) return false;
  // Starting the same address twice replaces its entry, so one end clears it.
  running_[work] = Running{getpid(), std::move(stop)};
  return true;
}

void ExitWaitedWork::end(const void* work) {
  std::lock_guard lock(mutex_);
  if (running_.erase(work) > 0) ended_.notify_all();
}

bool ExitWaitedWork::finish() {
  const pid_t process = getpid();
  std::unique_lock lock(mutex_);
  exiting_ = true;
  for (const auto& [work, running] : running_) {
    if (running.process == process && running.stop) running.stop();
  }
  return ended_.wait_for(lock, limit_, [&] { return !anyRunningIn(process); });
}

bool ExitWaitedWork::anyRunningIn(pid_t process) const {
  for (const auto& [work, running] : running_) {
    if (running.process == process) return true;
  }
  return false;
}

}  // namespace platform
