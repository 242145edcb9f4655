#pragma once

#include "platform/foundation/run_loop.h"

namespace services_test {

// Serves what the main loop holds until it has nothing left to do.
inline void Pump() { platform::RunLoop::main()->runUntilIdle(); }

}  // namespace services_test
