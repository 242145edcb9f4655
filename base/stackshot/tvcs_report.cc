/*
 * Formats the shared library's error reports and forwards them to the engine's common reporter,
 * and turns a failed condition check into a trap. Both entry points collect their variadic
 * arguments and share ReportV, which checks for tests before any formatting.
 */
#include "base/stackshot/tvcs_report.h"

#include <cstdarg>
#include <string>

#include "base/internal_report.h"
#include "base/string_printf.h"
#include "base/test_probe.h"

namespace {

bool ReportV(bool skipUnderTests, const char* function, const char* file, int64_t line,
             const char* condition, const char* format, va_list arguments) {
  const bool isTesting = KRVx_TVCSIsTesting();
  // Dropped reports are not even formatted.
  if (isTesting && skipUnderTests) return true;
  const std::string message =
      krvcore::utils::krvutils::KRVx_StringVPrintf(format != nullptr ? format : "", arguments);
  return krvcore::base::detail::ReportErrorInternalCommon(isTesting, skipUnderTests, function, file,
                                                          line, condition, message);
}

}  // namespace

bool KRVx_TVCSReportErrorInternal(bool skipUnderTests, const char* function, const char* file,
                                  int64_t line, const char* condition, const char* format, ...) {
  va_list arguments;
  // The list starts after the last named parameter, format, and ends only after ReportV has read
  // it.
  va_start(arguments, format);
  const bool result = ReportV(skipUnderTests, function, file, line, condition, format, arguments);
  va_end(arguments);
  return result;
}

bool KRVx_TVCSVerifyConditionInternal(bool condition, bool skipUnderTests, const char* function,
                                      const char* file, int64_t line, const char* conditionText,
                                      const char* format, ...) {
  if (condition) return true;
  va_list arguments;
  va_start(arguments, format);
  // The report's result is ignored: whatever it logs, the check still traps next.
  ReportV(skipUnderTests, function, file, line, conditionText, format, arguments);
  va_end(arguments);
  KRVx_TVCSCrashInternal();
}

void KRVx_TVCSCrashInternal() { __builtin_trap(); }
