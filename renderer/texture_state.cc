/*
 * Creates, fills and binds the GL texture for one of an entity's three texture slots. Constructors
 * given an existing name only record it. Constructors given image data pass through a chain of
 * defaults into the strategy constructor, which calls Initialize. There the strategy generates a
 * name, binds it on the slot's unit and uploads the pixels, and Initialize then sets sampling
 * parameters on that still-bound texture. PreDraw and the two upload methods rebind the texture on
 * its unit before acting, and the destructor deletes the name only when it is owned.
 */
#include "renderer/texture_state.h"

#include <cstdio>
#include <utility>

#include "base/internal_report.h"
#include "platform/gl/gl_driver_lock.h"
#include "platform/gl/gles.h"
#include "renderer/gl_checks.h"
#include "renderer/gl_state.h"

namespace krvcore {
namespace renderer {

namespace {

// One shared default strategy, built on first use; the base strategy class has no fields, so every
// state can share it.
TextureState::InitTextureStrategy& DefaultStrategy() {
  static TextureState::InitTextureStrategy strategy;
  return strategy;
}

// Outside the three texture slots the unit is GL_TEXTURE0; Initialize refuses such a state.
uint32_t UnitOfSlot(int32_t slot) {
  // The range check comes before the cast, so a negative slot never wraps into a huge unsigned
  // offset; for example, kTextureUnit2 gives GL_TEXTURE0 + 2.
  return slot >= 0 && slot <= 2 ? GL_TEXTURE0 + static_cast<uint32_t>(slot) : GL_TEXTURE0;
}

}  // namespace

uint32_t TextureState::InitTextureStrategy::InitTextureAndUploadImageData(ImageData* image,
                                                                          uint32_t unit) {
  // Failing here, before GenTextures, means no name is allocated for a missing context.
  GLState* gl = GLState::Current();
  if (gl == nullptr) {
    KRV_REPORT_ERROR_INTERNAL("Unable to get image: no current GL context");
    return 0;
  }
  uint32_t name = 0;
  GLState::GenTextures(1, &name);
  // ProvideTextureImage takes no texture argument, so the new name must be active and bound first;
  // the binding is left in place for Initialize's TexParameteri calls.
  gl->ActiveTexture(unit);
  gl->BindTexture(name);
  if (!image->ProvideTextureImage()) {
    KRV_REPORT_ERROR_INTERNAL("Unable to get image");
    // The name is deleted on a failed upload, so returning 0 leaves nothing allocated.
    GLState::DeleteTextures(1, &name);
    return 0;
  }
  return name;
}

// Width and height stay -1 when unknown, and the name is owned.
TextureState::TextureState(uint32_t texture) : TextureState(texture, -1, -1, true) {}

TextureState::TextureState(uint32_t texture, int32_t width, int32_t height)
    : TextureState(texture, width, height, true) {}

// No GL work is done and image_data_ stays null, so both upload methods fail for these states.
TextureState::TextureState(uint32_t texture, int32_t width, int32_t height, bool owns_texture)
    : EntityState(kEntityStateTexture0),
      width_(width),
      height_(height),
      texture_(texture),
      owns_texture_(owns_texture),
      texture_unit_(GL_TEXTURE0) {}

TextureState::TextureState(base::reffed_ptr<ImageData> image)
    : TextureState(std::move(image), kTextureUnit0) {}

TextureState::TextureState(base::reffed_ptr<ImageData> image, TextureUnit unit)
    : TextureState(std::move(image), unit, false, GL_NEAREST, GL_LINEAR) {}

TextureState::TextureState(base::reffed_ptr<ImageData> image, TextureUnit unit, bool mipmaps,
                           Filter min, Filter mag)
    : TextureState(std::move(image), unit, mipmaps, min, mag, GL_REPEAT, GL_REPEAT) {}

TextureState::TextureState(base::reffed_ptr<ImageData> image, TextureUnit unit, bool mipmaps,
                           Filter min, Filter mag, WrapMode wrap_s, WrapMode wrap_t)
    : TextureState(&DefaultStrategy(), std::move(image), unit, mipmaps, min, mag, wrap_s, wrap_t) {}

TextureState::TextureState(base::reffed_ptr<ImageData> image, WrapMode wrap_s, WrapMode wrap_t)
    : TextureState(std::move(image), kTextureUnit0, false, GL_NEAREST, GL_LINEAR, wrap_s, wrap_t) {}

// The strategy is used only inside Initialize and is never stored, so it need only live through
// construction.
TextureState::TextureState(InitTextureStrategy* strategy, base::reffed_ptr<ImageData> image,
                           TextureUnit unit, bool mipmaps, Filter min, Filter mag, WrapMode wrap_s,
                           WrapMode wrap_t)
    : EntityState(unit),
      image_data_(std::move(image)),
      min_filter_(min),
      mag_filter_(mag),
      wrap_s_(wrap_s),
      wrap_t_(wrap_t),
      texture_unit_(UnitOfSlot(unit)),
      mipmaps_(mipmaps) {
  Initialize(strategy);
}

TextureState::~TextureState() {
  // A zero name is skipped; ClearTexture lets a subclass stop this delete after handing the name
  // elsewhere.
  if (owns_texture_ && texture_ != 0) GLState::DeleteTextures(1, &texture_);
}

void TextureState::Initialize(InitTextureStrategy* strategy) {
  // The entity state type comes from the unit argument; any other type stops here with texture_
  // left 0 and width and height left -1.
  if (type() < kEntityStateTexture0 || type() > kEntityStateTexture2) {
    KRV_REPORT_ERROR_INTERNAL("Unsupported state: %d", static_cast<int>(type()));
    return;
  }
  if (image_data_ == nullptr) {
    KRV_REPORT_ERROR_INTERNAL("Image data can't be NULL.");
    return;
  }
  texture_ = strategy->InitTextureAndUploadImageData(image_data_.get(), texture_unit_);
  // On failure, width, height and the GL parameters stay unset and the image is kept, but later
  // uploads still fail on the zero name.
  if (texture_ == 0) return;
  width_ = image_data_->GetWidth();
  height_ = image_data_->GetHeight();
  // Immutable pixels now live only in GL; after the reset, UploadImageData and UploadSubImageData
  // report an error and return false.
  if (!image_data_->IsMutable()) image_data_.reset();
  GLState* gl = GLState::Current();
  // TexParameteri acts on the texture bound on the active unit, which is the one the strategy just
  // bound.
  gl->TexParameteri(GL_TEXTURE_MIN_FILTER, static_cast<int32_t>(min_filter_));
  gl->TexParameteri(GL_TEXTURE_MAG_FILTER, static_cast<int32_t>(mag_filter_));
  gl->TexParameteri(GL_TEXTURE_WRAP_S, static_cast<int32_t>(wrap_s_));
  gl->TexParameteri(GL_TEXTURE_WRAP_T, static_cast<int32_t>(wrap_t_));
  if (mipmaps_) {
    // The raw glGenerateMipmap call runs under the driver lock for the GL_TEXTURE_2D binding of
    // the active unit, which holds the new texture.
    platform::GLDriverLock lock;
    glGenerateMipmap(GL_TEXTURE_2D);
  }
}

void TextureState::set_name(const std::string& name) {
  // The name is stored even when the GL label below cannot be applied.
  EntityState::set_name(name);
  if (texture_ == 0) {
    KRV_REPORT_ERROR_INTERNAL("Invalid texture state for %s.", name.c_str());
    return;
  }
  gl::LabelObject(GL_TEXTURE, texture_, name.c_str());
}

void TextureState::PreDraw(EntityRenderer* /*renderer*/, EntityState* /*previous*/) {
  GLState* gl = GLState::Current();
  if (texture_ == 0 || gl == nullptr) {
    KRV_REPORT_ERROR_INTERNAL("Invalid texture state for %s.", name().c_str());
    return;
  }
  // Nothing unbinds afterwards because PostDraw is empty; the binding stays until another state
  // rebinds the unit.
  gl->ActiveTexture(texture_unit_);
  gl->BindTexture(texture_);
}

bool TextureState::UploadImageData() {
  GLState* gl = GLState::Current();
  if (texture_ == 0 || gl == nullptr) {
    KRV_REPORT_ERROR_INTERNAL("Invalid texture state for %s.", name().c_str());
    return false;
  }
  if (image_data_ == nullptr) {
    KRV_REPORT_ERROR_INTERNAL("Trying to upload texture data from an immutable ImageData %s",
                              name().c_str());
    return false;
  }
  // The unit and binding may have changed since creation, so they are set again before the image
  // uploads into the bound texture.
  gl->ActiveTexture(texture_unit_);
  gl->BindTexture(texture_);
  return image_data_->ProvideTextureImage();
}

bool TextureState::UploadSubImageData(int first_row, int count) {
  GLState* gl = GLState::Current();
  if (texture_ == 0 || gl == nullptr) {
    KRV_REPORT_ERROR_INTERNAL("Invalid texture state for %s.", name().c_str());
    return false;
  }
  if (image_data_ == nullptr) {
    KRV_REPORT_ERROR_INTERNAL("Trying to upload texture data from an immutable ImageData");
    return false;
  }
  gl->ActiveTexture(texture_unit_);
  gl->BindTexture(texture_);
  // first_row and count are passed through unchanged; the image does its own range check.
  return image_data_->ProvideTextureSubImage(first_row, count);
}

std::string TextureState::StringValue() const {
  char text[512];
  // The output is cut at 511 characters, so a very long name truncates the rest of the
  // description.
  std::snprintf(text, sizeof text,
                "<%s: name=%s dim=%dx%d tex=%d min/mag=%d/%d wraps/t=%d/%d mipmap:=%d>",
                DisplayName(type()), name().c_str(), width_, height_, static_cast<int>(texture_),
                static_cast<int>(min_filter_), static_cast<int>(mag_filter_),
                static_cast<int>(wrap_s_), static_cast<int>(wrap_t_), mipmaps_ ? 1 : 0);
  return text;
}

}  // namespace renderer
}  // namespace krvcore
