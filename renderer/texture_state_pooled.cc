#include "renderer/texture_state_pooled.h"

#include <utility>

#include "platform/gl/gles.h"
#include "renderer/gl_state.h"

namespace krvcore {
namespace vector {

uint32_t PooledTextureState::PooledInitTextureStrategy::InitTextureAndUploadImageData(
    renderer::ImageData* image, uint32_t unit) {
  std::shared_ptr<KRVTexturePool> pool = pool_.lock();
  renderer::GLState* gl = renderer::GLState::Current();
  if (pool == nullptr || gl == nullptr) return 0;
  bool is_new = false;
  const uint32_t name = pool->getTextureIDForSignature(image->GetSignature(), &is_new);
  if (name == 0) return 0;
  gl->ActiveTexture(unit);
  gl->BindTexture(name);
  const bool uploaded =
      is_new ? image->ProvideTextureImage() : image->ProvideTextureSubImage(0, image->GetHeight());
  if (!uploaded) {
    // A new name without storage must not go on to the next tile as if it had some.
    pool->releaseTextureID(name);
    return 0;
  }
  return name;
}

PooledTextureState::PooledTextureState(const std::shared_ptr<KRVTexturePool>& pool,
                                       base::reffed_ptr<renderer::ImageData> image,
                                       TextureUnit unit, bool mipmaps, Filter min, Filter mag,
                                       WrapMode wrap_s, WrapMode wrap_t)
    : TextureState(std::make_unique<PooledInitTextureStrategy>(pool).get(), std::move(image), unit,
                   mipmaps, min, mag, wrap_s, wrap_t),
      pool_(pool) {}

PooledTextureState::PooledTextureState(const std::shared_ptr<KRVTexturePool>& pool,
                                       base::reffed_ptr<renderer::ImageData> image, WrapMode wrap_s,
                                       WrapMode wrap_t)
    : PooledTextureState(pool, std::move(image), kTextureUnit0, false, GL_NEAREST, GL_LINEAR,
                         wrap_s, wrap_t) {}

PooledTextureState::~PooledTextureState() {
  uint32_t name = texture();
  if (name == 0) return;
  ClearTexture();
  // A pool never deletes a name it handed out, so once the pool is gone this state is the
  // name's only owner and gives it back to the recycled names itself.
  if (std::shared_ptr<KRVTexturePool> pool = pool_.lock()) {
    pool->releaseTextureID(name);
  } else {
    renderer::GLState::DeleteTextures(1, &name);
  }
}

}  // namespace vector
}  // namespace krvcore
