#pragma once

#include <cstdint>
#include <vector>

#include "base/reference_counted.h"

namespace krvcore {
namespace renderer {

// The shape of a texture: equal signatures mean a texture name holding one image can take the
// pixels of the other with a sub-image upload.
struct ImageDataSignature {
  ImageDataSignature() = default;
  // Key (width, height, format, type) and the byte size width × height × texel size.
  ImageDataSignature(int32_t width, int32_t height, uint32_t format, uint32_t type);
  // The same key with a byte size the caller states.
  ImageDataSignature(int32_t width, int32_t height, uint32_t format, uint32_t type,
                     uint64_t byte_size);

  uint64_t key = 0;
  uint64_t byte_size = 0;

  friend bool operator==(const ImageDataSignature&, const ImageDataSignature&) = default;
  friend auto operator<=>(const ImageDataSignature&, const ImageDataSignature&) = default;
};

// Bytes per texel of a GL format and type; 0, with a report, for a pair GL ES 2.0 cannot take.
uint32_t TexelSizeWithFormatType(uint32_t format, uint32_t type);

// A source of pixels for the texture bound to GL_TEXTURE_2D. Both Provide operations answer
// false when GL refused the upload (out of memory, a size past the limit), so that callers give
// back the name instead of keeping a texture without storage.
class ImageData : public base::ReferenceCounted {
 public:
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  // Defines level 0 of the bound texture, with the pixels or with none.
  virtual bool ProvideTextureImage() = 0;
  // Re-sends count full-width rows starting at first_row.
  virtual bool ProvideTextureSubImage(int first_row, int count) = 0;
  virtual bool IsMutable() const { return false; }
  virtual ImageDataSignature GetSignature() const = 0;
  virtual bool HasAlpha() const = 0;
  virtual bool IsPremultiplied() const = 0;

 protected:
  ~ImageData() override = default;
};

// Storage without pixels, for render targets and textures filled later.
class EmptyImageData : public ImageData {
 public:
  // GL_RGB / GL_UNSIGNED_SHORT_5_6_5 without alpha.
  EmptyImageData(int32_t width, int32_t height);
  EmptyImageData(int32_t width, int32_t height, uint32_t format, uint32_t type, bool has_alpha);

  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  bool ProvideTextureImage() override;
  // Storage cannot be partly redefined without pixels, so the whole level is defined again.
  bool ProvideTextureSubImage(int first_row, int count) override;
  ImageDataSignature GetSignature() const override;
  bool HasAlpha() const override { return has_alpha_; }
  bool IsPremultiplied() const override { return false; }

 private:
  int32_t width_;
  int32_t height_;
  uint32_t format_;
  uint32_t type_;
  bool has_alpha_;
};

// A zero-filled pixel buffer its owner rewrites and re-sends row ranges of.
class MutableImageData : public ImageData {
 public:
  MutableImageData(int32_t width, int32_t height, uint32_t format, uint32_t type, bool has_alpha,
                   bool premultiplied);

  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  bool ProvideTextureImage() override;
  bool ProvideTextureSubImage(int first_row, int count) override;
  bool IsMutable() const override { return true; }
  ImageDataSignature GetSignature() const override;
  bool HasAlpha() const override { return has_alpha_; }
  bool IsPremultiplied() const override { return premultiplied_; }

  uint32_t texel_size() const { return texel_size_; }
  std::vector<uint8_t>& pixels() { return pixels_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }

 private:
  int32_t width_;
  int32_t height_;
  uint32_t format_;
  uint32_t type_;
  uint32_t texel_size_;
  std::vector<uint8_t> pixels_;
  bool has_alpha_;
  bool premultiplied_;
};

}  // namespace renderer
}  // namespace krvcore
