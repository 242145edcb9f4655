/*
 * Tests size fitting through a table of cases, scaling at a forced screen scale of 2, the scoped
 * bitmap holders, and the reporting of data that cannot be decoded.
 */
#include "base/image/image_util.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>

#include "base/image/scoped_bitmap_context.h"
#include "platform/foundation/device.h"

TEST_CASE("Size fitting") {
  struct Case {
    platform::Size size, bounds;
    bool shrink;
    platform::Size expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // For 100 x 50 in 300 x 300, r = min(3, 6) = 3, giving 300 x 150. For 600 x 300, r = 0.5, which
  // is applied only when shrinking is allowed.
  const Case cases[] = {
      {{100, 50}, {300, 300}, false, {300, 150}},
      {{100, 50}, {300, 300}, true, {300, 150}},
      {{600, 300}, {300, 300}, true, {300, 150}},
      {{600, 300}, {300, 300}, false, {600, 300}},
      {{3, 3}, {333.9, 1000}, false, {333, 333}},
      // No ratio exists for empty or unbounded sizes: unchanged.
      {{0, 50}, {300, 300}, true, {0, 50}},
      {{100, -1}, {300, 300}, true, {100, -1}},
      {{inf, 10}, {300, 300}, true, {inf, 10}},
      {{10, 10}, {inf, inf}, true, {10, 10}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.size.width);
    CAPTURE(c.bounds.width);
    platform::Size fitted = KRVScaleSizeToFitBoundingSize(c.size, c.bounds, c.shrink);
    CHECK(fitted.width == c.expected.width);
    CHECK(fitted.height == c.expected.height);
  }
  CHECK(KRVScaleUpRect({600, 300}, {300, 300}) == platform::Size{600, 300});
  CHECK(KRVScaleRectToMaximalSize({600, 300}, {300, 300}) == platform::Size{300, 150});
}

TEST_CASE("Image scaling draws at the screen scale") {
  // The screen scale is global device state, so it is reset at the end of the case.
  platform::Device::current()->setScreenScale(2);
  krvcore::utils::ScopedRGBBitmapContext context(40, 20);
  REQUIRE(context);
  context->setFillColor({0, 1, 0, 1});
  context->fillRect({0, 0, 40, 20});
  auto image = context.GetUIImage(2, platform::ImageOrientation::Up);
  REQUIRE(image);
  // 40 x 20 pixels at scale 2 make 20 x 10 points.
  CHECK(image->size() == platform::Size{20, 10});

  CHECK(KRVScaleUpImage(image, {10, 10}) == image);  // would need shrinking
  // r = min(60 / 20, 60 / 10) = 3, giving 60 x 30 points, which are 120 pixels wide at scale 2.
  auto up = KRVScaleUpImage(image, {60, 60});
  REQUIRE(up);
  CHECK(up->size() == platform::Size{60, 30});
  CHECK(up->pixelWidth() == 120);
  CHECK(up->rgbaAt(60, 30) == 0x00FF00FFu);
  auto narrow = KRVScaleImageToWidth(image, 10);
  CHECK(narrow->size() == platform::Size{10, 5});
  CHECK(KRVScaleImageToWidth(image, 20) == image);
  auto exact = KRVScaleImageToSize(image, {7, 7});
  CHECK(exact->size() == platform::Size{7, 7});
  // Opaque because KRVScaleImageExact draws into a NoneSkip context.
  CHECK(exact->isOpaque());
  platform::Device::current()->reset();
}

TEST_CASE("Scoped bitmap contexts") {
  krvcore::utils::ScopedGrayBitmapContext gray(16, 8);
  REQUIRE(gray);
  gray->setFillColor(platform::Color::white(0.5));
  gray->fillRect({0, 0, 16, 8});
  auto image = gray.CreateCGImage();
  REQUIRE(image);
  CHECK(image->format() == platform::PixelFormat::Gray8);
  // A grey of 0.5 is stored as 128 of 255.
  CHECK(image->bytes()[0] == 128);
  // Creating a 0 x 0 context fails, which leaves the holder empty and its snapshot null.
  krvcore::utils::ScopedRGBBitmapContext failed(0, 0);
  CHECK_FALSE(failed);
  CHECK_FALSE(failed.CreateCGImage());
}

TEST_CASE("Image data that cannot be decoded is reported") {
  std::optional<platform::Error> error;
  // Six bytes carry the magic but fall short of the 11-byte header.
  const uint8_t shortCompact[] = {'C', 'J', 'P', 'G', 0, 0};
  CHECK_FALSE(KRVCreateCGImageWithData(platform::Data(shortCompact, sizeof shortCompact), &error));
  REQUIRE(error);
  CHECK(error->localizedDescription() == "Not valid compact jpeg file");
  // Data that is neither compact nor empty reaches the platform decoder, which finds no image in
  // it.
  CHECK_FALSE(KRVCreateUIImageWithData(platform::Data::fromString("not an image"), 2));
}
