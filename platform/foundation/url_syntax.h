#pragma once

// Character classes and reference handling of RFC 3986, shared by URL parsing, resolution and
// escaping. Internal to platform/foundation.

#include <optional>
#include <string>
#include <string_view>

namespace platform::url_syntax {

inline bool IsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool IsUnreserved(unsigned char c) {
  return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
inline bool IsSubDelim(unsigned char c) {
  return c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' ||
         c == '+' || c == ',' || c == ';' || c == '=';
}
// A path character other than a percent escape.
inline bool IsPChar(unsigned char c) {
  return IsUnreserved(c) || IsSubDelim(c) || c == ':' || c == '@';
}
inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The five components of a URI reference, split as RFC 3986 appendix B does. Absent and empty
// components differ ("http://h?" has an empty query, "http://h" none).
struct Reference {
  std::optional<std::string> scheme;
  std::optional<std::string> authority;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

Reference Split(std::string_view text);
// Recomposes a reference (section 5.3).
std::string Recompose(const Reference& reference);
// Target of a reference resolved against an absolute base (section 5.2.2, strict parser).
Reference Resolve(const Reference& base, const Reference& reference);
// Section 5.2.4.
std::string RemoveDotSegments(std::string_view path);

// Whether text consists of characters allowed in the component plus well-formed escapes.
bool IsValidComponent(std::string_view text, bool (*allowed)(unsigned char));
bool IsValidScheme(std::string_view scheme);

}  // namespace platform::url_syntax
