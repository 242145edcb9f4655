/*
 * Formats internal error reports and writes them to the platform log sink. Both variadic report
 * functions go through ReportV, which asks the test probe whether tests run and drops flagged
 * reports at once. Any other report is formatted, turned into one line by FormatReportLine and
 * logged through ReportErrorInternalCommon. The answer tells the caller whether tests run. KRVCLog
 * logs without the test check, and KRVCrashInternal traps.
 */
#include "base/internal_report.h"

#include <cinttypes>
#include <cstdarg>

#include "base/string_printf.h"
#include "base/test_probe.h"
#include "platform/foundation/log_sink.h"

namespace krvcore {
namespace base {
namespace detail {

using krvcore::utils::krvutils::KRVx_StringPrintf;

std::string FormatReportLine(const char* function, const char* file, int64_t line,
                             const char* condition, const std::string& message) {
  // Non-fatal reports carry no condition; a fixed text stands in its place so the line never
  // prints a null text.
  const char* function_text = function != nullptr ? function : "";
  // Without a file the first form is chosen, whatever function and line hold: ("f", nullptr, 12,
  // "x > 0", "value -3") gives "(x > 0) was false: value -3".
  if (file == nullptr) {
    return KRVx_StringPrintf("(%s) was false: %s",
                             condition != nullptr ? condition : kMissingConditionText,
                             message.c_str());
  }
  if (condition != nullptr) {
    // The line prints as a signed 64-bit number, so -7 appears as "renderer.cc:-7:".
    return KRVx_StringPrintf("%s:%" PRId64 ": (%s) was false: %s { in function %s }", file, line,
                             condition, message.c_str(), function_text);
  }
  // With an empty message two spaces follow the colon, as in "file.cc:3:  { in function Run }".
  return KRVx_StringPrintf("%s:%" PRId64 ": %s { in function %s }", file, line, message.c_str(),
                           function_text);
}

bool ReportErrorInternalCommon(bool is_testing, bool skipUnderTests, const char* function,
                               const char* file, int64_t line, const char* condition,
                               const std::string& message) {
  // The same drop as in ReportV, so callers that pass is_testing directly get the same behaviour.
  if (is_testing && skipUnderTests) return true;
  platform::LogSink::Log(FormatReportLine(function, file, line, condition, message));
  // Outside tests a logged report answers false.
  return is_testing;
}

}  // namespace detail
}  // namespace base
}  // namespace krvcore

namespace {

// Takes a va_list that the caller has started; the caller must end it after this returns, which
// both entry points do.
bool ReportV(bool skipUnderTests, const char* function, const char* file, int64_t line,
             const char* condition, const char* format, va_list arguments) {
  const bool is_testing = KRVx_TVCSIsTesting();
  // Dropped reports are not even formatted.
  if (is_testing && skipUnderTests) return true;
  std::string message = krvcore::utils::krvutils::KRVx_StringVPrintf(format, arguments);
  return krvcore::base::detail::ReportErrorInternalCommon(is_testing, skipUnderTests, function,
                                                          file, line, condition, message);
}

}  // namespace

// Same body as KRVCReportErrorInternal; both forward to ReportV.
bool KRVReportErrorInternal(bool skipUnderTests, const char* function, const char* file,
                            int64_t line, const char* condition, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const bool result = ReportV(skipUnderTests, function, file, line, condition, format, arguments);
  va_end(arguments);
  return result;
}

bool KRVCReportErrorInternal(bool skipUnderTests, const char* function, const char* file,
                             int64_t line, const char* condition, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const bool result = ReportV(skipUnderTests, function, file, line, condition, format, arguments);
  va_end(arguments);
  return result;
}

// Never consults the test probe, so the line is written under tests too.
void KRVCLog(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string message = krvcore::utils::krvutils::KRVx_StringVPrintf(format, arguments);
  // The arguments are ended before logging, since only the formatted text is needed from here on.
  va_end(arguments);
  platform::LogSink::Log(message);
}

// The fatal-check test expects this trap to end the child process with SIGILL.
void KRVCrashInternal() { __builtin_trap(); }

void KRVDebugBreakInDebugger() {}

bool KRVDebugBreakInDebuggerTestable() { return KRVx_TVCSIsTesting(); }
