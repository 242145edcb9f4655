/*
 * Checks the shared library's reports under tests: which lines are dropped, and the exact log
 * lines for an absent function, file, condition or format. It also checks that a failed check
 * traps in a child process whether or not it logged.
 */
#include "base/stackshot/tvcs_report.h"

#include <doctest/doctest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "base/child_process_test_support.h"
#include "base/test_probe.h"
#include "platform/foundation/log_sink.h"

namespace {

using base_test::RunInChildWithStatus;

TEST_CASE("Shared library reports drop flagged lines under tests and keep the others") {
  platform::ScopedLogCapture capture;
  REQUIRE(KRVx_TVCSIsTesting());
  // With skipUnderTests set under tests, the call returns true and logs nothing.
  CHECK(KRVx_TVCSReportErrorInternal(true, "Run", "a.cc", 4, "x", "dropped %d", 1));
  CHECK(capture.lines().empty());

  CHECK(KRVx_TVCSReportErrorInternal(false, "Run", "a.cc", 4, "x > 0", "x is %d", -2));
  CHECK(KRVx_TVCSReportErrorInternal(false, "Run", "a.cc", 5, nullptr, "no condition"));
  CHECK(KRVx_TVCSReportErrorInternal(false, "Run", nullptr, 6, "y", "%s", "no file"));
  CHECK(KRVx_TVCSReportErrorInternal(false, nullptr, "b.cc", 7, nullptr, nullptr));
  // A null file drops both the location and the function suffix, and a null condition drops the
  // "was false" part. A null function or format leaves an empty slot.
  CHECK(capture.lines() == std::vector<std::string>{
                               "a.cc:4: (x > 0) was false: x is -2 { in function Run }",
                               "a.cc:5: no condition { in function Run }",
                               "(y) was false: no file",
                               "b.cc:7:  { in function  }",
                           });
  // A true check returns before reporting, so the count stays at four.
  CHECK(KRVx_TVCSVerifyConditionInternal(true, false, "Run", "a.cc", 8, "ok", "never logged"));
  CHECK(capture.lines().size() == 4);
}

TEST_CASE("A failed shared library check stops the process even when its report is dropped") {
  SUBCASE("reported") {
    // The trap would end the test runner, so the check runs in a child whose output and exit
    // status are returned.
    auto [output, status] = RunInChildWithStatus([] {
      KRVx_TVCSVerifyConditionInternal(false, false, "Load", "c.cc", 9, "size > 0", "size %d", 0);
    });
    CHECK(output == "c.cc:9: (size > 0) was false: size 0 { in function Load }\n");
    REQUIRE(WIFSIGNALED(status));
    CHECK(WTERMSIG(status) == SIGILL);
  }
  SUBCASE("dropped under tests") {
    auto [output, status] = RunInChildWithStatus(
        [] { KRVx_TVCSVerifyConditionInternal(false, true, "Load", "c.cc", 9, "ok", "quiet"); });
    CHECK(output.empty());
    REQUIRE(WIFSIGNALED(status));
    CHECK(WTERMSIG(status) == SIGILL);
  }
}

}  // namespace
