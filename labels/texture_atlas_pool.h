#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/engine_mutex.h"
#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "labels/texture_atlas.h"
#include "labels/texture_atlas_layout.h"
#include "platform/foundation/run_loop.h"

namespace krvcore {
namespace vector {

// A bounded list of mutable atlases that hands out regions, making a new atlas when none has
// room. Any thread may allocate; new atlases are made with a pooled GL context current.
class TextureAtlasPool : public base::ReferenceCounted {
 public:
  // min(GL limit, 512).
  static int32_t DefaultAtlasSize();

  TextureAtlasPool(std::string name, int32_t atlas_size, size_t max_atlases, uint32_t gl_format,
                   uint32_t gl_type, bool has_premultiplied_alpha,
                   std::shared_ptr<platform::RunLoop> rendering_thread,
                   const TextureAtlasLayoutFactory* layout_factory);

  // The atlas that holds the new region, or null when there is no room.
  base::reffed_ptr<MutableTextureAtlas> AllocateRegion(int width, int height,
                                                       TextureAtlasRegion* out);
  void Clear();
  void UploadTextureAtlases();
  size_t AtlasCount();

 protected:
  ~TextureAtlasPool() override = default;

 private:
  const std::string name_;
  std::vector<base::reffed_ptr<MutableTextureAtlas>> atlases_;
  const int32_t atlas_size_;
  const size_t max_atlases_;
  const uint32_t gl_format_;
  const uint32_t gl_type_;
  const bool has_premultiplied_alpha_;
  const std::shared_ptr<platform::RunLoop> rendering_thread_;
  base::KRVx_Mutex mutex_;
  const TextureAtlasLayoutFactory* const layout_factory_;
};

}  // namespace vector
}  // namespace krvcore
