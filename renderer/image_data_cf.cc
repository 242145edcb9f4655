/*
 * Turns encoded or decoded platform images into immutable ImageData for GL. CreateFromCFData
 * decodes the bytes and hands the image to CreateFromCGImage. That function takes the GL format
 * from DetermineImageFormatAndType and lays out the pixels: grey bytes are copied as they are,
 * colour words are rewritten as bytes by WordsToBytes, and indexed images are drawn into a bitmap
 * context by CreatePixelDataForIndexedCGImage. The resulting GL_RGB pixels may then be packed to
 * RGB565 in place. CFDataImageData keeps packed rows (PackRows drops any stride padding) and
 * passes them, with their byte count, to UploadTextureImage and UploadTextureSubImage.
 */
#include "renderer/image_data_cf.h"

#include <cstring>
#include <utility>
#include <vector>

#include "base/internal_report.h"
#include "platform/gl/gles.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "renderer/image_data_upload.h"

namespace krvcore {
namespace renderer {
namespace ios {

namespace {

// Keeps the top 5 bits of red and blue and the top 6 of green; (8, 4, 8) gives (1 << 11) | (1 <<
// 5) | 1 = 0x0821.
uint16_t Pack565(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Copies rows of a longer stride into tightly packed rows; the data is kept when the rows are
// already packed or the bytes cannot hold the stated rows (the upload then refuses them).
platform::Data PackRows(platform::Data data, size_t row_bytes, size_t stride, int32_t height) {
  // A stride of 0, or one no wider than a row, already means packed rows, so nothing is copied.
  if (stride == 0 || stride <= row_bytes || height <= 0) return data;
  const size_t rows = static_cast<size_t>(height);
  // The last row needs only row_bytes, not a full stride: with stride 4, row_bytes 3, height 2 and
  // 8 bytes, 8 / 4 = 2 ≥ 1 and 8 − 4 = 4 ≥ 3, so the rows are packed. The division test comes
  // first, so stride * (rows - 1) in the second test is already known not to exceed the size.
  if (data.size() / stride < rows - 1 || data.size() - stride * (rows - 1) < row_bytes) {
    return data;
  }
  std::vector<uint8_t> packed(row_bytes * rows);
  for (size_t row = 0; row < rows; ++row) {
    std::memcpy(packed.data() + row * row_bytes, data.bytes() + row * stride, row_bytes);
  }
  return platform::Data(std::move(packed));
}

// Premultiplied ARGB32 words (Cairo's pixel: one native-endian word, alpha on top) as R, G, B
// bytes and, with alpha, A. Reading words rather than bytes gives GL's order on any byte order;
// out may be the words themselves, each word being read before its bytes are written.
void WordsToBytes(const uint8_t* words, size_t count, bool with_alpha, uint8_t* out) {
  const size_t texel = with_alpha ? 4 : 3;
  for (size_t i = 0; i < count; ++i) {
    uint32_t word;
    std::memcpy(&word, words + i * 4, sizeof word);
    uint8_t* p = out + i * texel;
    // Red is bits 16–23, green 8–15, blue 0–7 and alpha 24–31; 0x80402010 gives 0x40, 0x20, 0x10
    // and then 0x80.
    p[0] = static_cast<uint8_t>(word >> 16);
    p[1] = static_cast<uint8_t>(word >> 8);
    p[2] = static_cast<uint8_t>(word);
    if (with_alpha) p[3] = static_cast<uint8_t>(word >> 24);
  }
}

}  // namespace

ImageFormatAndType DetermineImageFormatAndType(const platform::Image& image) {
  ImageFormatAndType result;
  result.type = GL_UNSIGNED_BYTE;
  switch (image.format()) {
    case platform::PixelFormat::Gray8:
      result.format = GL_LUMINANCE;
      break;
    case platform::PixelFormat::Alpha8:
      result.format = GL_ALPHA;
      result.has_alpha = true;
      break;
    case platform::PixelFormat::Indexed8:
      result.indexed = true;
      result.format = GL_RGB;
      break;
    case platform::PixelFormat::ARGB32Premultiplied:
      // An opaque image drops alpha and becomes 3-byte RGB; only images that keep alpha are marked
      // premultiplied.
      result.has_alpha = !image.isOpaque();
      result.premultiplied = result.has_alpha;
      result.format = result.has_alpha ? GL_RGBA : GL_RGB;
      break;
  }
  return result;
}

std::optional<IndexedPixelData> CreatePixelDataForIndexedCGImage(const platform::Image& image,
                                                                 int32_t width, int32_t height,
                                                                 uint32_t format,
                                                                 bool to_luminance) {
  // This overrides the caller's format, so even an alpha format is expanded as luminance.
  if (to_luminance) format = GL_LUMINANCE;
  size_t bytes_per_pixel = 0;
  platform::PixelFormat context_format = platform::PixelFormat::Gray8;
  uint32_t result_format = format;
  switch (format) {
    case GL_RGB:
      // RGB palettes are drawn as 4-byte premultiplied words and then rewritten in place as RGBA
      // bytes, hence GL_RGBA.
      bytes_per_pixel = 4;
      context_format = platform::PixelFormat::ARGB32Premultiplied;
      result_format = GL_RGBA;
      break;
    case GL_LUMINANCE:
      bytes_per_pixel = 1;
      break;
    case GL_ALPHA:
    case GL_RGBA:
    case GL_LUMINANCE_ALPHA:
      KRV_REPORT_ERROR_INTERNAL("Unsupported alpha format %d.", static_cast<int>(format));
      return std::nullopt;
    default:
      KRV_REPORT_ERROR_INTERNAL("Unknown format %d.", static_cast<int>(format));
      return std::nullopt;
  }
  // The size is checked after the format, so a bad format is reported first even when the size is
  // bad too.
  if (width <= 0 || height <= 0) {
    KRV_REPORT_ERROR_INTERNAL("Bad context");
    return std::nullopt;
  }
  IndexedPixelData data;
  data.format = result_format;
  const size_t row_bytes = bytes_per_pixel * static_cast<size_t>(width);
  // The context draws straight into data.pixels, so the buffer has its final size before the
  // context is made and is not resized while the context lives.
  data.pixels.assign(row_bytes * static_cast<size_t>(height), 0);
  std::unique_ptr<platform::BitmapContext> context = platform::BitmapContext::createWithMemory(
      data.pixels.data(), width, height, row_bytes, context_format,
      platform::BitmapAlpha::Premultiplied);
  if (context == nullptr) {
    KRV_REPORT_ERROR_INTERNAL("Bad context");
    return std::nullopt;
  }
  // Each pixel takes its palette colour as it is, unfiltered.
  context->setAntialias(false);
  context->drawImage(image, platform::Rect(0, 0, width, height));
  // The context is released before its buffer is rewritten below.
  context.reset();
  // Only the RGBA case holds words; luminance is already one byte per pixel.
  if (bytes_per_pixel == 4) {
    WordsToBytes(data.pixels.data(), static_cast<size_t>(width) * static_cast<size_t>(height), true,
                 data.pixels.data());
  }
  return data;
}

void ConvertRGBA8888ToRGB565(const uint8_t* source, uint16_t* destination, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = source + i * 4;
    const uint16_t packed = Pack565(p[0], p[1], p[2]);
    // The value is stored with memcpy because, when converting in place, the destination is the
    // same memory as the source bytes.
    std::memcpy(destination + i, &packed, sizeof packed);
  }
}

void ConvertRGB888ToRGB565(const uint8_t* source, uint16_t* destination, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = source + i * 3;
    const uint16_t packed = Pack565(p[0], p[1], p[2]);
    std::memcpy(destination + i, &packed, sizeof packed);
  }
}

CFDataImageData::CFDataImageData(platform::Data data, int32_t width, int32_t height,
                                 uint32_t format, uint32_t type, bool has_alpha, bool premultiplied,
                                 size_t bytes_per_row)
    : data_(PackRows(
          std::move(data),
          width > 0 ? static_cast<size_t>(width) * TexelSizeWithFormatType(format, type) : 0,
          bytes_per_row, height)),
      width_(width),
      height_(height),
      format_(format),
      type_(type),
      has_alpha_(has_alpha),
      premultiplied_(premultiplied) {}

bool CFDataImageData::ProvideTextureImage() {
  // BGRA data keeps its order in memory; GL ES takes the internal format as RGBA.
  const uint32_t internal_format = format_ == GL_BGRA_EXT ? GL_RGBA : format_;
  // The byte count goes along, so the upload refuses data shorter than height full rows.
  return UploadTextureImage(internal_format, width_, height_, format_, type_, data_.bytes(),
                            data_.size());
}

bool CFDataImageData::ProvideTextureSubImage(int first_row, int count) {
  // The whole buffer is passed; UploadTextureSubImage checks the row range and offsets to
  // first_row itself.
  return UploadTextureSubImage(width_, height_, first_row, count, format_, type_, data_.bytes(),
                               data_.size());
}

ImageDataSignature CFDataImageData::GetSignature() const {
  // The byte size comes from width × height × texel size, not from data_.size().
  return ImageDataSignature(width_, height_, format_, type_);
}

base::reffed_ptr<ImageData> CFDataImageData::CreateFromCFData(const platform::Data& encoded,
                                                              FormatConversion conversion) {
  std::optional<platform::Error> error;
  // Grey and indexed images are kept in their own formats, which DetermineImageFormatAndType maps
  // to GL_LUMINANCE and to the indexed path.
  std::shared_ptr<platform::Image> image =
      platform::DecodeImage(encoded, &error, platform::kMaxDecodedPixels,
                            /*keepGray=*/true, /*keepIndexed=*/true);
  if (image == nullptr) {
    // A failed decode gives an empty pointer; the decoder's description is logged when it gave
    // one.
    KRVCLog("Unable to create image %s",
            error.has_value() ? error->description().c_str() : "(unknown error)");
    return {};
  }
  return CGImageImageData::CreateFromCGImage(image, conversion);
}

base::reffed_ptr<ImageData> CGImageImageData::CreateFromCGImage(
    const std::shared_ptr<platform::Image>& image, FormatConversion conversion) {
  if (image == nullptr) {
    KRV_REPORT_ERROR_INTERNAL("missing image");
    return {};
  }
  const int32_t width = image->pixelWidth();
  const int32_t height = image->pixelHeight();
  // Computed in size_t so that width × height is not an int product.
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  ImageFormatAndType shape = DetermineImageFormatAndType(*image);
  // This is decided before expansion, where indexed images still report GL_RGB, so they are packed
  // too; kFormatConversionLuminance never takes this path.
  const bool convert_to_565 = shape.format == GL_RGB && conversion == kFormatConversionRGB565;

  std::vector<uint8_t> pixels;
  if (shape.indexed) {
    std::optional<IndexedPixelData> expanded = CreatePixelDataForIndexedCGImage(
        *image, width, height, shape.format, conversion == kFormatConversionLuminance);
    if (!expanded) return {};
    pixels = std::move(expanded->pixels);
    // Expansion replaces GL_RGB with GL_RGBA, or with GL_LUMINANCE.
    shape.format = expanded->format;
  } else if (image->format() == platform::PixelFormat::Gray8) {
    const std::span<const uint8_t> source = image->bytes();
    pixels.assign(source.begin(), source.end());
  } else {
    // Each 4-byte word becomes 4 bytes with alpha or 3 without.
    pixels.resize(count * (shape.has_alpha ? 4 : 3));
    WordsToBytes(image->bytes().data(), count, shape.has_alpha, pixels.data());
  }
  if (convert_to_565) {
    // In place: each 16-bit result is shorter than the pixel it comes from (RGBA for expanded
    // indexed images, RGB for the others).
    auto* packed = reinterpret_cast<uint16_t*>(pixels.data());
    if (shape.indexed) {
      ConvertRGBA8888ToRGB565(pixels.data(), packed, count);
    } else {
      ConvertRGB888ToRGB565(pixels.data(), packed, count);
    }
    // Two bytes per pixel remain; the shrink drops the stale tail left by the wider source.
    pixels.resize(count * 2);
    shape.format = GL_RGB;
    shape.type = GL_UNSIGNED_SHORT_5_6_5;
  }
  // bytes_per_row stays 0, so the rows built above are taken as packed.
  return base::MakeReffed<CGImageImageData>(platform::Data(std::move(pixels)), width, height,
                                            shape.format, shape.type, shape.has_alpha,
                                            shape.premultiplied);
}

}  // namespace ios
}  // namespace renderer
}  // namespace krvcore
