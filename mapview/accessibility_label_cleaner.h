#pragma once

#include <string>
#include <string_view>

// A label read out as one line: every newline becomes a single space.
std::string KRVx_CleanStringForAccessibilityLabel(std::string_view text);
