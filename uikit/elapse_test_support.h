#pragma once

#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"

namespace krv_testing {

// Moves manual time on and lets the main run loop do everything now due: timers, animation
// completions and the work they queue.
inline void Elapse(platform::ManualTimeScope& time, double seconds) {
  time.advanceSeconds(seconds);
  platform::RunLoop::main()->runUntilIdle();
}

}  // namespace krv_testing
