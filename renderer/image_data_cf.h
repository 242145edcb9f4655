#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/reffed_ptr.h"
#include "platform/foundation/data.h"
#include "renderer/image_data.h"

namespace platform {
class Image;
}

namespace krvcore {
namespace renderer {
namespace ios {

enum FormatConversion : int32_t {
  // Keep the image's format.
  kFormatConversionNone = 0,
  // A GL_RGB image becomes GL_RGB / GL_UNSIGNED_SHORT_5_6_5, half the texture memory.
  kFormatConversionRGB565 = 1,
  // Indexed images expand to GL_LUMINANCE instead of RGBA; the others keep their format.
  kFormatConversionLuminance = 2,
};

// How a decoded image goes to GL. The platform's colour pixels are native-endian words that are
// always rewritten as bytes on the way, so their byte order never refuses an image: premultiplied
// words become GL_RGBA (premultiplied), opaque ones GL_RGB without alpha, grey images
// GL_LUMINANCE, and indexed images take the format of their RGB palette, GL_RGB, with indexed
// set. Every channel is 8 bits (GL_UNSIGNED_BYTE).
struct ImageFormatAndType {
  uint32_t format = 0;
  uint32_t type = 0;
  bool indexed = false;
  bool has_alpha = false;
  bool premultiplied = false;
};
ImageFormatAndType DetermineImageFormatAndType(const platform::Image& image);

// Pixels of an indexed image expanded by drawing it into a bitmap context: GL_RGB becomes
// premultiplied RGBA bytes (4 per pixel, format GL_RGBA), and GL_LUMINANCE (or any format with
// to_luminance) one luminance byte per pixel. Formats with alpha ("Unsupported alpha format %d.")
// and unknown ones ("Unknown format %d.") are reported and give nothing, as does a context that
// cannot be made ("Bad context").
struct IndexedPixelData {
  std::vector<uint8_t> pixels;
  uint32_t format = 0;
};
std::optional<IndexedPixelData> CreatePixelDataForIndexedCGImage(const platform::Image& image,
                                                                 int32_t width, int32_t height,
                                                                 uint32_t format,
                                                                 bool to_luminance);

// One 16-bit ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3) per pixel. The destination may be
// the source: each pixel is read before its (shorter) result is written.
void ConvertRGBA8888ToRGB565(const uint8_t* source, uint16_t* destination, size_t count);
void ConvertRGB888ToRGB565(const uint8_t* source, uint16_t* destination, size_t count);

// Immutable pixels in shared bytes, rows top to bottom, tightly packed.
class CFDataImageData : public ImageData {
 public:
  // bytes_per_row 0 means tightly packed rows; rows with a longer stride (decoder padding) are
  // copied into packed rows here, since GL is only told the width.
  CFDataImageData(platform::Data data, int32_t width, int32_t height, uint32_t format,
                  uint32_t type, bool has_alpha, bool premultiplied, size_t bytes_per_row = 0);

  // Decodes PNG or JPEG bytes and continues as CGImageImageData::CreateFromCGImage; empty when
  // the bytes do not decode.
  static base::reffed_ptr<ImageData> CreateFromCFData(const platform::Data& encoded,
                                                      FormatConversion conversion);

  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  bool ProvideTextureImage() override;
  bool ProvideTextureSubImage(int first_row, int count) override;
  ImageDataSignature GetSignature() const override;
  bool HasAlpha() const override { return has_alpha_; }
  bool IsPremultiplied() const override { return premultiplied_; }

  uint32_t format() const { return format_; }
  uint32_t type() const { return type_; }
  const platform::Data& data() const { return data_; }

 private:
  platform::Data data_;
  int32_t width_;
  int32_t height_;
  uint32_t format_;
  uint32_t type_;
  bool has_alpha_;
  bool premultiplied_;
};

// Pixels taken from a decoded image.
class CGImageImageData : public CFDataImageData {
 public:
  using CFDataImageData::CFDataImageData;

  // The image's pixels in the format DetermineImageFormatAndType gives, indexed images expanded
  // (to luminance with kFormatConversionLuminance), and GL_RGB packed to RGB565 with
  // kFormatConversionRGB565. Empty for a missing image or one that cannot be expanded.
  static base::reffed_ptr<ImageData> CreateFromCGImage(
      const std::shared_ptr<platform::Image>& image, FormatConversion conversion);
};

}  // namespace ios
}  // namespace renderer
}  // namespace krvcore
