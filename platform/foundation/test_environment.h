#pragma once

namespace platform {

// Whether this process is a test binary. Only the test main sets it, before any test runs;
// nothing read from the environment or from files can turn it on, so a production process
// never takes test-only paths.
bool IsTestProcess();

// Called by the test main. Not for library code.
void MarkAsTestProcess();

}  // namespace platform
