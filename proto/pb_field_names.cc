/*
 * Applies the shared naming rules with byte-wise ASCII tests and a shift of 32 between cases.
 * Non-letters and non-ASCII bytes pass through unchanged.
 */
#include "proto/pb_field_names.h"

namespace {

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// ASCII only: the case rules must not follow the process locale.
bool IsAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

std::string PBCapitalizedName(const std::string& name) {
  std::string result = name;
  if (!result.empty() && IsAsciiLower(result[0])) result[0] = static_cast<char>(result[0] - 32);
  return result;
}

std::string PBDerivedTextFormatName(const std::string& accessorName, bool repeated, bool group) {
  std::string name = accessorName;
  // Only repeated fields lose the suffix. Repeated "eventArray" becomes "event", while
  // non-repeated "eventArray" becomes "event_array".
  if (repeated && EndsWith(name, "Array")) name.resize(name.size() - 5);
  if (EndsWith(name, "_p")) name.resize(name.size() - 2);
  if (group) return PBCapitalizedName(name);
  std::string result;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    // The first character is never prefixed or lowered, so "Value" stays "Value" and "myURL"
    // becomes "my_u_r_l".
    if (i > 0 && IsAsciiUpper(c)) {
      result += '_';
      result += static_cast<char>(c + 32);
    } else {
      result += c;
    }
  }
  return result;
}
