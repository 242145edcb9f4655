#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace platform {

// Where UTF-8 text may be broken, by ICU's rules (Unicode line breaking and grapheme clusters).
// Offsets are byte offsets into the text; the text must be well-formed UTF-8 (sanitise first).
class LineBreaker {
 public:
  // Offsets before which a new line may start, ascending: after spaces, after hyphens, between
  // ideographs and so on. The start of the text is not one; its end is, for non-empty text.
  static std::vector<size_t> lineBreaks(std::string_view text);
  // The boundaries of the characters a reader sees (a letter with its combining marks, a flag,
  // CR LF), ascending, both ends of the text included; {0} for empty text.
  static std::vector<size_t> characterBoundaries(std::string_view text);
};

}  // namespace platform
