#pragma once

#include <cstdint>

// The error report and fatal check that the shared interface-layer library writes to the log.
// They take the same three line forms as the engine's internal reports.

// Logs one line (unless tests run and skipUnderTests is set, when nothing is formatted or
// logged) and answers whether tests run. function, file and condition may be null; a null format
// counts as the empty text.
bool KRVx_TVCSReportErrorInternal(bool skipUnderTests, const char* function, const char* file,
                                  int64_t line, const char* condition, const char* format, ...)
    __attribute__((format(printf, 6, 7)));

// True conditions return true and do nothing else. A false one is reported as above and then
// stops the process, also under tests; it never returns.
bool KRVx_TVCSVerifyConditionInternal(bool condition, bool skipUnderTests, const char* function,
                                      const char* file, int64_t line, const char* conditionText,
                                      const char* format, ...)
    __attribute__((format(printf, 7, 8)));

// Stops the process at once with an illegal-instruction trap.
[[noreturn]] void KRVx_TVCSCrashInternal();
