#include "mapview/accessibility_label_cleaner.h"

#include <algorithm>

// Copies the text and turns each newline into one space; nothing else changes.
std::string KRVx_CleanStringForAccessibilityLabel(std::string_view text) {
  std::string cleaned(text);
  std::replace(cleaned.begin(), cleaned.end(), '\n', ' ');
  return cleaned;
}
