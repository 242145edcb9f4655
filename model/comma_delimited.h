#pragma once

#include <string>
#include <vector>

namespace krvcore::model::detail {

// "[a, b, c]": the debug-list form every geometry StringValue uses for its items.
inline std::string CommaDelimited(const std::vector<std::string>& items) {
  std::string text = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ", ";
    text += items[i];
  }
  text += "]";
  return text;
}

}  // namespace krvcore::model::detail
