#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

namespace platform {

// Work on other threads that the process's exit waits for.
//
// Some libraries free their state as the process exits: OpenSSL in an exit handler, libEGL in
// its library destructor. Work still running on another thread then reaches into freed memory.
// So each piece of such work is counted here from its start to its end, and an exit handler
// calls finish(), which refuses new work, asks the running work to stop and waits for it. That
// handler must run before the library's teardown: exit runs its handlers in the reverse order of
// their registration and unloads libraries after all of them, so it is registered right after
// the library has been set up.
//
// A list is never destroyed (make it with new): work ends on other threads while exit destroys
// static objects.
class ExitWaitedWork {
 public:
  // finish() waits at most `limit`, so that work stuck on something the exiting process never
  // gives cannot hang its end.
  explicit ExitWaitedWork(std::chrono::milliseconds limit) : limit_(limit) {}
  ExitWaitedWork(const ExitWaitedWork&) = delete;
  ExitWaitedWork& operator=(const ExitWaitedWork&) = delete;

  // Counts the work named `work` (any address unique while it runs). False once the process has
  // begun to exit: the work must not start. `stop`, when given, asks the work to end; finish()
  // calls it with the list locked, so it must only ask, and end the work later.
  bool start(const void* work, std::function<void()> stop = nullptr);
  // The work is over. Calling it again, or for work never counted, does nothing.
  void end(const void* work);

  // For the exit handler: refuses further work, stops every piece of this process's work and
  // waits until all of it has ended or the limit has passed; true when it all ended. Work counted
  // in the process this one was forked from is left out, since a child made by fork has none of
  // its parent's threads.
  bool finish();

 private:
  struct Running {
    pid_t process;
    std::function<void()> stop;
  };

  bool anyRunningIn(pid_t process) const;

  const std::chrono::milliseconds limit_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::map<const void*, Running> running_;
  bool exiting_ = false;
};

}  // namespace platform
