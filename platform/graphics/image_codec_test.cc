/*
 * Round-trips images through the PNG and JPEG codecs and checks the decoded pixels, formats and
 * error codes, then checks how bitmap contexts lay out and draw pixels. Source pixels come from
 * Gradient, a premultiplied ARGB32 image built word by word in native byte order, and comparisons
 * go through rgbaAt, which gives straight colour as 0xRRGGBBAA. Palette PNGs come from
 * MakePalettePNG, so the indexed path of DecodeImage meets files at 8, 4 and 2 bits per pixel.
 * doctest reruns a TEST_CASE body from the top for each SUBCASE, so shared values such as the JPEG
 * and the error start fresh in every subcase.
 */
#include "platform/graphics/image_codec.h"

#include <doctest/doctest.h>

#include <bit>
#include <cstring>

#include "platform/foundation/exception.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/palette_png_test_support.h"

namespace {

// A small opaque gradient with a transparent corner, drawn by hand.
std::shared_ptr<platform::Image> Gradient(int width, int height, bool withAlpha) {
  // Four bytes per pixel, each a native-endian 32-bit word with alpha in the top byte.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Only the top-left pixel is half transparent, and only when withAlpha is set; every other
      // pixel is opaque.
      uint32_t a = (withAlpha && x == 0 && y == 0) ? 0x80 : 0xFF;
      // Red rises with x and green with y, and each channel is multiplied by alpha so the word
      // stays premultiplied. For example, at x = 6 of width 13 with a = 0xFF, red is 6 * 255 / 13
      // = 117.
      uint32_t r = (x * 255 / width) * a / 255, g = (y * 255 / height) * a / 255,
               b = 0x40 * a / 255;
      uint32_t word = a << 24 | r << 16 | g << 8 | b;
      std::memcpy(&pixels[(static_cast<size_t>(y) * width + x) * 4], &word, 4);
    }
  }
  return platform::Image::withPixels(width, height, platform::PixelFormat::ARGB32Premultiplied,
                                     std::move(pixels), 1.0, !withAlpha);
}

}  // namespace

// Exact equality holds because PNG is lossless. The half-transparent corner checks that alpha
// survives the round trip and that the decoded image is not reported as opaque.
TEST_CASE("PNG encodes and decodes to the same pixels") {
  auto image = Gradient(13, 7, true);
  auto png = platform::EncodePNG(*image);
  REQUIRE(png);
  std::optional<platform::Error> error;
  auto decoded = platform::DecodeImage(*png, &error);
  REQUIRE(decoded);
  CHECK(decoded->pixelWidth() == 13);
  CHECK(decoded->pixelHeight() == 7);
  CHECK_FALSE(decoded->isOpaque());
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 13; ++x) CHECK(decoded->rgbaAt(x, y) == image->rgbaAt(x, y));
  }
}

