#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/text/text_drawing.h"

namespace platform {

// A stretch of a line's UTF-8 text drawn by one face: bytes [begin, end).
struct FontRun {
  size_t begin = 0;
  size_t end = 0;
  TextFont font;
};

// Chooses, character by character, the face that draws a line of text: the font's own face
// where it has the character, else the first face of fontconfig's sorted fallback list for the
// font (its family, weight and slant) whose character set has it, else the font's own face (its
// missing-glyph box: no face has the character). Marks, joiners and variation selectors stay in
// the run of the character they follow, so a cluster is never split between faces. A fallback
// run's font has the font's size and style and, as its family, a name under which the fallback
// face is registered for this process.
//
// Safe from any thread; the sorted lists are kept per family, weight and slant.
class FontFallback {
 public:
  // The runs in text order, adjacent runs of one face merged; none for empty text. Text that
  // is not valid UTF-8 is one run of the font.
  static std::vector<FontRun> runs(std::string_view text, const TextFont& font);
};

}  // namespace platform
