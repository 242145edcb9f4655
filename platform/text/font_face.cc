#include "platform/text/font_face.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cmath>
#include <map>
#include <mutex>

#include "platform/foundation/log_sink.h"

namespace platform {

// One face file, loaded for good: its FreeType face belongs to Cairo once the Cairo face is made
// (Cairo locks it around every use), so the metrics read here are copies taken before that.
struct FontFace::Loaded {
  FontFile file;
  std::string familyName;
  int unitsPerEm = 0;
  int ascender = 0;
  int descender = 0;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_font_t* harfBuzzFont = nullptr;
  cairo_font_face_t* cairoFace = nullptr;
};

namespace {

struct FaceCache {
  std::mutex mutex;
  // Loaded faces by file; null for files that failed, so they are tried once.
  std::map<std::pair<std::string, int>, FontFace::Loaded*> faces;
};

FaceCache& Cache() {
  // Never destroyed: Cairo's own caches may hold the faces until the process ends.
  static FaceCache* cache = new FaceCache();
  return *cache;
}

FontFace::Loaded* Load(const FontFile& file) {
  auto loaded = std::make_unique<FontFace::Loaded>();
  loaded->file = file;
  // A library per face: FreeType libraries are not safe to share between threads unlocked.
  if (FT_Init_FreeType(&loaded->library) != 0) return nullptr;
  if (FT_New_Face(loaded->library, file.path.c_str(), file.index, &loaded->face) != 0 ||
      !FT_IS_SCALABLE(loaded->face) || loaded->face->units_per_EM == 0) {
    if (loaded->face != nullptr) FT_Done_Face(loaded->face);
    FT_Done_FreeType(loaded->library);
    LogSink::Log("FontFace: cannot read the font file " + file.path);
    return nullptr;
  }
  FT_Face face = loaded->face;
  loaded->familyName = face->family_name != nullptr ? face->family_name : "";
  loaded->unitsPerEm = face->units_per_EM;
  loaded->ascender = face->ascender;
  loaded->descender = face->descender;
  // HarfBuzz reads the file on its own, so shaping never touches the FreeType face Cairo locks.
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.path.c_str());
  hb_face_t* hbFace = hb_face_create(blob != nullptr ? blob : hb_blob_get_empty(),
                                     static_cast<unsigned>(file.index));
  hb_blob_destroy(blob);
  loaded->harfBuzzFont = hb_font_create(hbFace);
  hb_face_destroy(hbFace);
  hb_font_set_scale(loaded->harfBuzzFont, loaded->unitsPerEm, loaded->unitsPerEm);
  hb_font_make_immutable(loaded->harfBuzzFont);
  loaded->cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
  return loaded.release();
}

}  // namespace

std::optional<FontFace> FontFace::forFont(const TextFont& font) {
  if (!(font.pointSize > 0) || !std::isfinite(font.pointSize)) return std::nullopt;
  const FontFile file = FontRegistry::fileForFont(font);
  if (file.path.empty()) return std::nullopt;
  FaceCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  const auto key = std::make_pair(file.path, file.index);
  auto found = cache.faces.find(key);
  if (found == cache.faces.end()) found = cache.faces.emplace(key, Load(file)).first;
  if (found->second == nullptr) return std::nullopt;
  return FontFace(found->second, font.pointSize);
}

const FontFile& FontFace::file() const { return loaded_->file; }
const std::string& FontFace::familyName() const { return loaded_->familyName; }
int FontFace::unitsPerEm() const { return loaded_->unitsPerEm; }
double FontFace::ascent() const { return loaded_->ascender * scale(); }
double FontFace::descent() const { return -loaded_->descender * scale(); }
hb_font_t* FontFace::harfBuzzFont() const { return loaded_->harfBuzzFont; }
cairo_font_face_t* FontFace::cairoFace() const { return loaded_->cairoFace; }

bool FontFace::hasGlyph(char32_t codePoint) const {
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(harfBuzzFont(), codePoint, &glyph) != 0;
}

}  // namespace platform
