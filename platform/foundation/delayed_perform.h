#pragma once

#include <functional>
#include <memory>

namespace platform {

class Timer;

// One pending request to run a block on a later turn of the calling thread's run loop (in the
// common modes), after a delay in media time. A delay of 0 runs it on the next pass, after the
// work of the current one, so that several requests made in one turn come down to the last.
// Scheduling again replaces the pending request; cancelling, or destroying the object, drops it.
// Used from the thread whose loop it schedules on.
class DelayedPerform {
 public:
  DelayedPerform() = default;
  ~DelayedPerform();
  DelayedPerform(const DelayedPerform&) = delete;
  DelayedPerform& operator=(const DelayedPerform&) = delete;

  void schedule(double delaySeconds, std::function<void()> block);
  void cancel();
  // Scheduled and neither run nor cancelled yet.
  bool isPending() const;

 private:
  std::shared_ptr<Timer> timer_;
};

}  // namespace platform
