/*
 * Tests the report functions, with log output read through ScopedLogCapture. The cases cover the
 * three line forms of FormatReportLine, the dropping of flagged reports under tests, the non-test
 * path called through ReportErrorInternalCommon, fatal checks run in a child process, and a table
 * of text-to-truth cases.
 */
#include "base/internal_report.h"

#include <doctest/doctest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "base/child_process_test_support.h"
#include "base/test_probe.h"
#include "platform/foundation/log_sink.h"

namespace krvcore {
namespace base {
namespace {

using base_test::RunInChildWithStatus;

TEST_CASE("Report lines take one of three forms") {
  CHECK(detail::FormatReportLine("f", nullptr, 12, "x > 0", "value -3") ==
        "(x > 0) was false: value -3");
  // A null condition without a file puts kMissingConditionText inside the parentheses.
  CHECK(detail::FormatReportLine(nullptr, nullptr, 0, nullptr, "Mutex fncall error: 22") ==
        std::string("(") + detail::kMissingConditionText + ") was false: Mutex fncall error: 22");
  CHECK(detail::FormatReportLine("Draw", "renderer.cc", -7, "ok", "bad") ==
        "renderer.cc:-7: (ok) was false: bad { in function Draw }");
  CHECK(detail::FormatReportLine("Draw", "renderer.cc", 42, nullptr, "bad") ==
        "renderer.cc:42: bad { in function Draw }");
}

TEST_CASE("Reports under tests drop flagged ones and keep the rest") {
  platform::ScopedLogCapture capture;
  // The drops below depend on the probe answering true; otherwise flagged reports would be logged.
  REQUIRE(KRVx_TVCSIsTesting());

  // Dropped reports still answer true, because they return before logging and tests run.
  CHECK(KRVCReportErrorInternal(true, nullptr, nullptr, 0, nullptr, "dropped %d", 1));
  CHECK(KRV_REPORT_ERROR_INTERNAL("dropped too"));
  CHECK(capture.lines().empty());

  CHECK(KRVReportErrorInternal(false, nullptr, nullptr, 0, "a == b", "kept %s", "text"));
  // A null format counts as an empty message, which leaves the double space before the brace.
  CHECK(KRVCReportErrorInternal(false, "Run", "file.cc", 3, nullptr, nullptr));
  CHECK(capture.lines() == std::vector<std::string>{"(a == b) was false: kept text",
                                                    "file.cc:3:  { in function Run }"});

  // KRVCLog is never dropped, so its line is captured after the kept reports.
  KRVCLog("Needed %zu bytes, only %zu left", size_t{8}, size_t{2});
  CHECK(capture.lines().back() == "Needed 8 bytes, only 2 left");
}

TEST_CASE("Reports outside tests write every line and answer false") {
  platform::ScopedLogCapture capture;
  // With is_testing false, even a report with skipUnderTests set is logged, and each call answers
  // false.
  CHECK_FALSE(detail::ReportErrorInternalCommon(false, true, nullptr, nullptr, 0, nullptr, "a"));
  CHECK_FALSE(detail::ReportErrorInternalCommon(false, false, nullptr, nullptr, 0, "c", "b"));
  CHECK(capture.lines().size() == 2);
}

TEST_CASE("A failed fatal check writes its line and ends the process") {
  SUBCASE("failing check") {
    auto [output, status] = RunInChildWithStatus([] {
      const char* name = "title";
      const void* attributes = nullptr;
      KRV_FATAL_CHECK(attributes != NULL, "property named %s not found.", name);
      // Execution would have to continue past the failed check for this write to reach the child's
      // output, and the expected output leaves it out.
      static_cast<void>(write(STDERR_FILENO, "after\n", 6));
    });
    CHECK(output == "(attributes != NULL) was false: property named title not found.\n");
    // WTERMSIG is only meaningful once WIFSIGNALED holds, hence REQUIRE.
    REQUIRE(WIFSIGNALED(status));
    CHECK(WTERMSIG(status) == SIGILL);
  }
  SUBCASE("passing check") {
    auto [output, status] = RunInChildWithStatus([] {
      const int requestID = 5;
      KRV_FATAL_CHECK(requestID != 0, "Request ID must be non-zero");
    });
    CHECK(output.empty());
    // A passing check writes nothing, and the child exits normally.
    CHECK(WIFEXITED(status));
  }
}

TEST_CASE("Text truth follows the platform's rules") {
  struct Case {
    const char* text;
    bool value;
  };
  const Case cases[] = {{nullptr, false}, {"", false},   {"YES", true}, {" true", true},
                        {"0", false},     {"007", true}, {"-1", true},  {"no", false},
                        {"false", false}, {"+y", true},  {"00", false}};
  // Each case pairs a text with the truth expected from TextBoolValue; CAPTURE names the text of a
  // failing case.
  for (const auto& c : cases) {
    CAPTURE(c.text);
    CHECK(detail::TextBoolValue(c.text) == c.value);
  }
}

}  // namespace
}  // namespace base
}  // namespace krvcore
