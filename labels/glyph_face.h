#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/text/text_drawing.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace krvcore {
namespace vector {
namespace text {

// A font at a size for rasterising label glyphs: its own FreeType face over the font's file
// (faces are not safe to share unlocked), unhinted outlines, one point per pixel, y up. The
// file's bytes are read once and shared by every face of the file alive at the time.
class GlyphFace {
 public:
  // Glyph coverage, top row first, `left` and `top` the offset of its top-left pixel from the
  // glyph origin (x right, y up).
  struct Bitmap {
    int32_t width = 0;
    int32_t rows = 0;
    int32_t left = 0;
    int32_t top = 0;
    std::vector<uint8_t> coverage;
  };

  // Null when the font has no face file or the size is not a positive finite number.
  static std::shared_ptr<GlyphFace> Create(const platform::TextFont& font);
  ~GlyphFace();
  GlyphFace(const GlyphFace&) = delete;
  GlyphFace& operator=(const GlyphFace&) = delete;

  const platform::TextFont& font() const { return font_; }
  double size() const { return font_.pointSize; }
  // The face's family and style ("DejaVu Sans Bold"), as a full name tells fonts apart.
  const std::string& full_name() const { return full_name_; }
  uint16_t GlyphForCharacter(uint32_t character);
  // The outline boxes of the glyphs in points relative to their origins (empty for glyphs
  // without ink) and their union; nullopt when the face cannot measure them.
  std::optional<platform::Rect> BoundingRects(const std::vector<uint16_t>& glyphs,
                                              std::vector<platform::Rect>* rects);
  // The glyph at `scale` pixels per point, filled, or stroked with `outline_width` points
  // (round stroke radius outline_width / 2, bevel joins) when it is above 0.
  std::optional<Bitmap> Rasterize(uint16_t glyph, float outline_width, float scale);

 private:
  GlyphFace() = default;

  std::mutex mutex_;
  platform::TextFont font_;
  std::string full_name_;
  // Outlive the face, which reads its outlines from them.
  std::shared_ptr<const std::vector<uint8_t>> file_bytes_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

}  // namespace text
}  // namespace vector
}  // namespace krvcore
