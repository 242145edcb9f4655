/*
 * Keeps HTTP header fields in insertion order and matches their names ignoring case. It also
 * checks that names are RFC 9110 tokens and that values hold no CR, LF or NUL.
 */
#include "platform/net/url_request.h"

#include <algorithm>

namespace platform {

bool EqualsIgnoringASCIICase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Only A to Z are folded; every other byte, non-ASCII ones included, must match
           // exactly.
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::optional<std::string> HTTPHeaderFields::value(std::string_view name) const {
  for (const auto& field : fields_) {
    if (EqualsIgnoringASCIICase(field.first, name)) return field.second;
  }
  return std::nullopt;
}

void HTTPHeaderFields::setValue(std::string_view name, std::optional<std::string> value) {
  // Only the first matching field is replaced or removed; a replaced field keeps its position and
  // its original name spelling.
  auto it = std::find_if(fields_.begin(), fields_.end(),
                         [&](const Field& field) { return EqualsIgnoringASCIICase(field.first, name); });
  if (!value) {
    if (it != fields_.end()) fields_.erase(it);
    return;
  }
  if (it != fields_.end()) {
    it->second = std::move(*value);
  } else {
    fields_.emplace_back(std::string(name), std::move(*value));
  }
}

void HTTPHeaderFields::addValue(std::string_view name, std::string_view value) {
  auto present = this->value(name);
  // Example: Accept set to "a", then addValue("Accept", "b"), gives "a,b"; with no value present
  // the new one is set alone.
  setValue(name, present ? *present + "," + std::string(value) : std::string(value));
}

bool HTTPHeaderFields::isSafeName(std::string_view name) {
  if (name.empty()) return false;
  // RFC 9110 token characters.
  static constexpr std::string_view kTokenPunctuation = "!#$%&'*+-.^_`|~";
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kTokenPunctuation.find(c) != std::string_view::npos;
  });
}

bool HTTPHeaderFields::isSafeValue(std::string_view value) {
  // The explicit length 3 keeps the NUL in the set; a plain literal would end at it.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace platform