TEST_CASE("Palette PNGs stay indexed when asked") {
  using platform::testing::PaletteColor;
  // Three colours need at least 2 bits per index, which lets the loop below try depths 8, 4 and 2.
  const std::vector<PaletteColor> palette = {{200, 10, 20}, {0, 128, 255}, {30, 40, 50}};
  // 5 x 3, so that rows at 4 bits per pixel end half-way through a byte.
  const std::vector<uint8_t> indices = {0, 1, 2, 1, 0, 2, 2, 1, 0, 0, 1, 0, 2, 2, 1};
  // The expected straight RGBA of an index is its palette colour with full alpha, because no tRNS
  // chunk is written here.
  auto rgbaOf = [&](uint8_t index) {
    const PaletteColor& c = palette[index];
    return uint32_t{c.r} << 24 | uint32_t{c.g} << 16 | uint32_t{c.b} << 8 | 0xFF;
  };
  for (const int depth : {8, 4, 2}) {
    CAPTURE(depth);
    const platform::Data png = platform::testing::MakePalettePNG(5, 3, depth, palette, indices);
    std::optional<platform::Error> error;
    // keepIndexed is the last argument, and the cap stays at its default, so only the indexed
    // choice differs from the expanded decode below.
    auto indexed = platform::DecodeImage(png, &error, platform::kMaxDecodedPixels, false, true);
    REQUIRE(indexed);
    CHECK(indexed->format() == platform::PixelFormat::Indexed8);
    CHECK(indexed->isOpaque());
    // One byte per pixel whatever the file's bit depth: a 5-pixel row at 2 bits packs into 2 bytes
    // in the file but unpacks to 5 bytes here.
    CHECK(indexed->bytesPerRow() == 5);
    // The palette is stored as RGB triples, so only its length being a multiple of 3 is checked.
    CHECK(indexed->palette().size() % 3 == 0);
    // Without keepIndexed the same file expands to premultiplied ARGB32, and both decodes must
    // show the same colours.
    auto expanded = platform::DecodeImage(png);
    REQUIRE(expanded);
    CHECK(expanded->format() == platform::PixelFormat::ARGB32Premultiplied);
    for (int i = 0; i < 15; ++i) {
      // Index i walks the rows left to right; for example, i = 7 is x = 2, y = 1.
      const int x = i % 5, y = i / 5;
      CHECK(indexed->rgbaAt(x, y) == rgbaOf(indices[i]));
      CHECK(expanded->rgbaAt(x, y) == rgbaOf(indices[i]));
    }
  }

  // Alphas {255, 0, 255} make palette entry 1 transparent, so keepIndexed gives way to expansion.
  // Pixel (1, 0) holds index 1 and reads as all-zero straight RGBA.
  SUBCASE("a palette with transparency is expanded anyway") {
    const platform::Data png =
        platform::testing::MakePalettePNG(5, 3, 8, palette, indices, {255, 0, 255});
    auto image = platform::DecodeImage(png, nullptr, platform::kMaxDecodedPixels, false, true);
    REQUIRE(image);
    CHECK(image->format() == platform::PixelFormat::ARGB32Premultiplied);
    CHECK(image->rgbaAt(1, 0) == 0u);
  }
  // A crop starting at (1, 1) puts indices[6] at its origin, since 1 * 5 + 1 = 6. The PNG round
  // trip and drawing into colour and grey contexts must all resolve indices through the palette.
  // The grey check uses indices[7], colour (0, 128, 255).
  SUBCASE("indexed images crop, encode and draw as their colours") {
    auto image = platform::DecodeImage(platform::testing::MakePalettePNG(5, 3, 8, palette, indices),
                                       nullptr, platform::kMaxDecodedPixels, false, true);
    REQUIRE(image);
    auto part = image->cropped(1, 1, 3, 2);
    REQUIRE(part);
    CHECK(part->format() == platform::PixelFormat::Indexed8);
    CHECK(part->rgbaAt(0, 0) == rgbaOf(indices[6]));
    auto again = platform::DecodeImage(*platform::EncodePNG(*image));
    REQUIRE(again);
    CHECK(again->rgbaAt(4, 2) == rgbaOf(indices[14]));
    auto colour = platform::BitmapContext::createRGB(5, 3);
    colour->setAntialias(false);
    colour->drawImage(*image, platform::Rect(0, 0, 5, 3));
    CHECK(colour->makeImage(1)->rgbaAt(2, 1) == rgbaOf(indices[7]));
    auto grey = platform::BitmapContext::createGray(5, 3);
    grey->drawImage(*image, platform::Rect(0, 0, 5, 3));
    // Rec. 601 luma of (0, 128, 255).
    CHECK(grey->bytes()[7] == 104);
  }
  // Construction throws on index 2 with a two-colour palette, on a 4-byte palette that is not a
  // multiple of 3, and on Indexed8 pixels passed through withPixels with no palette.
  SUBCASE("indexed pixels are checked against their palette") {
    CHECK_THROWS_AS(platform::Image::withIndexedPixels(2, 1, {0, 2}, {1, 2, 3, 4, 5, 6}),
                    platform::Exception);
    CHECK_THROWS_AS(platform::Image::withIndexedPixels(2, 1, {0, 1}, {1, 2, 3, 4}),
                    platform::Exception);
    CHECK_THROWS_AS(platform::Image::withPixels(1, 1, platform::PixelFormat::Indexed8, {0}),
                    platform::Exception);
  }
}

// The shared source is an opaque 32 x 16 gradient encoded at quality 90.
TEST_CASE("JPEG decoding") {
  auto image = Gradient(32, 16, false);
  auto jpeg = platform::EncodeJPEG(*image, 90);
  REQUIRE(jpeg);
  std::optional<platform::Error> error;

  SUBCASE("decodes close to the source") {
    auto decoded = platform::DecodeImage(*jpeg, &error);
    REQUIRE(decoded);
    CHECK(decoded->isOpaque());
    CHECK(decoded->pixelWidth() == 32);
    // JPEG is lossy, so red, green and blue (shifts 24, 16 and 8) are each compared within 11
    // rather than exactly. Alpha in the low byte is left out.
    uint32_t expected = image->rgbaAt(20, 10), actual = decoded->rgbaAt(20, 10);
    for (int shift = 8; shift <= 24; shift += 8) {
      CHECK(std::abs(int((expected >> shift) & 0xFF) - int((actual >> shift) & 0xFF)) < 12);
    }
  }
  SUBCASE("the pixel cap refuses large images before decoding") {
    // A cap of 511 is one below the 32 * 16 = 512 pixels, the largest cap that still refuses this
    // image.
    CHECK_FALSE(platform::DecodeImage(*jpeg, &error, 32 * 16 - 1));
    REQUIRE(error);
    CHECK(error->code == platform::kImageCodecErrorTooLarge);
  }
  SUBCASE("truncated and unknown data fail with an error") {
    // The first 40 bytes still read as JPEG but end early, giving Corrupt. GIF data is not a
    // format DecodeImage reads, so it gives UnknownFormat.
    CHECK_FALSE(platform::DecodeImage(jpeg->slice(0, 40), &error));
    REQUIRE(error);
    CHECK(error->code == platform::kImageCodecErrorCorrupt);
    CHECK_FALSE(platform::DecodeImage(platform::Data::fromString("GIF89a"), &error));
    CHECK(error->code == platform::kImageCodecErrorUnknownFormat);
  }
}

