/*
 * Checks KRVTintedImage on one row of full, half and no coverage. A missing colour returns the
 * image itself and a missing image returns null. Opaque pixels take the tint, the half-covered
 * pixel gets about half alpha in the tint's colour, and the transparent pixel stays transparent.
 */
#include "base/tinted_image.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/device_utils.h"

namespace {

// A 4 × 1 image at the screen's scale: opaque white, opaque black, half-covered white
// (premultiplied) and transparent.
std::shared_ptr<platform::Image> CoverageImage() {
  const uint32_t words[] = {0xffffffff, 0xff000000, 0x80808080, 0x00000000};
  std::vector<uint8_t> bytes(sizeof words);
  std::memcpy(bytes.data(), words, sizeof words);
  return platform::Image::withPixels(4, 1, platform::PixelFormat::ARGB32Premultiplied,
                                     std::move(bytes), KRVScreenScale());
}

// The byte at shift of an RGBA word: 24 red, 16 green, 8 blue, 0 alpha.
int Channel(uint32_t rgba, int shift) { return static_cast<int>((rgba >> shift) & 0xff); }

TEST_CASE("Tinted images take the colour where the image has coverage") {
  const auto image = CoverageImage();
  SUBCASE("no colour gives the image itself") {
    CHECK(KRVTintedImage(image, std::nullopt) == image);
    CHECK(KRVTintedImage(nullptr, platform::Color{1, 0, 0, 1}) == nullptr);
  }
  SUBCASE("pixels") {
    const platform::Color tint{0.2, 0.4, 0.8, 1};
    const auto tinted = KRVTintedImage(image, tint);
    REQUIRE(tinted != nullptr);
    CHECK(tinted != image);
    CHECK(tinted->scale() == KRVScreenScale());
    CHECK(tinted->size() == image->size());
    CHECK(tinted->pixelWidth() == 4);
    CHECK(tinted->pixelHeight() == 1);
    CHECK_FALSE(tinted->isOpaque());
    // Whatever colour the image had, opaque pixels become the tint.
    CHECK(tinted->rgbaAt(0, 0) == 0x3366ccff);
    CHECK(tinted->rgbaAt(1, 0) == 0x3366ccff);
    const uint32_t half = tinted->rgbaAt(2, 0);
    // Half coverage allows rounding: alpha within 1 of 128, colour within 2 of the tint.
    CHECK(std::abs(Channel(half, 0) - 128) <= 1);
    CHECK(std::abs(Channel(half, 24) - 0x33) <= 2);
    CHECK(std::abs(Channel(half, 16) - 0x66) <= 2);
    CHECK(std::abs(Channel(half, 8) - 0xcc) <= 2);
    CHECK(Channel(tinted->rgbaAt(3, 0), 0) == 0);
  }
  SUBCASE("a translucent tint keeps its own alpha on opaque pixels") {
    const auto tinted = KRVTintedImage(image, platform::Color{1, 1, 1, 0.5});
    REQUIRE(tinted != nullptr);
    // A half-alpha tint on an opaque pixel gives alpha near 128.
    CHECK(std::abs(Channel(tinted->rgbaAt(1, 0), 0) - 128) <= 1);
    // The transparent pixel stays transparent under any tint.
    CHECK(Channel(tinted->rgbaAt(3, 0), 0) == 0);
  }
}

}  // namespace
