#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/text/text_drawing.h"

namespace platform {

class FontFace;

// One glyph of a shaped line, in points. `cluster` is the byte offset in the line's UTF-8 text
// of the first character the glyph draws.
struct ShapedGlyph {
  uint32_t glyph = 0;
  uint32_t cluster = 0;
  double xAdvance = 0;
  double yAdvance = 0;
  double xOffset = 0;
  double yOffset = 0;
  // The index in the line's fonts of the face the glyph belongs to (0 when shaped with one face).
  uint32_t font = 0;
};

// A line shaped with HarfBuzz: its glyphs in visual order and the sum of their advances.
struct ShapedLine {
  std::vector<ShapedGlyph> glyphs;
  double width = 0;
  // The faces of a line shaped with fallback, the line's own font first; empty otherwise.
  std::vector<TextFont> fonts;
};

// Shapes one line of UTF-8 text with one face: glyphs, advances and positions with the face's
// kerning (off on request) and ligatures. Direction and script are guessed from the text.
// Malformed UTF-8 is shaped as replacement characters, one for each maximal ill-formed part.
class TextShaper {
 public:
  static ShapedLine shape(std::string_view text, const FontFace& face, bool kerning = true);
  // The same with a face for every character that draws it (FontFallback's runs), each run
  // shaped with its own face in the context of the whole line; glyphs stay in text order from
  // run to run. Nothing when the font has no face.
  static ShapedLine shapeWithFallback(std::string_view text, const TextFont& font,
                                      bool kerning = true);
};

}  // namespace platform
