/*
 * Turns a UTF-8 string into a shaped line of glyphs and lays that line out along a baseline
 * polyline. CreateCTLine shapes with font fallback, records each glyph's id, origin, kern-extended
 * advance and face, and sums the advances into the line width. The layout functions read those
 * positions and advances and write one origin and unit direction per glyph. LayoutCTLine picks the
 * rigid single-segment placement for a two-point baseline and the per-glyph walk along segments
 * otherwise; both leave zeroed positions when the baseline has fewer than two points.
 */
#include "labels/text_line.h"

#include <algorithm>
#include <cmath>

#include "model/point_2d.h"
#include "platform/foundation/text.h"
#include "platform/text/font_face.h"
#include "platform/text/text_shaper.h"

namespace krvcore {
namespace vector {
namespace text {

using math::Vector2f;

std::optional<TextLine> CreateCTLine(std::string_view text, const platform::TextFont& font,
                                     float kern) {
  if (!platform::IsValidUTF8(text)) return std::nullopt;
  const std::optional<platform::FontFace> face = platform::FontFace::forFont(font);
  // The face is kept for the ascent and descent written into the bounds at the end.
  if (!face) return std::nullopt;
  const platform::ShapedLine shaped = platform::TextShaper::shapeWithFallback(text, font);
  TextLine line;
  // A line of one face keeps no per-glyph faces. Past 256 faces (never seen) a glyph becomes the
  // line's own missing-glyph box.
  if (shaped.fonts.size() > 1) {
    line.fonts = shaped.fonts;
    line.fonts.resize(std::min<size_t>(line.fonts.size(), 256));
  }
  double pen = 0;
  for (const platform::ShapedGlyph& glyph : shaped.glyphs) {
    // With no fallback faces `fonts` is empty, so only face 0 counts as kept; a face index past
    // the kept faces makes the glyph glyph 0 on face 0.
    const bool kept = glyph.font < std::max<size_t>(line.fonts.size(), 1);
    line.glyphs.push_back(kept ? static_cast<uint16_t>(glyph.glyph) : 0);
    // glyph_fonts is filled only for lines of several faces, so FontOfGlyph answers 0 for every
    // glyph of a one-face line.
    if (!line.fonts.empty()) line.glyph_fonts.push_back(kept ? static_cast<uint8_t>(glyph.font) : 0);
    line.positions.push_back(
        {static_cast<float>(pen + glyph.xOffset), static_cast<float>(glyph.yOffset)});
    // The kern is added to every advance, the last glyph's included, so the width is the sum of
    // the advances plus the kern times the glyph count.
    const double advance = glyph.xAdvance + kern;
    line.advances.push_back(static_cast<float>(advance));
    pen += advance;
  }
  // Leading stays 0 and the width is the final pen position.
  line.bounds = {static_cast<float>(face->ascent()), static_cast<float>(face->descent()), 0,
                 static_cast<float>(pen)};
  return line;
}

float GetCenterlineBaselineOffset(const TypographicBounds& bounds) {
  // This equals (descent - ascent) / 2: ascent 10 and descent 4 give -3.
  return -((bounds.ascent + bounds.descent) * 0.5f - bounds.descent);
}

namespace {

Vector2f Normalized(Vector2f v) {
  const float length = v.Length();
  // A zero-length segment gives a zero direction, so its glyphs all land on the segment's start.
  return length > 0 ? v * (1 / length) : Vector2f{};
}

}  // namespace

void LayoutCTLine(const TextLine& line, const std::vector<Vector2f>& baseline, float y_offset,
                  float x_offset, float scale, std::vector<GlyphPosition>* positions) {
  if (baseline.size() == 2) {
    LayoutCTLineSingleSegment(line, baseline, y_offset, x_offset, scale, positions);
  } else {
    LayoutCTLineDefault(line, baseline, y_offset, x_offset, scale, positions);
  }
}

void LayoutCTLineSingleSegment(const TextLine& line, const std::vector<Vector2f>& baseline,
                               float y_offset, float x_offset, float scale,
                               std::vector<GlyphPosition>* positions) {
  positions->assign(line.glyphs.size(), GlyphPosition());
  if (baseline.size() < 2) return;
  const Vector2f origin = baseline[0];
  const Vector2f d = Normalized(baseline[1] - baseline[0]);
  for (size_t i = 0; i < line.glyphs.size(); ++i) {
    // The offset origin (x, y) is turned by the direction, scaled and moved to the first point: on
    // (0,0)-(0,10) with x 2, y 2 and scale 2 it lands at (-4, 4).
    const float x = line.positions[i].x + x_offset;
    const float y = line.positions[i].y + y_offset;
    (*positions)[i] = {origin + scale * Vector2f{x * d.x - y * d.y, x * d.y + y * d.x}, d};
  }
}

void LayoutCTLineDefault(const TextLine& line, const std::vector<Vector2f>& baseline,
                         float y_offset, float x_offset, float scale,
                         std::vector<GlyphPosition>* positions) {
  positions->assign(line.glyphs.size(), GlyphPosition());
  if (baseline.size() < 2) return;
  // Segments are measured between the points cut to whole units.
  std::vector<float> lengths;
  for (size_t k = 0; k + 1 < baseline.size(); ++k) {
    const model::Point2D a{static_cast<int32_t>(baseline[k].x),
                           static_cast<int32_t>(baseline[k].y)};
    const model::Point2D b{static_cast<int32_t>(baseline[k + 1].x),
                           static_cast<int32_t>(baseline[k + 1].y)};
    lengths.push_back(a.distanceToPoint(b));
  }
  const size_t last = lengths.size() - 1;
  // SIZE_MAX matches no segment, so the first glyph always loads a start and direction.
  size_t current = SIZE_MAX;
  Vector2f start, d, m;
  for (size_t i = 0; i < line.glyphs.size(); ++i) {
    const float w = line.advances[i];
    const float x = line.positions[i].x + x_offset;
    const float y = line.positions[i].y + y_offset;
    // A glyph is assigned to a segment by its centre, measured along the line in scaled units.
    const float c = (x + w / 2) * scale;
    size_t k = 0;
    float r = c;
    // A negative centre stays on the first segment with a negative remainder, and a centre past
    // the end stays on the last; a centre exactly at a segment's end moves to the next. Lengths 10
    // and 10 with centre 11 give k 1 and r 1.
    if (c >= 0) {
      while (k < last && !(r < lengths[k])) r -= lengths[k++];
    }
    if (k != current) {
      current = k;
      start = baseline[k];
      d = Normalized(baseline[k + 1] - baseline[k]);
      m = {-d.y, d.x};
    }
    // The origin lies half the scaled advance before the centre, so it may fall before the
    // segment's start: r 1 and advance 4 give e -1.
    const float e = r - (w / 2) * scale;
    const float v = y * scale;
    (*positions)[i] = {start + e * d + v * m, d};
  }
}

}  // namespace text
}  // namespace vector
}  // namespace krvcore
