#pragma once

#include <cstdarg>
#include <string>

namespace krvcore {
namespace utils {
namespace krvutils {

// The engine's one text formatter: printf-style, any length, always in the C locale whatever the
// host application chose. Answers the empty text when the format cannot be applied.
std::string KRVx_StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string KRVx_StringVPrintf(const char* format, va_list arguments)
    __attribute__((format(printf, 1, 0)));

}  // namespace krvutils
}  // namespace utils
}  // namespace krvcore
