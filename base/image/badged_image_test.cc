#include "base/image/badged_image.h"

#include <doctest/doctest.h>

#include <cmath>

#include "platform/foundation/device.h"

namespace {

const platform::Color kWhite{1, 1, 1, 1};
const platform::Color kRed{1, 0, 0, 1};

// Counts the pixels inside the rectangle that are far whiter than the red fill.
int CountTextPixels(const platform::Image& image, int x0, int y0, int x1, int y1) {
  int count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const uint32_t rgba = image.rgbaAt(x, y);
      if (((rgba >> 8) & 0xFF) > 0x80) ++count;  // green channel: white text on red
    }
  }
  return count;
}

TEST_CASE("A badge draws its text centred on the rounded fill") {
  auto device = platform::Device::current();
  device->setScreenScale(2.0);
  const platform::TextFont font{"DejaVu Sans", 20, true};
  auto badge = KRVBadgedImage("88", font, kWhite, kRed);
  REQUIRE(badge);
  CHECK(badge->scale() == 2.0);

  const platform::Size text = platform::TextDrawing::measure("88", font);
  REQUIRE(text.width > 16);
  CHECK(badge->pixelWidth() == static_cast<int>(std::ceil((text.width + 4) * 2)));
  CHECK(badge->pixelHeight() == static_cast<int>(std::ceil((text.height + 4) * 2)));

  const int w = badge->pixelWidth(), h = badge->pixelHeight();
  // The corners lie outside the rounded rectangle and stay clear; the middle of the edges is
  // filled.
  CHECK((badge->rgbaAt(0, 0) & 0xFF) == 0);
  CHECK((badge->rgbaAt(w - 1, h - 1) & 0xFF) == 0);
  CHECK(badge->rgbaAt(w / 2, 1) == 0xFF0000FFu);
  CHECK(badge->rgbaAt(1, h / 2) == 0xFF0000FFu);
  // The text's pixels sit in the middle, split between both halves, and not in the margin.
  const int left = CountTextPixels(*badge, 0, 0, w / 2, h);
  const int right = CountTextPixels(*badge, w / 2, 0, w, h);
  CHECK(left > 20);
  CHECK(right > 20);
  CHECK(CountTextPixels(*badge, 0, 0, w, 3) == 0);
  CHECK(CountTextPixels(*badge, 0, 0, 3, h) == 0);

  SUBCASE("the text colour decides the text pixels") {
    auto plain = KRVBadgedImage("88", font, kRed, kRed);
    REQUIRE(plain);
    CHECK(CountTextPixels(*plain, 0, 0, w, h) == 0);
  }
  device->reset();
}

TEST_CASE("A short badge keeps the minimum size and empty text gives none") {
  auto device = platform::Device::current();
  const platform::TextFont small{"DejaVu Sans", 8, false};
  for (double scale : {1.0, 2.0, 3.0}) {
    CAPTURE(scale);
    device->setScreenScale(scale);
    auto badge = KRVBadgedImage("1", small, kWhite, kRed);
    REQUIRE(badge);
    CHECK(badge->size() == platform::Size{16, 16});
    CHECK(CountTextPixels(*badge, 0, 0, badge->pixelWidth(), badge->pixelHeight()) > 0);
  }
  CHECK(KRVBadgedImage("", small, kWhite, kRed) == nullptr);
  device->reset();
}

}  // namespace
