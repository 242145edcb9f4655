/*
 * Formats printf-style text into a std::string; the variadic form packs its arguments into a
 * va_list and passes them on, and the va_list form hands them to the platform formatter.
 */
#include "base/string_printf.h"

#include "platform/foundation/text.h"

namespace krvcore {
namespace utils {
namespace krvutils {

std::string KRVx_StringVPrintf(const char* format, va_list arguments) {
  // A null format gives the empty text and never reaches the formatter.
  if (format == nullptr) return std::string();
  return platform::StringVPrintf(format, arguments);
}

std::string KRVx_StringPrintf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // The list is used once, then ended before the result is returned.
  std::string result = KRVx_StringVPrintf(format, arguments);
  va_end(arguments);
  return result;
}

}  // namespace krvutils
}  // namespace utils
}  // namespace krvcore
