#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/vector2f.h"
#include "platform/text/text_drawing.h"

namespace krvcore {
namespace vector {
namespace text {

// The typographic box of a line: ascent above and descent below the baseline (both
// positive), leading, and the line's width.
struct TypographicBounds {
  float ascent = 0;
  float descent = 0;
  float leading = 0;
  float width = 0;
};

// Where a glyph's origin lies in the text's space, and the baseline's unit direction there.
struct GlyphPosition {
  math::Vector2f position;
  math::Vector2f direction;
};

// One unbroken line of text shaped in one font: per glyph its id, its origin relative to the
// line start (x along the line, y above the baseline, points) and its advance, kern included.
// Characters the font lacks are drawn by fallback faces: `fonts` holds the line's faces, its own
// font first, and `glyph_fonts` the index in it of each glyph's face (both empty: every glyph is
// the line's font's).
struct TextLine {
  std::vector<uint16_t> glyphs;
  std::vector<math::Vector2f> positions;
  std::vector<float> advances;
  TypographicBounds bounds;
  std::vector<platform::TextFont> fonts;
  std::vector<uint8_t> glyph_fonts;

  // The index of each glyph's face in `fonts` (0 for a line of one face).
  uint8_t FontOfGlyph(size_t i) const { return i < glyph_fonts.size() ? glyph_fonts[i] : 0; }
};

// The line of the text with `kern` points added after every glyph, each character drawn by a
// face that has it; nothing for text that is not valid UTF-8 or a font without a face.
std::optional<TextLine> CreateCTLine(std::string_view text, const platform::TextFont& font,
                                     float kern);
// The baseline offset that centres the ascent-to-descent box on the given baseline.
float GetCenterlineBaselineOffset(const TypographicBounds& bounds);

// Places every glyph of the line along the baseline: rotated rigidly onto a single segment
// for two points, glyph by glyph along the polyline otherwise. `positions` is resized to the
// glyph count; a baseline of fewer than two points places every glyph at the origin, so that
// its quads collapse.
void LayoutCTLine(const TextLine& line, const std::vector<math::Vector2f>& baseline, float y_offset,
                  float x_offset, float scale, std::vector<GlyphPosition>* positions);
void LayoutCTLineSingleSegment(const TextLine& line, const std::vector<math::Vector2f>& baseline,
                               float y_offset, float x_offset, float scale,
                               std::vector<GlyphPosition>* positions);
void LayoutCTLineDefault(const TextLine& line, const std::vector<math::Vector2f>& baseline,
                         float y_offset, float x_offset, float scale,
                         std::vector<GlyphPosition>* positions);

}  // namespace text
}  // namespace vector
}  // namespace krvcore
