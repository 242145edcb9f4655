/*
 * Fills placeholders in localised text with string arguments. FormatStringWithArguments copies the
 * format, filling %@ in turn and %n$@ by one-based position, turning %% into %, and copying any
 * other percent sequence as written. Bundle::localizedStringWithArguments applies it to the text
 * localizedStringForKey finds.
 */
#include "platform/foundation/bundle_string_format.h"

#include <cstddef>

#include "platform/foundation/bundle.h"

namespace platform {

std::string FormatStringWithArguments(std::string_view format,
                                      const std::vector<std::string>& arguments) {
  std::string result;
  result.reserve(format.size());
  size_t nextArgument = 0;
  size_t at = 0;
  while (at < format.size()) {
    const size_t percent = format.find('%', at);
    if (percent == std::string_view::npos) {
      result.append(format.substr(at));
      break;
    }
    result.append(format.substr(at, percent - at));
    at = percent + 1;
    if (at < format.size() && format[at] == '%') {
      result += '%';
      ++at;
      continue;
    }
    if (at < format.size() && format[at] == '@') {
      ++at;
      // When the arguments run out the placeholder stays: "%@ and %@" with one argument "a" gives
      // "a and %@".
      if (nextArgument < arguments.size()) {
        result += arguments[nextArgument++];
      } else {
        result.append("%@");
      }
      continue;
    }
    // "%n$@": the digits are bounded so that a huge position cannot overflow.
    size_t digitsEnd = at;
    size_t position = 0;
    while (digitsEnd < format.size() && format[digitsEnd] >= '0' && format[digitsEnd] <= '9' &&
           digitsEnd - at < 9) {
      position = position * 10 + static_cast<size_t>(format[digitsEnd] - '0');
      ++digitsEnd;
    }
    // Positional placeholders do not advance nextArgument, so "%2$@ %@" with x, y gives "y x".
    const bool positional = digitsEnd > at && digitsEnd + 1 < format.size() &&
                            format[digitsEnd] == '$' && format[digitsEnd + 1] == '@';
    // A zero or out-of-range position falls through, as "%3$@" does with two arguments.
    if (positional && position >= 1 && position <= arguments.size()) {
      result += arguments[position - 1];
      at = digitsEnd + 2;
      continue;
    }
    // Anything else stays as written, the percent sign included.
    result += '%';
  }
  return result;
}

std::string Bundle::localizedStringWithArguments(std::string_view key,
                                                 const std::vector<std::string>& arguments,
                                                 std::string_view table) const {
  return FormatStringWithArguments(localizedStringForKey(key, {}, table), arguments);
}

}  // namespace platform
