#include "renderer/image_data_cf.h"

#include <cstring>
#include <utility>
#include <vector>

#include "base/internal_report.h"
#include "platform/gl/gles.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "renderer/image_data_upload.h"

namespace krvcore {
namespace renderer {
namespace ios {

namespace {

uint16_t Pack565(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Copies rows of a longer stride into tightly packed rows; the data is kept when the rows are
// already packed or the bytes cannot hold the stated rows (the upload then refuses them).
platform::Data PackRows(platform::Data data, size_t row_bytes, size_t stride, int32_t height) {
  if (stride == 0 || stride <= row_bytes || height <= 0) return data;
  const size_t rows = static_cast<size_t>(height);
  if (data.size() / stride < rows - 1 || data.size() - stride * (rows - 1) < row_bytes) {
    return data;
  }
  std::vector<uint8_t> packed(row_bytes * rows);
  for (size_t row = 0; row < rows; ++row) {
    std::memcpy(packed.data() + row * row_bytes, data.bytes() + row * stride, row_bytes);
  }
  return platform::Data(std::move(packed));
}

}  // namespace

void ConvertRGBA8888ToRGB565(const uint8_t* source, uint16_t* destination, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = source + i * 4;
    const uint16_t packed = Pack565(p[0], p[1], p[2]);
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
  return UploadTextureImage(internal_format, width_, height_, format_, type_, data_.bytes(),
                            data_.size());
}

bool CFDataImageData::ProvideTextureSubImage(int first_row, int count) {
  return UploadTextureSubImage(width_, height_, first_row, count, format_, type_, data_.bytes(),
                               data_.size());
}

ImageDataSignature CFDataImageData::GetSignature() const {
  return ImageDataSignature(width_, height_, format_, type_);
}

base::reffed_ptr<ImageData> CFDataImageData::CreateFromCFData(const platform::Data& encoded,
                                                              FormatConversion conversion) {
  std::optional<platform::Error> error;
  std::shared_ptr<platform::Image> image =
      platform::DecodeImage(encoded, &error, platform::kMaxDecodedPixels,
                            /*keepGray=*/true);
  if (image == nullptr) {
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
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  const std::span<const uint8_t> source = image->bytes();

  if (image->format() == platform::PixelFormat::Gray8) {
    return base::MakeReffed<CGImageImageData>(platform::Data(source.data(), source.size()), width,
                                              height, GL_LUMINANCE, GL_UNSIGNED_BYTE, false, false);
  }

  // Cairo's pixel is one native-endian word with alpha on top; reading it as a word rather than
  // as bytes puts the channels in GL's R, G, B, A order on any byte order.
  const bool opaque = image->isOpaque();
  const size_t out_texel = opaque ? 3 : 4;
  std::vector<uint8_t> pixels(count * out_texel);
  for (size_t i = 0; i < count; ++i) {
    uint32_t word;
    std::memcpy(&word, source.data() + i * 4, sizeof word);
    uint8_t* out = pixels.data() + i * out_texel;
    out[0] = static_cast<uint8_t>(word >> 16);
    out[1] = static_cast<uint8_t>(word >> 8);
    out[2] = static_cast<uint8_t>(word);
    if (!opaque) out[3] = static_cast<uint8_t>(word >> 24);
  }
  if (!opaque) {
    return base::MakeReffed<CGImageImageData>(platform::Data(std::move(pixels)), width, height,
                                              GL_RGBA, GL_UNSIGNED_BYTE, true, true);
  }
  if (conversion == kFormatConversionRGB565) {
    std::vector<uint16_t> packed(count);
    ConvertRGB888ToRGB565(pixels.data(), packed.data(), count);
    return base::MakeReffed<CGImageImageData>(platform::Data(packed.data(), count * 2), width,
                                              height, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false,
                                              false);
  }
  return base::MakeReffed<CGImageImageData>(platform::Data(std::move(pixels)), width, height,
                                            GL_RGB, GL_UNSIGNED_BYTE, false, false);
}

}  // namespace ios
}  // namespace renderer
}  // namespace krvcore
