/*
 * Checks hex strings for exact, truncated, grey and out-of-range colours. It also checks that
 * every byte survives packing into a colour and back, and that vector colours copy RGBA and spread
 * a grey into three channels.
 */
#include "base/color_utils.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <cstdio>

namespace {

TEST_CASE("Colour hex strings") {
  struct Case {
    platform::Color color;
    const char* hex;
  };
  // 0.5 × 255 is 127.5 and 0.0039 × 255 is about 0.99, giving 0x7f and 0x00; for the grey, 0.2 and
  // 0.4 give 51 and 102, which are 0x33 and 0x66.
  const Case cases[] = {
      {{1, 0, 0, 1}, "0xff0000ff"},
      {{0, 0, 0, 0}, "0x00000000"},
      // Truncation, not rounding: 0.999 × 255 is 254.7.
      {{0.999, 0.5, 0.0039, 1}, "0xfe7f00ff"},
      {platform::Color::white(0.2, 0.4), "0x33333366"},
      // Out-of-range components are held to 0..1.
      {{-0.5, 2, 0, 1}, "0x00ff00ff"},
  };
  for (const Case& c : cases) CHECK(KRVHexStringForColorRef(c.color) == c.hex);
}

TEST_CASE("Colours from packed RGBA round trip through their hex strings") {
  const platform::Color color = KRVx_RTWUIColorFromRGBA(0x1a2b3c4d);
  CHECK(color.red == doctest::Approx(0x1a / 255.0));
  CHECK(color.green == doctest::Approx(0x2b / 255.0));
  CHECK(color.blue == doctest::Approx(0x3c / 255.0));
  CHECK(color.alpha == doctest::Approx(0x4d / 255.0));
  // Every byte value survives packing, dividing by 255 and the truncating hex form.
  for (uint32_t b = 0; b < 256; ++b) {
    // Each position gets a different value from b, so a swapped component would show in the text.
    // Because "%08x" prints the word in the same RRGGBBAA order, the expected text is the packed
    // value itself.
    const uint32_t rgba = (b << 24) | ((255 - b) << 16) | (b ^ 0x5a) << 8 | b;
    char expected[16];
    snprintf(expected, sizeof expected, "0x%08x", rgba);
    CHECK(KRVHexStringForColorRef(KRVx_RTWUIColorFromRGBA(rgba)) == expected);
  }
}

TEST_CASE("Vector colours from RGB and grey colours") {
  using krvcore::utils::krvutils::VectorColorForUIColor;
  const auto rgb = VectorColorForUIColor({0.25, 0.5, 0.75, 0.125});
  CHECK(rgb == std::array<float, 4>{0.25f, 0.5f, 0.75f, 0.125f});
  const auto grey = VectorColorForUIColor(platform::Color::white(0.5, 0.25));
  CHECK(grey == std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.25f});
}

}  // namespace
