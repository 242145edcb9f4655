#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/graphics/geometry.h"

namespace platform {

// A font asked for by family name and size; fontconfig resolves the family to an installed face
// (the bundle's fonts are DejaVu faces).
struct TextFont {
  std::string family = "DejaVu Sans";
  // Size in points.
  double pointSize = 12;
  bool bold = false;
  bool operator==(const TextFont&) const = default;
};

// One line of UTF-8 text drawn and measured with FreeType faces through Cairo.
class TextDrawing {
 public:
  // The size of the line in points: the advance width and the font's line height (ascent plus
  // descent). Empty text has zero width and the line height.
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
};

}  // namespace platform
