/*
 * Checks the texture image pieces with doctest. These cover texel sizes, signature keys and byte
 * sizes, and in-place RGB565 packing. They also cover the GL format, type and bytes
 * CreateFromCGImage makes from premultiplied, opaque, grey and indexed images, row packing in
 * CFDataImageData, and indexed expansion from built images and from a palette PNG through
 * CreateFromCFData.
 */
#include "renderer/image_data.h"

#include <doctest/doctest.h>

#include <cstring>
#include <vector>

#include "platform/gl/gles.h"
#include "platform/graphics/image.h"
#include "platform/graphics/palette_png_test_support.h"
#include "renderer/image_data_cf.h"

namespace image_data_cases {

using namespace krvcore::renderer;
using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;

TEST_CASE("GL texture image data shapes and RGB565 packing") {
  SUBCASE("texel sizes") {
    struct Row {
      uint32_t format, type, bytes;
    };
    // Packed 16-bit types take 2 bytes whatever the format; GL_FLOAT and GL_DEPTH_COMPONENT are
    // pairs answered with 0.
    const Row rows[] = {{GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2},
                        {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2},
                        {GL_ALPHA, GL_UNSIGNED_BYTE, 1},
                        {GL_LUMINANCE, GL_UNSIGNED_BYTE, 1},
                        {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2},
                        {GL_RGB, GL_UNSIGNED_BYTE, 3},
                        {GL_RGBA, GL_UNSIGNED_BYTE, 4},
                        {GL_RGBA, GL_FLOAT, 0},
                        {GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, 0}};
    for (const Row& row : rows) CHECK(TexelSizeWithFormatType(row.format, row.type) == row.bytes);
  }
  SUBCASE("signatures depend on the shape only") {
    const ImageDataSignature rgba(256, 256, GL_RGBA, GL_UNSIGNED_BYTE);
    // 256 × 256 texels × 4 bytes per RGBA texel = 262144.
    CHECK(rgba.byte_size == 262144);
    // Width sits in the top 16 bits, then height, then format, with type in the low 16.
    CHECK(rgba.key == ((uint64_t{256} << 48) | (uint64_t{256} << 32) | (uint64_t{GL_RGBA} << 16) |
                       GL_UNSIGNED_BYTE));
    auto a = MakeReffed<MutableImageData>(256, 256, GL_RGBA, GL_UNSIGNED_BYTE, true, true);
    auto b = MakeReffed<MutableImageData>(256, 256, GL_RGBA, GL_UNSIGNED_BYTE, true, true);
    // Changing a pixel leaves the signature alone: it describes the shape, not the contents.
    b->pixels()[7] = 99;
    CHECK(a->GetSignature() == b->GetSignature());
    CHECK(a->GetSignature() == rgba);
    // EmptyImageData defaults to GL_RGB / GL_UNSIGNED_SHORT_5_6_5, so the same size still gives
    // another signature.
    CHECK(EmptyImageData(256, 256).GetSignature() != rgba);
    CHECK(ImageDataSignature() == ImageDataSignature(0, 0, 0, 0, 0));
  }
  SUBCASE("565 packing, in place") {
    uint8_t rgb[] = {255, 255, 255, 8, 4, 8};
    uint16_t out[2];
    ios::ConvertRGB888ToRGB565(rgb, out, 2);
    // 255, 255, 255 keeps every top bit, giving 0xFFFF; 8, 4, 8 gives (1 << 11) | (1 << 5) | 1 =
    // 0x0821.
    CHECK(out[0] == 0xFFFF);
    CHECK(out[1] == 0x0821);
    uint16_t rgba_words[4];
    const uint8_t rgba[] = {255, 255, 255, 0, 8, 4, 8, 77};
    std::memcpy(rgba_words, rgba, sizeof rgba);
    auto* bytes = reinterpret_cast<uint8_t*>(rgba_words);
    // bytes and rgba_words are the same memory, so this tests in-place packing; each pixel's
    // fourth byte (0, then 77) is ignored.
    ios::ConvertRGBA8888ToRGB565(bytes, rgba_words, 2);
    CHECK(rgba_words[0] == 0xFFFF);
    CHECK(rgba_words[1] == 0x0821);
  }
}

namespace {
// One premultiplied ARGB32 pixel as Cairo stores it: a native-endian word.
void PutWord(std::vector<uint8_t>& bytes, size_t index, uint32_t argb) {
  std::memcpy(bytes.data() + index * 4, &argb, 4);
}
}  // namespace

TEST_CASE("GL texture image data from decoded images") {
  std::vector<uint8_t> argb(2 * 4);
  PutWord(argb, 0, 0x80402010);  // alpha 0x80, premultiplied r 0x40 g 0x20 b 0x10
  // Opaque, with red 0xFF, green 0 and blue 0x08.
  PutWord(argb, 1, 0xFFFF0008);

  SUBCASE("an image with alpha becomes premultiplied R, G, B, A bytes") {
    auto image =
        platform::Image::withPixels(2, 1, platform::PixelFormat::ARGB32Premultiplied, argb);
    // RGB565 is requested but applies only to GL_RGB, so the image with alpha stays as RGBA bytes.
    auto data = ios::CGImageImageData::CreateFromCGImage(image, ios::kFormatConversionRGB565);
    REQUIRE(data != nullptr);
    auto* cf = static_cast<ios::CFDataImageData*>(data.get());
    CHECK(cf->format() == GL_RGBA);
    CHECK(cf->type() == GL_UNSIGNED_BYTE);
    CHECK(data->HasAlpha());
    CHECK(data->IsPremultiplied());
    // Each word comes out as red, green, blue, alpha, whatever the host's byte order.
    const std::vector<uint8_t> expected = {0x40, 0x20, 0x10, 0x80, 0xFF, 0x00, 0x08, 0xFF};
    CHECK(std::vector<uint8_t>(cf->data().begin(), cf->data().end()) == expected);
  }
  SUBCASE("an opaque image drops the skipped byte, and 565 halves it") {
    auto image = platform::Image::withPixels(2, 1, platform::PixelFormat::ARGB32Premultiplied, argb,
                                             1.0, /*opaque=*/true);
    auto rgb = ios::CGImageImageData::CreateFromCGImage(image, ios::kFormatConversionNone);
    auto* cf = static_cast<ios::CFDataImageData*>(rgb.get());
    CHECK(cf->format() == GL_RGB);
    CHECK(cf->type() == GL_UNSIGNED_BYTE);
    CHECK_FALSE(rgb->HasAlpha());
    // Two pixels of 3 bytes each; with 565 they take 2 each, 4 in all, and the signature's byte
    // size follows the new type.
    CHECK(cf->data().size() == 6);
    auto packed = ios::CGImageImageData::CreateFromCGImage(image, ios::kFormatConversionRGB565);
    auto* cf565 = static_cast<ios::CFDataImageData*>(packed.get());
    CHECK(cf565->type() == GL_UNSIGNED_SHORT_5_6_5);
    CHECK(cf565->data().size() == 4);
    CHECK(packed->GetSignature().byte_size == 4);
  }
  SUBCASE("a grey image becomes luminance; no image gives nothing") {
    auto image = platform::Image::withPixels(3, 1, platform::PixelFormat::Gray8, {1, 2, 3});
    auto grey = ios::CGImageImageData::CreateFromCGImage(image, ios::kFormatConversionNone);
    CHECK(static_cast<ios::CFDataImageData*>(grey.get())->format() == GL_LUMINANCE);
    CHECK(ios::CGImageImageData::CreateFromCGImage(nullptr, ios::kFormatConversionNone) == nullptr);
    // Bytes that do not decode give an empty pointer.
    CHECK(ios::CFDataImageData::CreateFromCFData(platform::Data::fromString("not an image"),
                                                 ios::kFormatConversionNone) == nullptr);
  }
  SUBCASE("rows with a longer stride are packed") {
    const std::vector<uint8_t> padded = {1, 2, 3, 9, 4, 5, 6, 9};  // two RGB rows of one texel
    // bytes_per_row 4 for 3-byte rows: the constructor drops the padding byte 9 from each row.
    auto data = MakeReffed<ios::CFDataImageData>(platform::Data(padded), 1, 2, GL_RGB,
                                                 GL_UNSIGNED_BYTE, false, false, 4);
    const std::vector<uint8_t> packed = {1, 2, 3, 4, 5, 6};
    CHECK(std::vector<uint8_t>(data->data().begin(), data->data().end()) == packed);
  }
}

TEST_CASE("GL texture formats of decoded images and indexed expansion") {
  SUBCASE("each kind of image maps to its format") {
    std::vector<uint8_t> word(4, 0xFF);
    struct Row {
      const char* name;
      std::shared_ptr<platform::Image> image;
      uint32_t format;
      bool indexed, has_alpha, premultiplied;
    };
    const Row rows[] = {
        {"premultiplied",
         platform::Image::withPixels(1, 1, platform::PixelFormat::ARGB32Premultiplied, word),
         GL_RGBA, false, true, true},
        {"opaque",
         platform::Image::withPixels(1, 1, platform::PixelFormat::ARGB32Premultiplied, word, 1.0,
                                     true),
         GL_RGB, false, false, false},
        {"grey", platform::Image::withPixels(1, 1, platform::PixelFormat::Gray8, {7}), GL_LUMINANCE,
         false, false, false},
        {"indexed", platform::Image::withIndexedPixels(1, 1, {0}, {1, 2, 3}), GL_RGB, true, false,
         false},
    };
    for (const Row& row : rows) {
      CAPTURE(row.name);
      const ios::ImageFormatAndType shape = ios::DetermineImageFormatAndType(*row.image);
      CHECK(shape.format == row.format);
      CHECK(shape.type == GL_UNSIGNED_BYTE);
      CHECK(shape.indexed == row.indexed);
      CHECK(shape.has_alpha == row.has_alpha);
      CHECK(shape.premultiplied == row.premultiplied);
    }
  }
  // Two rows of three: red, cyan, white / blue, red, cyan.
  auto image = platform::Image::withIndexedPixels(
      3, 2, {0, 1, 2, 3, 0, 1}, {255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 255});
  SUBCASE("an RGB palette expands to RGBA, or to luminance") {
    // Each index picks its palette colour, and every expanded pixel is opaque (alpha 255).
    auto rgba = ios::CreatePixelDataForIndexedCGImage(*image, 3, 2, GL_RGB, false);
    REQUIRE(rgba);
    CHECK(rgba->format == GL_RGBA);
    const std::vector<uint8_t> expected = {255, 0,   0,   255, 0, 255, 255, 255,
                                           255, 255, 255, 255, 0, 0,   255, 255,
                                           255, 0,   0,   255, 0, 255, 255, 255};
    CHECK(rgba->pixels == expected);
    // to_luminance overrides the GL_RGB passed in.
    auto grey = ios::CreatePixelDataForIndexedCGImage(*image, 3, 2, GL_RGB, true);
    REQUIRE(grey);
    CHECK(grey->format == GL_LUMINANCE);
    // Rec. 601 luma of each colour.
    CHECK(grey->pixels == std::vector<uint8_t>{76, 179, 255, 29, 76, 179});
  }
  SUBCASE("formats with alpha and unknown ones are refused") {
    for (const uint32_t format : {uint32_t{GL_RGBA}, uint32_t{GL_ALPHA},
                                  uint32_t{GL_LUMINANCE_ALPHA}, uint32_t{GL_DEPTH_COMPONENT}}) {
      CAPTURE(format);
      // GL_RGBA, GL_ALPHA and GL_LUMINANCE_ALPHA are refused as alpha formats, and
      // GL_DEPTH_COMPONENT as an unknown one.
      CHECK_FALSE(ios::CreatePixelDataForIndexedCGImage(*image, 3, 2, format, false));
    }
    // Width 0 passes the format switch but fails the size check.
    CHECK_FALSE(ios::CreatePixelDataForIndexedCGImage(*image, 0, 2, GL_RGB, false));
  }
  SUBCASE("a palette PNG becomes RGBA, RGB565 or luminance by the conversion") {
    using platform::testing::PaletteColor;
    const platform::Data png = platform::testing::MakePalettePNG(
        3, 2, 4, {{255, 0, 0}, {0, 255, 255}, {255, 255, 255}, {0, 0, 255}}, {0, 1, 2, 3, 0, 1});
    struct Row {
      ios::FormatConversion conversion;
      uint32_t format, type;
      size_t bytes;
    };
    // Six pixels: 4 bytes each as RGBA = 24, 2 each as RGB565 = 12, 1 each as luminance = 6.
    const Row rows[] = {{ios::kFormatConversionNone, GL_RGBA, GL_UNSIGNED_BYTE, 24},
                        {ios::kFormatConversionRGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 12},
                        {ios::kFormatConversionLuminance, GL_LUMINANCE, GL_UNSIGNED_BYTE, 6}};
    for (const Row& row : rows) {
      CAPTURE(row.conversion);
      auto data = ios::CFDataImageData::CreateFromCFData(png, row.conversion);
      REQUIRE(data != nullptr);
      auto* cf = static_cast<ios::CFDataImageData*>(data.get());
      CHECK(cf->format() == row.format);
      CHECK(cf->type() == row.type);
      CHECK(cf->data().size() == row.bytes);
      CHECK(data->GetSignature().byte_size == row.bytes);
      // Indexed images never set has_alpha, even when expanded to RGBA.
      CHECK_FALSE(data->HasAlpha());
    }
  }
}

}  // namespace image_data_cases
