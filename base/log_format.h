#pragma once

#include <cstdarg>
#include <memory>
#include <string>

// printf-style formatting into standard strings, and the texts of failed string checks.

void KRVx_StringAppendV(std::string* dst, const char* format, va_list ap)
    __attribute__((format(printf, 2, 0)));
std::string KRVx_StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Clears dst, fills it and returns it.
const std::string& KRVx_SStringPrintf(std::string* dst, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void KRVx_StringAppendF(std::string* dst, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Each answers null when its check passes, otherwise the failure text, e.g.
// "CHECK_STREQ failed: x == y (a vs. b)". Two texts are equal when they are the same pointer
// (two nulls included) or both are non-null with the same bytes; a null is written as "NULL".
std::unique_ptr<std::string> KRVx_CheckstrcmptrueImpl(const char* s1, const char* s2,
                                                      const char* names);
std::unique_ptr<std::string> KRVx_CheckstrcmpfalseImpl(const char* s1, const char* s2,
                                                       const char* names);
std::unique_ptr<std::string> KRVx_CheckstrcasecmptrueImpl(const char* s1, const char* s2,
                                                          const char* names);
std::unique_ptr<std::string> KRVx_CheckstrcasecmpfalseImpl(const char* s1, const char* s2,
                                                           const char* names);
