/*
 * Measures and draws one line of text with Cairo's toy font API. Measuring builds a throwaway
 * one-pixel surface just to read font and text extents. Drawing wraps the caller's pixel buffer in
 * a Cairo image surface, scales points to pixels and shows the text with its baseline the font's
 * ascent below the origin. Each call selects the font afresh and destroys what it created before
 * returning.
 */
#include "platform/graphics/text_drawing.h"

#include <cairo.h>

#include <cstdint>
#include <string>

namespace platform {
namespace {

// Selects the font on the context; Cairo's toy font interface goes through fontconfig and
// FreeType, which is all a single unshaped line needs.
void SelectFont(cairo_t* cr, const TextFont& font) {
  cairo_select_font_face(cr, font.family.c_str(), CAIRO_FONT_SLANT_NORMAL,
                         font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, font.pointSize);
}

// A one-pixel context with the font selected, for measuring.
class MeasuringContext {
 public:
  explicit MeasuringContext(const TextFont& font)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)),
        cr_(cairo_create(surface_)) {
    SelectFont(cr_, font);
    cairo_font_extents(cr_, &fontExtents_);
  }
  ~MeasuringContext() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  // Copies would destroy the same context and surface twice.
  MeasuringContext(const MeasuringContext&) = delete;
  MeasuringContext& operator=(const MeasuringContext&) = delete;

  cairo_t* cr() const { return cr_; }
  const cairo_font_extents_t& fontExtents() const { return fontExtents_; }
  bool ok() const { return cairo_status(cr_) == CAIRO_STATUS_SUCCESS; }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
  cairo_font_extents_t fontExtents_{};
};

}  // namespace

Size TextDrawing::measure(std::string_view text, const TextFont& font) {
  MeasuringContext context(font);
  double width = 0;
  if (!text.empty()) {
    // Cairo takes a NUL-terminated string, which a string_view need not be.
    const std::string line(text);
    cairo_text_extents_t extents;
    cairo_text_extents(context.cr(), line.c_str(), &extents);
    width = extents.x_advance;
  }
  // A failed context gives a zero size, not unset extents.
  if (!context.ok()) return {};
  return {width, context.fontExtents().ascent + context.fontExtents().descent};
}

double TextDrawing::descender(const TextFont& font) {
  MeasuringContext context(font);
  // Cairo's descent is a positive distance below the baseline; negating it gives the negative
  // descender.
  return context.ok() ? -context.fontExtents().descent : 0;
}

bool TextDrawing::draw(uint8_t* pixels, int width, int height, size_t bytesPerRow,
                       std::string_view text, const TextFont& font, const Color& color,
                       Point origin, double scale) {
  if (pixels == nullptr || width <= 0 || height <= 0 || !(scale > 0)) return false;
  // Rows must hold at least Cairo's stride, be whole pixels and fit the int cast below; width 64
  // needs 256 bytes, so a row of 8 fails.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  if (stride < 0 || bytesPerRow < static_cast<size_t>(stride) || bytesPerRow % 4 != 0 ||
      bytesPerRow > static_cast<size_t>(INT32_MAX)) {
    return false;
  }
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      pixels, CAIRO_FORMAT_ARGB32, width, height, static_cast<int>(bytesPerRow));
  cairo_t* cr = cairo_create(surface);
  // Scaling first makes the font size and the origin point units.
  cairo_scale(cr, scale, scale);
  SelectFont(cr, font);
  cairo_font_extents_t fontExtents;
  cairo_font_extents(cr, &fontExtents);
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
  const std::string line(text);
  // The origin is the top of the line box; Cairo places text by its baseline.
  cairo_move_to(cr, origin.x, origin.y + fontExtents.ascent);
  cairo_show_text(cr, line.c_str());
  // Flushed so the drawing reaches the caller's buffer before the surface goes.
  cairo_surface_flush(surface);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace platform
