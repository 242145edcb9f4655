/*
 * Wraps FreeType to measure and rasterise label glyphs: each GlyphFace owns a FreeType library and
 * a face opened from memory over font file bytes shared by all live faces of that path. Sizes are
 * set so that one point is one pixel at scale 1 and outline coordinates are 64ths of a pixel,
 * which is why boxes are divided by 64 to get points. Every method that touches the face holds the
 * face's mutex, and Rasterize, the only caller using a scale other than 1, sets the size back to
 * scale 1 before returning.
 */
#include "labels/glyph_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/text/font_registry.h"

namespace krvcore {
namespace vector {
namespace text {

namespace {

// FreeType's 26.6 fixed point: 64 units per pixel, and per point at 72 dpi.
constexpr double kUnitsPerPoint = 64.0;

// Sets the size so that one unit of the outline is a 64th of a pixel at the scale.
bool SetSize(FT_Face face, double points, float scale) {
  const double pixels = points * scale * kUnitsPerPoint;
  // Rejects non-finite sizes, those under one 64th of a pixel and those above 1e7 units before
  // FreeType sees them; 14 points at scale 2 is 1792 units, a 28-pixel em.
  if (!std::isfinite(pixels) || pixels < 1 || pixels > 1e7) return false;
  return FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixels)), 72, 72) == 0;
}

// Unhinted outlines keep boxes and bitmaps proportional to the size; with no embedded bitmaps the
// slot holds an outline that can be measured and stroked.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

// The bytes of a font file while any face reads them. A face that opened the file itself mapped
// it on its own, so a map's dozens of faces (a font at each size, for each map) held dozens of
// resident copies of the same pages.
std::shared_ptr<const std::vector<uint8_t>> SharedFileBytes(const std::string& path) {
  static std::mutex mutex;
  // Never destroyed: faces may be released during static destruction.
  static auto* files = new std::map<std::string, std::weak_ptr<const std::vector<uint8_t>>>();
  std::lock_guard<std::mutex> lock(mutex);
  // operator[] leaves an empty slot for a path seen first; a live pointer in it means some face
  // still holds the bytes.
  std::weak_ptr<const std::vector<uint8_t>>& slot = (*files)[path];
  if (auto bytes = slot.lock()) return bytes;
  std::ifstream in(path, std::ios::binary);
  // An unreadable or empty file yields null, which Create turns into no face.
  if (!in) return nullptr;
  auto bytes = std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                            std::istreambuf_iterator<char>());
  if (bytes->empty()) return nullptr;
  // Only a weak pointer is kept, so the bytes go when the last face of the file does.
  slot = bytes;
  return bytes;
}

}  // namespace

std::shared_ptr<GlyphFace> GlyphFace::Create(const platform::TextFont& font) {
  if (!std::isfinite(font.pointSize) || font.pointSize <= 0) return nullptr;
  const platform::FontFile file = platform::FontRegistry::fileForFont(font);
  if (file.path.empty()) return nullptr;
  // Any later failure returns null, and the destructor frees whichever of face and library was
  // made.
  std::shared_ptr<GlyphFace> face(new GlyphFace());
  face->font_ = font;
  face->file_bytes_ = SharedFileBytes(file.path);
  if (!face->file_bytes_) return nullptr;
  if (FT_Init_FreeType(&face->library_) != 0) return nullptr;
  // file.index picks a face within a collection file; the face reads straight from the shared
  // bytes, which file_bytes_ keeps alive.
  if (FT_New_Memory_Face(face->library_, face->file_bytes_->data(),
                         static_cast<FT_Long>(face->file_bytes_->size()), file.index,
                         &face->face_) != 0) {
    return nullptr;
  }
  if (!SetSize(face->face_, font.pointSize, 1)) return nullptr;
  // family_name may be null; the style is appended only when it is not Regular.
  face->full_name_ = face->face_->family_name ? face->face_->family_name : "";
  if (face->face_->style_name && std::string(face->face_->style_name) != "Regular") {
    face->full_name_ += std::string(" ") + face->face_->style_name;
  }
  return face;
}

GlyphFace::~GlyphFace() {
  // The face goes first, as it belongs to the library.
  if (face_) FT_Done_Face(face_);
  if (library_) FT_Done_FreeType(library_);
}

