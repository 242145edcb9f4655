#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/graphics/geometry.h"

typedef struct _cairo cairo_t;

namespace platform {

// A font asked for by name and size: a registered bundle font ("Tessly-Regular", a DejaVu face)
// or a family that fontconfig resolves to an installed face (FontRegistry).
struct TextFont {
  std::string family = "DejaVu Sans";
  // Size in points.
  double pointSize = 12;
  bool bold = false;
  // A slanted face of the family (italic or oblique).
  bool italic = false;
  bool operator==(const TextFont&) const = default;
};

// One line of UTF-8 text shaped with HarfBuzz, measured with the FreeType face's metrics and
// drawn through Cairo. Malformed UTF-8 is measured and drawn as replacement characters.
class TextDrawing {
 public:
  // The size of the line in points: the sum of the shaped advances (kerning included) and the
  // font's line height (ascent plus descent). Empty text has zero width and the line height; a
  // font that cannot be loaded measures zero.
  static Size measure(std::string_view text, const TextFont& font);
  // How far the font reaches below its baseline, in points, as a negative number (0 when the
  // font cannot be loaded): a line's box ends this far below where its baseline sits.
  static double descender(const TextFont& font);

  // Draws the line into ARGB32 premultiplied pixels (native-endian words, the format of colour
  // bitmap contexts). origin is the top-left corner of the line box in points, y running down;
  // scale is pixels per point. False when the pixel layout is not one Cairo can draw into.
  static bool draw(uint8_t* pixels, int width, int height, size_t bytesPerRow,
                   std::string_view text, const TextFont& font, const Color& color, Point origin,
                   double scale = 1.0);

  // Draws the line with the context's current source, operator, transform and clip; origin is
  // the top-left corner of the line box in user space. In a context whose transform flips the
  // y axis (user space running up the bitmap, as a y-up drawing model sets it) the glyphs are
  // still drawn upright and the line box hangs below the origin as seen on the bitmap: the
  // glyph transform is derived from the context's, not copied. The current path is cleared.
  static void drawLine(cairo_t* cr, std::string_view text, const TextFont& font, Point origin);
};

}  // namespace platform
