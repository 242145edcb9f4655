#pragma once

// Where a test program finds the checkout, its build tree and the tools it runs. The places are
// read at run time from the file the build writes at the top of its tree (krv_test_paths.txt),
// found by walking up from the test program's own folder, so that no absolute path is compiled
// into a test: the objects of two checkouts are then identical, and a second checkout compiles
// from the first one's cache.

#include <string>

namespace krv_testing {

// The checkout's root folder (the one holding resources/, tools/ and every subsystem).
const std::string& RepoRoot();

// The build tree's root folder, which holds the assembled resource bundles.
const std::string& BuildRoot();

// The node program the protocol checks run, as the build found it.
const std::string& NodeExecutable();

}  // namespace krv_testing
