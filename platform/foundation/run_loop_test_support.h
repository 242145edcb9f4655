#pragma once

#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"

namespace platform::testing {

// Lets the main run loop do everything now due, and the work that queues.
inline void Pump() { RunLoop::main()->runUntilIdle(); }

// Moves manual time on and lets the main run loop do everything now due: timers, animation
// completions and the work they queue.
inline void Elapse(ManualTimeScope& time, double seconds) {
  time.advanceSeconds(seconds);
  RunLoop::main()->runUntilIdle();
}

}  // namespace platform::testing
