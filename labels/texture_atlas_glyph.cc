#include "labels/texture_atlas_glyph.h"

namespace krvcore {
namespace vector {
namespace text {

const base::reffed_ptr<TextureAtlasGlyph>& TextureAtlasGlyph::EmptyGlyph() {
  // Never destroyed: texts on other threads may still compare against it at exit.
  static const auto* empty = new base::reffed_ptr<TextureAtlasGlyph>(
      base::MakeReffed<TextureAtlasGlyph>(TextureAtlasRegion(), platform::Rect(), nullptr));
  return *empty;
}

const base::reffed_ptr<TextureAtlasGlyph>& TextureAtlasGlyph::ErrorGlyph() {
  static const auto* error = new base::reffed_ptr<TextureAtlasGlyph>(
      base::MakeReffed<TextureAtlasGlyph>(TextureAtlasRegion(), platform::Rect(), nullptr));
  return *error;
}

}  // namespace text
}  // namespace vector
}  // namespace krvcore
