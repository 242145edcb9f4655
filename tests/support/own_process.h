#pragma once

#include <doctest/doctest.h>

namespace krv::testing {

// The suite of cases that look at what happens once a process: a first use that installs
// something, a value read once and kept. CTest runs each of them in a process of its own; the
// shards of a program's other cases leave them out (cmake/KrvWriteTestShards.cmake names the same
// suite). Mark such a case `TEST_CASE("…" * krv::testing::OwnProcess())`.
inline constexpr const char* kOwnProcessSuite = "own_process";

inline doctest::test_suite OwnProcess() { return doctest::test_suite(kOwnProcessSuite); }

}  // namespace krv::testing
