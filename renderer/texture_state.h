#pragma once

#include <cstdint>
#include <string>

#include "base/reffed_ptr.h"
#include "model/matrix3f.h"
#include "renderer/entity_state.h"
#include "renderer/image_data.h"

namespace krvcore {
namespace renderer {

// The state of texture slots 0 to 2: one GL texture, bound on its unit while an entity draws.
// The texture is created and filled at construction, so a context of the system share group
// must be current then.
class TextureState : public EntityState {
 public:
  enum TextureUnit : int32_t { kTextureUnit0 = 0, kTextureUnit1 = 1, kTextureUnit2 = 2 };
  using Filter = uint32_t;    // GL_NEAREST, GL_LINEAR or a mipmap filter
  using WrapMode = uint32_t;  // GL_REPEAT or GL_CLAMP_TO_EDGE

  // Makes the GL texture for an image and fills it; the texture stays bound on the unit.
  class InitTextureStrategy {
   public:
    virtual ~InitTextureStrategy() = default;
    // The new texture's name, or 0 when it could not be made or filled.
    virtual uint32_t InitTextureAndUploadImageData(ImageData* image, uint32_t unit);
  };

  // Existing names; owned ones are given back to the name pool at destruction.
  explicit TextureState(uint32_t texture);
  TextureState(uint32_t texture, int32_t width, int32_t height);
  TextureState(uint32_t texture, int32_t width, int32_t height, bool owns_texture);

  explicit TextureState(base::reffed_ptr<ImageData> image);
  TextureState(base::reffed_ptr<ImageData> image, TextureUnit unit);
  TextureState(base::reffed_ptr<ImageData> image, TextureUnit unit, bool mipmaps, Filter min,
               Filter mag);
  TextureState(base::reffed_ptr<ImageData> image, TextureUnit unit, bool mipmaps, Filter min,
               Filter mag, WrapMode wrap_s, WrapMode wrap_t);
  TextureState(base::reffed_ptr<ImageData> image, WrapMode wrap_s, WrapMode wrap_t);
  TextureState(InitTextureStrategy* strategy, base::reffed_ptr<ImageData> image, TextureUnit unit,
               bool mipmaps, Filter min, Filter mag, WrapMode wrap_s, WrapMode wrap_t);

  void set_name(const std::string& name) override;
  void PreDraw(EntityRenderer* renderer, EntityState* previous) override;
  // The next state of the slot binds its own texture; an empty slot keeps the last binding.
  void PostDraw(EntityRenderer* /*renderer*/, EntityState* /*next*/) override {}
  std::string StringValue() const override;

  // Re-sends the whole image, or rows of it; only a retained (mutable) image can.
  bool UploadImageData();
  bool UploadSubImageData(int first_row, int count);

  void SetTextureMatrix(const math::Matrix3f& m) { texture_matrix_ = m; }
  const math::Matrix3f& texture_matrix() const { return texture_matrix_; }

  uint32_t texture() const { return texture_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool owns_texture() const { return owns_texture_; }
  uint32_t texture_unit() const { return texture_unit_; }
  Filter min_filter() const { return min_filter_; }
  Filter mag_filter() const { return mag_filter_; }
  WrapMode wrap_s() const { return wrap_s_; }
  WrapMode wrap_t() const { return wrap_t_; }
  bool mipmaps() const { return mipmaps_; }
  const base::reffed_ptr<ImageData>& image_data() const { return image_data_; }

 protected:
  ~TextureState() override;
  // For states that give their texture elsewhere before this destructor runs.
  void ClearTexture() { texture_ = 0; }

 private:
  void Initialize(InitTextureStrategy* strategy);

  base::reffed_ptr<ImageData> image_data_;
  int32_t width_ = -1;
  int32_t height_ = -1;
  uint32_t texture_ = 0;
  bool owns_texture_ = true;
  Filter min_filter_ = 0x2600;  // GL_NEAREST
  Filter mag_filter_ = 0x2601;  // GL_LINEAR
  WrapMode wrap_s_ = 0x2901;    // GL_REPEAT
  WrapMode wrap_t_ = 0x2901;
  uint32_t texture_unit_;
  bool mipmaps_ = false;
  math::Matrix3f texture_matrix_;
};

}  // namespace renderer
}  // namespace krvcore
