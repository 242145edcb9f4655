#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/engine_mutex.h"
#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "labels/glyph_face.h"
#include "labels/texture_atlas_glyph.h"
#include "labels/texture_atlas_pool.h"
#include "platform/foundation/dispatch_queue.h"

namespace krvcore {
namespace vector {
namespace text {

// The glyphs of one font, size and outline width, rasterised once into the glyph atlases and
// shared by every text that shows them.
class GlyphSet : public base::ReferenceCounted {
 public:
  GlyphSet(base::reffed_ptr<TextureAtlasPool> pool, std::shared_ptr<platform::DispatchQueue> queue,
           std::shared_ptr<GlyphFace> face, float outline_width, float scale);

  // Whether this set draws the face at that outline width and scale: the same face, or one of
  // the same full name and size.
  bool Matches(const GlyphFace& face, float outline_width, float scale) const;
  // Rasterises the glyphs not loaded yet on the set's queue, then calls back on `callback_queue`
  // with the result (false when a glyph failed; the glyphs are looked up again either way).
  void LoadGlyphs(std::vector<uint16_t> glyphs,
                  std::shared_ptr<platform::DispatchQueue> callback_queue,
                  std::function<void(bool)> callback);
  // The same on the calling thread.
  bool LoadGlyphsSync(const std::vector<uint16_t>& glyphs);
  base::reffed_ptr<TextureAtlasGlyph> GetGlyph(uint16_t glyph);
  // Every glyph or null where it is not loaded; true only when all were.
  bool GetGlyphs(const uint16_t* glyphs, size_t count, base::reffed_ptr<TextureAtlasGlyph>* out);
  std::string StringValue();

  const std::shared_ptr<GlyphFace>& face() const { return face_; }
  float outline_width() const { return outline_width_; }
  // Whole pixels between a glyph's box and its region's edge; nullopt for an outline width
  // that no region can hold.
  static std::optional<int32_t> MarginForOutlineWidth(float outline_width);

 protected:
  ~GlyphSet() override = default;

 private:
  struct Batch;
  void DrawBatch(Batch* batch) const;

  const base::reffed_ptr<TextureAtlasPool> pool_;
  const std::shared_ptr<platform::DispatchQueue> queue_;
  base::KRVx_Mutex mutex_;
  const std::shared_ptr<GlyphFace> face_;
  const std::string font_full_name_;
  const double font_size_;
  const float outline_width_;
  const float scale_;
  std::map<uint16_t, base::reffed_ptr<TextureAtlasGlyph>> glyphs_;
};

}  // namespace text
}  // namespace vector
}  // namespace krvcore
