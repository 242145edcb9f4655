#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/engine_mutex.h"
#include "base/reffed_ptr.h"
#include "labels/glyph_face.h"
#include "labels/glyph_set.h"
#include "labels/texture_atlas_cache.h"
#include "labels/texture_atlas_layout.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/run_loop.h"

namespace krvcore {
namespace vector {
namespace text {

// The glyph atlases of one view: alpha-only atlases sized by the screen scale, one glyph set
// per font, size and outline width, and the serial queue every asynchronous glyph load runs on.
class GlyphCache : public TextureAtlasCache {
 public:
  struct AtlasConfiguration {
    double screen_scale;
    int32_t atlas_size;
    int32_t max_atlases;
    int32_t cleanup_threshold;
  };
  // The first row whose screen scale is at least the given one, else the last row.
  static AtlasConfiguration ConfigurationForScreenScale(double screen_scale);

  GlyphCache(const std::string& name, std::shared_ptr<platform::RunLoop> rendering_thread,
             double screen_scale);
  // Explicit atlas size; 10 atlases, threshold 5.
  GlyphCache(const std::string& name, std::shared_ptr<platform::RunLoop> rendering_thread,
             int32_t atlas_size);

  // The set that draws the face at that outline width (scale 1), made when there is none; null
  // for a font without a face.
  base::reffed_ptr<GlyphSet> GetGlyphSet(const std::shared_ptr<GlyphFace>& face,
                                         float outline_width);
  base::reffed_ptr<GlyphSet> GetGlyphSet(const std::string& font_name, float size,
                                         float outline_width);
  // Returns once everything already submitted to the glyph queue has run.
  void WaitUntilGlyphsLoaded() const;
  void Clear() override;

  const std::shared_ptr<platform::DispatchQueue>& queue() const { return queue_; }
  size_t GlyphSetCount();

 protected:
  ~GlyphCache() override = default;

 private:
  GlyphCache(const std::string& name, std::shared_ptr<platform::RunLoop> rendering_thread,
             int32_t atlas_size, size_t max_atlases, size_t cleanup_threshold,
             std::unique_ptr<TextureAtlasLayoutShelfFactory> factory);

  std::unique_ptr<TextureAtlasLayoutShelfFactory> layout_factory_;
  const std::shared_ptr<platform::DispatchQueue> queue_;
  std::vector<base::reffed_ptr<GlyphSet>> glyph_sets_;
  base::KRVx_Mutex mutex_;
};

}  // namespace text
}  // namespace vector
}  // namespace krvcore
