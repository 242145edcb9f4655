#pragma once

#include "platform/foundation/run_loop_test_support.h"

namespace krv_testing {

// Moves manual time on and lets the main run loop do everything now due: timers, animation
// completions and the work they queue.
using platform::testing::Elapse;

}  // namespace krv_testing
