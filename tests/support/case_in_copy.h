#pragma once

// Runs one test case of the running test program in a copy of the program: for cases that look
// at how a process ends (its exit handlers, a sanitizer's report at exit), which the process
// running the other cases cannot show.

#include <string>
#include <vector>

namespace krv_testing {

struct ProgramRun {
  // The copy's status as waitpid gives it.
  int status = 0;
  // What the copy wrote to its standard output and error.
  std::string output;
};

// Runs the case named testCase in a copy of this program whose environment is this one's with
// the "NAME=value" entries of variables added (in front, so they win); returns when the copy has
// ended. The case tells that it is the copy's part by one of those variables.
ProgramRun RunCaseInCopy(const std::string& testCase, const std::vector<std::string>& variables);

}  // namespace krv_testing
