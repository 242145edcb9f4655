#pragma once

#include <memory>

#include "renderer/texture_pool.h"
#include "renderer/texture_state.h"

namespace krvcore {
namespace vector {

// A texture state whose texture comes from a pool and goes back to it at destruction. The pool
// is held weakly: a state that outlives its pool gives nothing back.
class PooledTextureState : public renderer::TextureState {
 public:
  // Takes a name of the image's shape from the pool: a reused name gets the pixels by a
  // sub-image upload into its storage, a new one gets storage and pixels.
  class PooledInitTextureStrategy : public InitTextureStrategy {
   public:
    explicit PooledInitTextureStrategy(std::weak_ptr<KRVTexturePool> pool)
        : pool_(std::move(pool)) {}
    uint32_t InitTextureAndUploadImageData(renderer::ImageData* image, uint32_t unit) override;

   private:
    std::weak_ptr<KRVTexturePool> pool_;
  };

  PooledTextureState(const std::shared_ptr<KRVTexturePool>& pool,
                     base::reffed_ptr<renderer::ImageData> image, TextureUnit unit, bool mipmaps,
                     Filter min, Filter mag, WrapMode wrap_s, WrapMode wrap_t);
  // Unit 0, no mipmaps, GL_NEAREST and GL_LINEAR.
  PooledTextureState(const std::shared_ptr<KRVTexturePool>& pool,
                     base::reffed_ptr<renderer::ImageData> image, WrapMode wrap_s, WrapMode wrap_t);

 protected:
  ~PooledTextureState() override;

 private:
  std::weak_ptr<KRVTexturePool> pool_;
};

}  // namespace vector
}  // namespace krvcore
