/*
 * Keeps at most one timer for the pending block: schedule invalidates any earlier timer before
 * adding a new one to the current thread's run loop, and cancel or the destructor invalidates it.
 */
#include "platform/foundation/delayed_perform.h"

#include <utility>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/timer.h"

namespace platform {

DelayedPerform::~DelayedPerform() { cancel(); }

void DelayedPerform::schedule(double delaySeconds, std::function<void()> block) {
  cancel();
  // Negative delays are clamped to 0.
  timer_ = Timer::create(delaySeconds > 0 ? delaySeconds : 0, false,
                         [block = std::move(block)](Timer&) {
                           if (block) block();
                         });
  RunLoop::current()->addTimer(timer_, kRunLoopCommonModes);
}

void DelayedPerform::cancel() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

bool DelayedPerform::isPending() const { return timer_ && timer_->isValid(); }

}  // namespace platform
