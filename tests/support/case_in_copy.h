#pragma once

// Runs another program, or one test case of the running test program in a copy of the program:
// for cases that look at how a process ends (its exit handlers, a sanitizer's report at exit),
// which the process running the other cases cannot show, or at a program run from elsewhere.

#include <string>
#include <vector>

namespace krv_testing {

struct ProgramRun {
  // The copy's status as waitpid gives it.
  int status = 0;
  // What the copy wrote to its standard output and error.
  std::string output;
};

// Runs the program at path with the arguments in an environment that is this one's with the
// "NAME=value" entries of variables added (in front, so they win); returns when it has ended.
ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& variables);

// The sanitizer settings the test programs build in (test_main.cc), for a program that builds in
// none (the demo, an application on libkrv.so): "ASAN_OPTIONS=…" and "LSAN_OPTIONS=…" entries,
// this process's own options of those names kept in front, the leak suppressions written to a
// file in folder. Programs built without sanitizers do not read them.
std::vector<std::string> SanitizerVariablesForProgram(const std::string& folder);
// Whether a "NAME=value" entry is one of the variables above.
bool IsSanitizerVariable(const std::string& entry);

// The settings themselves: Fontconfig's process-lifetime caches are no leaks of ours, and the
// sanitizer runtime's record of dynamic thread-local blocks is left out (test_main.cc says why).
inline constexpr char kLeakSuppressions[] = "leak:libfontconfig.so\n";
inline constexpr char kAddressSanitizerOptions[] = "intercept_tls_get_addr=0";

// Runs the case named testCase in a copy of this program, through RunProgram; the case tells
// that it is the copy's part by one of the variables.
ProgramRun RunCaseInCopy(const std::string& testCase, const std::vector<std::string>& variables);

}  // namespace krv_testing
