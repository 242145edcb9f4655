/*
 * Describes a texture's pixel layout and supplies its pixels for upload. ImageDataSignature packs
 * width, height, format and type into one 64-bit key together with a byte size. EmptyImageData
 * uploads storage with no pixels. MutableImageData owns a zero-filled buffer sized by the same
 * byte rule and uploads it whole or by rows.
 */
#include "renderer/image_data.h"

#include "base/internal_report.h"
#include "platform/gl/gles.h"
#include "renderer/image_data_upload.h"

namespace krvcore {
namespace renderer {

namespace {

// Each field keeps its low 16 bits, with width highest: width 256 and height 128 put 0x0100 in
// bits 48-63 and 0x0080 in bits 32-47.
uint64_t SignatureKey(int32_t width, int32_t height, uint32_t format, uint32_t type) {
  return (static_cast<uint64_t>(static_cast<uint16_t>(width)) << 48) |
         (static_cast<uint64_t>(static_cast<uint16_t>(height)) << 32) |
         (static_cast<uint64_t>(static_cast<uint16_t>(format)) << 16) |
         static_cast<uint64_t>(static_cast<uint16_t>(type));
}

// Widened to 64 bits before multiplying: 512×512 RGBA with unsigned bytes gives 512·512·4 =
// 1048576. An unknown format or type yields texel size 0 and so 0 bytes.
uint64_t ByteSize(int32_t width, int32_t height, uint32_t format, uint32_t type) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
         TexelSizeWithFormatType(format, type);
}

}  // namespace

ImageDataSignature::ImageDataSignature(int32_t width, int32_t height, uint32_t format,
                                       uint32_t type)
    : ImageDataSignature(width, height, format, type, ByteSize(width, height, format, type)) {}

// The key is built as in the other constructor; byte_size is stored as given.
ImageDataSignature::ImageDataSignature(int32_t width, int32_t height, uint32_t format,
                                       uint32_t type, uint64_t byte_size)
    : key(SignatureKey(width, height, format, type)), byte_size(byte_size) {}

// The type is checked first: the packed 16-bit types give 2 whatever the format, and only
// GL_UNSIGNED_BYTE consults the format. So RGB with 5_6_5 is 2 bytes and RGB with unsigned bytes
// is 3.
uint32_t TexelSizeWithFormatType(uint32_t format, uint32_t type) {
  switch (type) {
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_5_6_5:
      return 2;
    case GL_UNSIGNED_BYTE:
      break;
    default:
      KRV_REPORT_ERROR_INTERNAL("Unknown image type: %d", static_cast<int>(type));
      return 0;
  }
  switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE:
      return 1;
    case GL_LUMINANCE_ALPHA:
      return 2;
    case GL_RGB:
      return 3;
    case GL_RGBA:
      return 4;
    default:
      KRV_REPORT_ERROR_INTERNAL("Unknown image format: %d", static_cast<int>(format));
      return 0;
  }
}

// RGB with 5_6_5 is 2 bytes a texel, so a 100×50 image signs as 10000 bytes.
EmptyImageData::EmptyImageData(int32_t width, int32_t height)
    : EmptyImageData(width, height, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false) {}

EmptyImageData::EmptyImageData(int32_t width, int32_t height, uint32_t format, uint32_t type,
                               bool has_alpha)
    : width_(width), height_(height), format_(format), type_(type), has_alpha_(has_alpha) {}

bool EmptyImageData::ProvideTextureImage() {
  return UploadTextureImage(format_, width_, height_, format_, type_, nullptr, 0);
}

// The row range is ignored; the whole pixel-less image is uploaded again.
bool EmptyImageData::ProvideTextureSubImage(int /*first_row*/, int /*count*/) {
  return ProvideTextureImage();
}

ImageDataSignature EmptyImageData::GetSignature() const {
  return ImageDataSignature(width_, height_, format_, type_);
}

// With an unknown format or type, both texel_size_ and the pixel buffer come out empty (0 bytes).
MutableImageData::MutableImageData(int32_t width, int32_t height, uint32_t format, uint32_t type,
                                   bool has_alpha, bool premultiplied)
    : width_(width),
      height_(height),
      format_(format),
      type_(type),
      texel_size_(TexelSizeWithFormatType(format, type)),
      pixels_(ByteSize(width, height, format, type), 0),
      has_alpha_(has_alpha),
      premultiplied_(premultiplied) {}

bool MutableImageData::ProvideTextureImage() {
  return UploadTextureImage(format_, width_, height_, format_, type_, pixels_.data(),
                            pixels_.size());
}

bool MutableImageData::ProvideTextureSubImage(int first_row, int count) {
  return UploadTextureSubImage(width_, height_, first_row, count, format_, type_, pixels_.data(),
                               pixels_.size());
}

ImageDataSignature MutableImageData::GetSignature() const {
  return ImageDataSignature(width_, height_, format_, type_);
}

}  // namespace renderer
}  // namespace krvcore