TEST_CASE("Bitmap contexts draw in the Cairo pixel layout") {
  SUBCASE("colour context words are premultiplied ARGB in native order") {
    auto context = platform::BitmapContext::createRGB(4, 4);
    REQUIRE(context);
    // Half-transparent red over 2 of the 4 columns stores alpha 0x80 and a premultiplied red of
    // 0x80.
    context->setFillColor({1, 0, 0, 0.5});
    context->fillRect({0, 0, 2, 4});
    uint32_t word;
    std::memcpy(&word, context->bytes().data(), 4);
    CHECK((word >> 24) == 0x80);
    CHECK(((word >> 16) & 0xFF) == 0x80);
    // The byte check holds only where the word's high byte comes last in memory, so it runs on
    // little-endian hosts alone.
    if constexpr (std::endian::native == std::endian::little) {
      CHECK(context->bytes()[3] == 0x80);  // alpha is the fourth byte in memory
    }
    // At scale 2 the 4-pixel context is 2 x 2 points. Pixel (0, 0) reads back as straight red at
    // alpha 0x80, and column 3, never filled, reads as 0.
    auto snapshot = context->makeImage(2.0);
    CHECK(snapshot->size() == platform::Size{2, 2});
    CHECK(snapshot->rgbaAt(0, 0) == 0xFF000080u);
    CHECK(snapshot->rgbaAt(3, 0) == 0u);
  }
  SUBCASE("y runs down from the top-left corner") {
    auto context = platform::BitmapContext::createRGB(2, 2);
    context->setFillColor({0, 0, 1, 1});
    // Filling the first unit row colours y = 0, so row 0 is the top of the bitmap.
    context->fillRect({0, 0, 2, 1});
    auto snapshot = context->makeImage();
    CHECK(snapshot->rgbaAt(1, 0) == 0x0000FFFFu);
    CHECK(snapshot->rgbaAt(1, 1) == 0u);
  }
  SUBCASE("grey context keeps an explicit luminance buffer") {
    auto context = platform::BitmapContext::createGray(8, 8);
    REQUIRE(context);
    CHECK(context->bytesPerRow() == 8);
    context->setFillColor(platform::Color::white(1));
    context->moveTo(0, 0);
    context->lineTo(8, 0);
    context->lineTo(8, 4);
    context->lineTo(0, 4);
    context->closePath();
    // The path covers rows 0 to 3, so byte 0 is white and the first byte of row 7 stays 0.
    context->fillPath();
    CHECK(context->bytes()[0] == 255);
    CHECK(context->bytes()[8 * 7] == 0);
    // A colour image drawn into grey becomes its luminance.
    auto green = Gradient(1, 1, false);
    context->drawImage(*green, {0, 0, 8, 8});
    uint32_t rgba = green->rgbaAt(0, 0);
    int expected =
        int(((rgba >> 24) * 299 + ((rgba >> 16) & 0xFF) * 587 + ((rgba >> 8) & 0xFF) * 114 + 500) /
            1000);
    // Byte 27 is row 3, column 3 (3 * 8 + 3), inside the area the one-pixel image is stretched
    // over. A difference of 1 allows for rounding.
    CHECK(std::abs(context->bytes()[27] - expected) <= 1);
    CHECK(context->makeImage()->format() == platform::PixelFormat::Gray8);
  }
  SUBCASE("caller memory and blend modes") {
    std::vector<uint32_t> memory(4 * 2, 0xFF00FF00u);
    auto context = platform::BitmapContext::createWithMemory(
        reinterpret_cast<uint8_t*>(memory.data()), 4, 2, 16,
        platform::PixelFormat::ARGB32Premultiplied, platform::BitmapAlpha::Premultiplied);
    REQUIRE(context);
    // Copy writes the fill as is, even fully transparent, rather than blending over the pixel. So
    // pixel 0 becomes 0 while its neighbour keeps its word.
    context->setBlendMode(platform::BlendMode::Copy);
    context->setFillColor({0, 0, 0, 0});
    context->fillRect({0, 0, 1, 1});
    CHECK(memory[0] == 0u);
    CHECK(memory[1] == 0xFF00FF00u);
    // A stride of 8 bytes is shorter than 4 pixels of 4 bytes each, and a width of 0 is refused
    // too, so both creations give null.
    CHECK_FALSE(platform::BitmapContext::createWithMemory(
        reinterpret_cast<uint8_t*>(memory.data()), 4, 2, 8,
        platform::PixelFormat::ARGB32Premultiplied, platform::BitmapAlpha::Premultiplied));
    CHECK_FALSE(platform::BitmapContext::createRGB(0, 4));
  }
}
