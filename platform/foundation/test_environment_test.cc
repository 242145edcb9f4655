/*
 * Checks that the test binary's main marked the process before any test ran.
 */
#include "platform/foundation/test_environment.h"

#include <doctest/doctest.h>

TEST_CASE("test binaries mark themselves as test processes") { CHECK(platform::IsTestProcess()); }
