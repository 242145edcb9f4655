#include "platform/text/text_drawing.h"

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "platform/text/font_face.h"
#include "platform/text/text_shaper.h"

namespace platform {

Size TextDrawing::measure(std::string_view text, const TextFont& font) {
  const std::optional<FontFace> face = FontFace::forFont(font);
  if (!face) return {};
  const double width = text.empty() ? 0 : TextShaper::shape(text, *face).width;
  return {width, face->lineHeight()};
}

double TextDrawing::descender(const TextFont& font) {
  const std::optional<FontFace> face = FontFace::forFont(font);
  return face ? -face->descent() : 0;
}

void TextDrawing::drawLine(cairo_t* cr, std::string_view text, const TextFont& font, Point origin) {
  cairo_new_path(cr);
  if (text.empty()) return;
  const std::optional<FontFace> face = FontFace::forFont(font);
  if (!face) return;
  const ShapedLine line = TextShaper::shape(text, *face);
  cairo_save(cr);
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  if (matrix.xx * matrix.yy - matrix.xy * matrix.yx < 0) {
    // User space runs up the bitmap. Drawing in it would set the glyphs upside down and the line
    // above its origin, so the line is drawn in the same space with y turned back down.
    cairo_scale(cr, 1, -1);
    origin.y = -origin.y;
  }
  cairo_set_font_face(cr, face->cairoFace());
  cairo_set_font_size(cr, face->pointSize());
  cairo_font_options_t* options = cairo_font_options_create();
  // The glyphs go where the shaping put them; rounded metrics would only disagree with it.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  std::vector<cairo_glyph_t> glyphs;
  glyphs.reserve(line.glyphs.size());
  double x = origin.x;
  // The origin is the top of the line box; glyphs sit on the baseline, the ascent below it.
  double baseline = origin.y + face->ascent();
  for (const ShapedGlyph& shaped : line.glyphs) {
    glyphs.push_back({shaped.glyph, x + shaped.xOffset, baseline - shaped.yOffset});
    x += shaped.xAdvance;
    baseline -= shaped.yAdvance;
  }
  cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  cairo_restore(cr);
  cairo_new_path(cr);
}

bool TextDrawing::draw(uint8_t* pixels, int width, int height, size_t bytesPerRow,
                       std::string_view text, const TextFont& font, const Color& color,
                       Point origin, double scale) {
  if (pixels == nullptr || width <= 0 || height <= 0 || !(scale > 0)) return false;
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  if (stride < 0 || bytesPerRow < static_cast<size_t>(stride) || bytesPerRow % 4 != 0 ||
      bytesPerRow > static_cast<size_t>(INT32_MAX)) {
    return false;
  }
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      pixels, CAIRO_FORMAT_ARGB32, width, height, static_cast<int>(bytesPerRow));
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
  drawLine(cr, text, font, origin);
  cairo_surface_flush(surface);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace platform
