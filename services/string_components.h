#pragma once

#include <string>
#include <vector>

// The parts of text between separators, empty parts kept: "a,,b" gives "a", "", "b" and ""
// gives one empty part, as the interface layer's componentsSeparatedByString: splits.
inline std::vector<std::string> ComponentsSeparatedByCharacter(const std::string& text,
                                                               char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}
