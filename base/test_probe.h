#pragma once

// Whether the process runs under tests. The answer comes from the test binaries themselves (their
// test main marks the process before any test runs); nothing a launcher puts into the
// environment can switch a production process into test mode, where reports are dropped.

// Whether the test environment variable asks for the test bed. Only honoured inside a test
// process; a production process always answers false.
bool KRVx_TVCSIsTestbedEnvironment();

// Whether this process is a unit-test binary.
bool KRVx_TVCSIsUnitTesting();

// The one answer the rest of the system asks: the test bed first, then the unit-test probe.
bool KRVx_TVCSIsTesting();

namespace krvcore {
namespace base {
namespace detail {
// NSString-style truth of a text: after leading white space and an optional sign, a text that
// starts with 'Y', 'y', 'T', 't' or a digit 1-9 (after any zeros) is true.
bool TextBoolValue(const char* text);
}  // namespace detail
}  // namespace base
}  // namespace krvcore
