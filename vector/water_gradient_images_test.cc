#include "vector/water_gradient_images.h"

#include <doctest/doctest.h>

#include <cstdlib>
#include <vector>

#include "model/triangle_list_2d.h"

using krvcore::model::Point2D;
using krvcore::model::TriangleList2D;
namespace water_gradient_images_cases {

using namespace krvcore::vector;

namespace {

// The k x k mean at (x, y) of a grey image whose borders repeat outwards, summed directly.
int DirectBoxMean(const platform::Image& image, int x, int y, int k) {
  const int w = image.pixelWidth(), h = image.pixelHeight();
  const auto bytes = image.bytes();
  long sum = 0;
  for (int dy = -k / 2; dy <= k / 2; ++dy) {
    for (int dx = -k / 2; dx <= k / 2; ++dx) {
      const int sx = std::min(std::max(x + dx, 0), w - 1);
      const int sy = std::min(std::max(y + dy, 0), h - 1);
      sum += bytes[static_cast<size_t>(sy * w + sx)];
    }
  }
  return static_cast<int>((sum + k * k / 2) / (k * k));
}

int At(const platform::Image& image, int x, int y) {
  return image.bytes()[static_cast<size_t>(y * image.pixelWidth() + x)];
}

}  // namespace

TEST_CASE("box sizes follow the blur radius and are odd") {
  const std::pair<double, int> cases[] = {{32, 61}, {4, 9}, {0, 1}, {1, 3}, {256, 481}, {2.5, 5}};
  for (const auto& [radius, k] : cases) {
    CAPTURE(radius);
    CHECK(BoxBlurKernelSize(radius) == k);
  }
}

TEST_CASE("a polygon mask with a 32-pixel margin blurs like a direct box filter") {
  // The north half of a zoom-10 tile is water.
  const int32_t width = 1 << 20;
  const Point2D sw{0, -(1 << 20)};
  const std::vector<Point2D> corners{{sw.x, sw.y + width / 2},         {sw.x + width, sw.y + width / 2},
                                     {sw.x + width, sw.y + width},     {sw.x, sw.y + width / 2},
                                     {sw.x + width, sw.y + width},     {sw.x, sw.y + width}};
  const auto mask = RasterizeWaterMask({TriangleList2D(corners.data(), corners.size())}, sw,
                                       static_cast<float>(width), 32);
  REQUIRE(mask);
  REQUIRE(mask->pixelWidth() == 320);
  REQUIRE(mask->pixelHeight() == 320);
  CHECK(mask->format() == platform::PixelFormat::Gray8);
  // North is the top: rows 32..159 (the tile's north half) are water, the margin outside the
  // tile and the south half are not.
  CHECK(At(*mask, 160, 40) == 255);
  CHECK(At(*mask, 40, 150) == 255);
  CHECK(At(*mask, 160, 170) == 0);
  CHECK(At(*mask, 160, 10) == 0);
  CHECK(At(*mask, 10, 100) == 0);

  for (const auto& [radius, k] : {std::pair{32.0, 61}, std::pair{4.0, 9}}) {
    CAPTURE(k);
    const auto blurred = CreateBlurredImage(*mask, 256, radius);
    REQUIRE(blurred);
    REQUIRE(blurred->pixelWidth() == 256);
    REQUIRE(blurred->pixelHeight() == 256);
    // The crop is the centre: crop (x, y) is mask (x + 32, y + 32). Every seventh row and
    // column, and the rows about the shore and the image's edges.
    int checked = 0;
    for (int y = 0; y < 256; ++y) {
      const bool row = y % 7 == 0 || (y > 90 && y < 170) || y < 3 || y > 252;
      if (!row) continue;
      for (int x = 0; x < 256; x += (y % 7 == 0 ? 3 : 37)) {
        const int expected = DirectBoxMean(*mask, x + 32, y + 32, k);
        if (std::abs(At(*blurred, x, y) - expected) > 1) {
          FAIL_CHECK("crop (" << x << ", " << y << "): " << At(*blurred, x, y) << " vs "
                              << expected);
        }
        ++checked;
      }
    }
    CHECK(checked > 1000);
    // The gradient runs across the shore at row 128 of the crop.
    CHECK(At(*blurred, 128, 60) == 255);
    CHECK(At(*blurred, 128, 200) == 0);
    CHECK(At(*blurred, 128, 127) > 0);
    CHECK(At(*blurred, 128, 127) < 255);
  }
}

TEST_CASE("the box filter repeats border pixels beyond the edges") {
  // One bright column at the left border: with edge extension its mean spreads as if the column
  // were repeated outwards.
  std::vector<uint8_t> pixels(5 * 3, 0);
  for (int y = 0; y < 3; ++y) pixels[static_cast<size_t>(y * 5)] = 90;
  std::vector<uint8_t> out(pixels.size());
  BoxFilterPlanar8(pixels.data(), 5, 3, 3, out.data());
  CHECK(out[0] == 60);  // (90 + 90 + 0) per row
  CHECK(out[1] == 30);
  CHECK(out[2] == 0);
  BoxFilterPlanar8(pixels.data(), 5, 3, 1, out.data());
  CHECK(out == pixels);
}

TEST_CASE("centre crops lose equal margins and centre smaller images") {
  std::vector<uint8_t> pixels(6 * 6);
  for (int i = 0; i < 36; ++i) pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
  const auto image = platform::Image::withPixels(6, 6, platform::PixelFormat::Gray8, pixels, 1, true);
  const auto crop = CreateCenterCroppedImage(*image, 2);
  REQUIRE(crop);
  CHECK(crop->pixelWidth() == 2);
  CHECK(At(*crop, 0, 0) == At(*image, 2, 2));
  CHECK(At(*crop, 1, 1) == At(*image, 3, 3));
  const auto grown = CreateCenterCroppedImage(*image, 10);
  REQUIRE(grown);
  CHECK(At(*grown, 0, 0) == 0);
  CHECK(At(*grown, 2, 2) == At(*image, 0, 0));
  CHECK(At(*grown, 7, 7) == At(*image, 5, 5));
}

}  // namespace water_gradient_images_cases