uint16_t GlyphFace::GlyphForCharacter(uint32_t character) {
  std::lock_guard<std::mutex> lock(mutex_);
  // FreeType returns 0 for a character the face lacks.
  return static_cast<uint16_t>(FT_Get_Char_Index(face_, character));
}

std::optional<platform::Rect> GlyphFace::BoundingRects(const std::vector<uint16_t>& glyphs,
                                                       std::vector<platform::Rect>* rects) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The size is set to scale 1 again so the boxes come out in points.
  if (!SetSize(face_, font_.pointSize, 1)) return std::nullopt;
  rects->assign(glyphs.size(), platform::Rect());
  bool any = false;
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    // One glyph that fails to load makes the whole measurement fail.
    if (FT_Load_Glyph(face_, glyphs[i], kLoadFlags) != 0) return std::nullopt;
    const FT_GlyphSlot slot = face_->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) continue;
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    // Control box in 64ths of a pixel turned into points: xMin 64 and xMax 640 give x 1 and width
    // 9.
    const platform::Rect rect(box.xMin / kUnitsPerPoint, box.yMin / kUnitsPerPoint,
                              (box.xMax - box.xMin) / kUnitsPerPoint,
                              (box.yMax - box.yMin) / kUnitsPerPoint);
    (*rects)[i] = rect;
    // Glyphs without ink keep an empty rect and stay out of the union; with no inked glyph the
    // union is an empty rect at the origin, not nullopt.
    if (rect.size.width <= 0 || rect.size.height <= 0) continue;
    if (!any) {
      min_x = rect.minX(), min_y = rect.minY(), max_x = rect.maxX(), max_y = rect.maxY();
      any = true;
    } else {
      min_x = std::min(min_x, rect.minX()), min_y = std::min(min_y, rect.minY());
      max_x = std::max(max_x, rect.maxX()), max_y = std::max(max_y, rect.maxY());
    }
  }
  return platform::Rect(min_x, min_y, max_x - min_x, max_y - min_y);
}

std::optional<GlyphFace::Bitmap> GlyphFace::Rasterize(uint16_t glyph, float outline_width,
                                                      float scale) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!SetSize(face_, font_.pointSize, scale)) return std::nullopt;
  if (FT_Load_Glyph(face_, glyph, kLoadFlags) != 0) return std::nullopt;
  FT_Glyph image = nullptr;
  if (FT_Get_Glyph(face_->glyph, &image) != 0) return std::nullopt;
  bool ok = true;
  if (outline_width > 0) {
    FT_Stroker stroker = nullptr;
    ok = FT_Stroker_New(library_, &stroker) == 0;
    if (ok) {
      // Radius in 26.6 units at the raster scale: width 1.5 at scale 2 is a 1.5-pixel radius, 96
      // units.
      const double radius = outline_width * 0.5 * scale * kUnitsPerPoint;
      FT_Stroker_Set(stroker, static_cast<FT_Fixed>(std::lround(radius)), FT_STROKER_LINECAP_BUTT,
                     FT_STROKER_LINEJOIN_BEVEL, 0);
      // Destroy flags of 1 make stroking and bitmap conversion replace image, so the one
      // FT_Done_Glyph frees whatever it ends as.
      ok = FT_Glyph_Stroke(&image, stroker, 1) == 0;
      FT_Stroker_Done(stroker);
    }
  }
  std::optional<Bitmap> result;
  if (ok && FT_Glyph_To_Bitmap(&image, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
    const auto* rendered = reinterpret_cast<FT_BitmapGlyph>(image);
    const FT_Bitmap& bitmap = rendered->bitmap;
    Bitmap out;
    out.width = static_cast<int32_t>(bitmap.width);
    out.rows = static_cast<int32_t>(bitmap.rows);
    out.left = rendered->left;
    out.top = rendered->top;
    out.coverage.resize(static_cast<size_t>(out.width) * out.rows);
    for (int32_t y = 0; y < out.rows; ++y) {
      // Rows are pitch bytes apart in FreeType's buffer; they are packed into width-byte rows of
      // coverage.
      const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
      std::copy(row, row + out.width, out.coverage.begin() + static_cast<ptrdiff_t>(y) * out.width);
    }
    result = std::move(out);
  }
  FT_Done_Glyph(image);
  // Leaves the face at scale 1, as Create did, on every path that got this far.
  SetSize(face_, font_.pointSize, 1);
  return result;
}

}  // namespace text
}  // namespace vector
}  // namespace krvcore
