/*
 * Extracts the qualifying class name from a pretty-function text. It cuts at the last "(", starts
 * after the last space before it, and ends at the last "::" before it.
 */
#include "base/class_name.h"

#include <string_view>

namespace krvcore {
namespace base {
namespace detail {

std::string FullClassName(const char* pretty_function) {
  // A null text is read as empty, which has no "(" and so gives the unknown-format marker.
  const std::string_view text = pretty_function != nullptr ? pretty_function : "";
  const size_t paren = text.rfind('(');
  if (paren == std::string_view::npos) return "<UnknownClassMemberFormat>";
  const std::string_view cut = text.substr(0, paren);
  const size_t space = cut.rfind(' ');
  const size_t start = space == std::string_view::npos ? 0 : space + 1;
  const size_t end = cut.rfind("::");
  if (end == std::string_view::npos) return std::string();
  // For "a::b c()" the cut is "a::b c". The name starts at 5 but the last "::" is at 1, so "c"
  // after the space is taken whole.
  if (end < start) return std::string(cut.substr(start));
  return std::string(cut.substr(start, end - start));
}

std::string ShortClassName(const char* pretty_function) {
  const std::string full = FullClassName(pretty_function);
  const size_t last = full.rfind("::");
  return last == std::string::npos ? full : full.substr(last + 2);
}

}  // namespace detail
}  // namespace base
}  // namespace krvcore
