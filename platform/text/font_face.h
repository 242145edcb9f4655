#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/text/font_registry.h"
#include "platform/text/text_drawing.h"

typedef struct hb_font_t hb_font_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace platform {

// A FreeType face at a size: the face of a font name (a registered bundle font or a family
// fontconfig matches) with its metrics in points. Faces are loaded once per file and shared for
// the rest of the process; a FontFace is a cheap value over one.
class FontFace {
 public:
  // The face that draws the font; nullopt when no font file can be found or read, or the size
  // is not a positive finite number.
  static std::optional<FontFace> forFont(const TextFont& font);

  double pointSize() const { return pointSize_; }
  const FontFile& file() const;
  // The family name the face file gives itself ("DejaVu Sans").
  const std::string& familyName() const;
  int unitsPerEm() const;
  // How far the face reaches above and below its baseline, both positive, in points.
  double ascent() const;
  double descent() const;
  double lineHeight() const { return ascent() + descent(); }
  // Whether the face's character map has a glyph for the code point.
  bool hasGlyph(char32_t codePoint) const;
  // Points per font unit at this size.
  double scale() const { return pointSize_ / unitsPerEm(); }

  // The face for HarfBuzz (scaled in font units, shared between threads) and for Cairo (which
  // keeps the FreeType face locked while it draws with it).
  hb_font_t* harfBuzzFont() const;
  cairo_font_face_t* cairoFace() const;

  struct Loaded;

 private:
  FontFace(const Loaded* loaded, double pointSize) : loaded_(loaded), pointSize_(pointSize) {}

  const Loaded* loaded_;
  double pointSize_;
};

}  // namespace platform
