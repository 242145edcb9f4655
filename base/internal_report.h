#pragma once

#include <cstdint>
#include <string>

// Internal inconsistencies and failed platform calls go to the log through these reports. They
// are never shown to the user nor turned into error values, and execution continues, except at
// the fatal checks, which end the process right after their line is written.
//
// skipUnderTests: true for every non-fatal report; such reports are dropped while tests run.
// function, file, line: the system's own calls pass none (nullptr, nullptr, 0).
// condition: the text of the condition found false; only fatal checks pass one.
// format: printf-style; a null format counts as the empty text.
//
// Each returns whether the process runs under tests.

// The interface layer's form.
bool KRVReportErrorInternal(bool skipUnderTests, const char* function, const char* file,
                            int64_t line, const char* condition, const char* format, ...)
    __attribute__((format(printf, 6, 7)));

// The engine's form.
bool KRVCReportErrorInternal(bool skipUnderTests, const char* function, const char* file,
                             int64_t line, const char* condition, const char* format, ...)
    __attribute__((format(printf, 6, 7)));

// A plain diagnostic line; never dropped under tests.
void KRVCLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ends the process at once with an illegal-instruction trap. Called only right after a fatal
// report.
[[noreturn]] void KRVCrashInternal();

// A breakpoint hook for debugging sessions; does nothing.
void KRVDebugBreakInDebugger();
// Answers whether tests run.
bool KRVDebugBreakInDebuggerTestable();

// A non-fatal report without location or condition, the form every ordinary report takes.
#define KRV_REPORT_ERROR_INTERNAL(...) \
  KRVCReportErrorInternal(true, nullptr, nullptr, 0, nullptr, __VA_ARGS__)

// A fatal check: when the condition is false, writes "(<condition text>) was false: <message>"
// (also under tests) and ends the process. No code after a failed check runs.
#define KRV_FATAL_CHECK_TEXT(condition, condition_text, ...)                            \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      KRVCReportErrorInternal(false, nullptr, nullptr, 0, condition_text, __VA_ARGS__); \
      KRVCrashInternal();                                                               \
    }                                                                                   \
  } while (0)
#define KRV_FATAL_CHECK(condition, ...) KRV_FATAL_CHECK_TEXT(condition, #condition, __VA_ARGS__)

namespace krvcore {
namespace base {
namespace detail {

// What stands inside the parentheses of the first form when a report names no condition.
inline constexpr const char kMissingConditionText[] = "internal error";

// The line of one report, in the first form without a file, the second with a file and a
// condition, the third with a file and no condition.
std::string FormatReportLine(const char* function, const char* file, int64_t line,
                             const char* condition, const std::string& message);

// The common step of both report functions with the probe's answer passed in, so the
// production path can be exercised inside a test process.
bool ReportErrorInternalCommon(bool is_testing, bool skipUnderTests, const char* function,
                               const char* file, int64_t line, const char* condition,
                               const std::string& message);

}  // namespace detail
}  // namespace base
}  // namespace krvcore
