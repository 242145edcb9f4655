/*
 * Builds the grey images behind the water shore gradient. RasterizeWaterMask fills a tile's water
 * triangles white into a square bitmap that has a margin around the tile. CreateBlurredImage
 * converts its input to grey if needed, box-filters it with a kernel sized by BoxBlurKernelSize,
 * and crops the centre through CreateCenterCroppedImage. Every image leaves through
 * GrayImageFromContext, so a bitmap context that tests false yields null instead of an image.
 */
#include "vector/water_gradient_images.h"

#include <algorithm>
#include <cmath>

#include "base/image/scoped_bitmap_context.h"
#include "model/int32_round.h"

namespace krvcore::vector {

namespace {

// sqrt(2 pi)
constexpr double kSqrtTwoPi = 2.5066282746310002;

// Null when the context tests false; the public functions pass that null on to their callers.
std::shared_ptr<platform::Image> GrayImageFromContext(const utils::ScopedGrayBitmapContext& c) {
  return c ? c.CreateCGImage() : nullptr;
}

}  // namespace

int BoxBlurKernelSize(double radius) {
  // Radius 1 gives 1 * 3 * 2.5066 / 4 + 0.5 = 2.38, which truncates to 2 and is bumped to 3 below;
  // an odd size keeps the window centred on its pixel.
  int k = static_cast<int>(radius * 3.0 * kSqrtTwoPi * 0.25 + 0.5);
  if (k % 2 == 0) ++k;
  return k;
}

void BoxFilterPlanar8(const uint8_t* source, int width, int height, int k, uint8_t* destination) {
  // Empty images write nothing to destination.
  if (width <= 0 || height <= 0) return;
  const int half = k / 2;
  const auto clampTo = [](int v, int limit) { return std::clamp(v, 0, limit - 1); };
  // Row sums of k pixels, then column sums of k row sums: the k x k sum, exact in 32 bits for
  // k up to 4,096.
  std::vector<uint32_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height));
  // First pass: a running horizontal sum per row, seeded with the window around x = 0 and slid one
  // pixel at a time, so each pixel costs one add and one subtract whatever k is.
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = source + static_cast<size_t>(y) * static_cast<size_t>(width);
    uint32_t* out = rows.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    uint32_t sum = 0;
    // Clamped indices repeat the border pixel for window positions left of column 0, and right of
    // the last column when k exceeds the width.
    for (int i = -half; i <= half; ++i) sum += row[clampTo(i, width)];
    for (int x = 0; x < width; ++x) {
      out[x] = sum;
      sum += row[clampTo(x + half + 1, width)];
      sum -= row[clampTo(x - half, width)];
    }
  }
  const uint32_t area = static_cast<uint32_t>(k) * static_cast<uint32_t>(k);
  // Second pass: the same sliding sum down each column of row sums, kept in 64 bits since k row
  // sums are added.
  for (int x = 0; x < width; ++x) {
    const auto at = [&](int y) {
      return rows[static_cast<size_t>(clampTo(y, height)) * static_cast<size_t>(width) +
                  static_cast<size_t>(x)];
    };
    uint64_t sum = 0;
    for (int i = -half; i <= half; ++i) sum += at(i);
    for (int y = 0; y < height; ++y) {
      destination[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          static_cast<uint8_t>((sum + area / 2) / area);
      // The row entering below is added and the one leaving above removed; clamping makes both
      // repeat the edge rows.
      sum += at(y + half + 1);
      sum -= at(y - half);
    }
  }
}

std::shared_ptr<platform::Image> CreateCenterCroppedImage(const platform::Image& image,
                                                          double size) {
  // The side truncates size, while the translation below uses the untruncated value.
  const int side = static_cast<int>(size);
  utils::ScopedGrayBitmapContext context(side, side);
  if (!context) return nullptr;
  const double w = image.pixelWidth(), h = image.pixelHeight();
  // Equal margins on both sides, so the crop reads the same with y running up or down.
  context->translate(-(w - size) / 2, -(h - size) / 2);
  // For a 6 x 6 image and size 2 the shift is -2, so pixel (2, 2) lands at (0, 0); for size 10 it
  // is +2 and the image covers pixels 2..7, inside a two-pixel border.
  context->drawImage(image, {0, 0, w, h});
  return GrayImageFromContext(context);
}

std::shared_ptr<platform::Image> CreateScaledGrayImage(const platform::Image& image, int width,
                                                       int height) {
  utils::ScopedGrayBitmapContext context(width, height);
  if (!context) return nullptr;
  // Drawing into the grey context does the conversion, and the rectangle stretches the image to
  // fill the bitmap.
  context->drawImage(image, {0, 0, static_cast<double>(width), static_cast<double>(height)});
  return GrayImageFromContext(context);
}

std::shared_ptr<platform::Image> CreateBlurredImage(const platform::Image& image, double cropSize,
                                                    double radius) {
  const int w = image.pixelWidth(), h = image.pixelHeight();
  std::shared_ptr<platform::Image> gray =
      image.format() == platform::PixelFormat::Gray8 ? nullptr : CreateScaledGrayImage(image, w, h);
  const platform::Image& source = gray ? *gray : image;
  // Catches a failed conversion, where source falls back to the non-grey original.
  if (source.format() != platform::PixelFormat::Gray8) return nullptr;
  std::vector<uint8_t> filtered(static_cast<size_t>(w) * static_cast<size_t>(h));
  // BoxFilterPlanar8 reads the bytes as h consecutive rows of w pixels.
  BoxFilterPlanar8(source.bytes().data(), w, h, BoxBlurKernelSize(radius), filtered.data());
  const auto blurred = platform::Image::withPixels(w, h, platform::PixelFormat::Gray8,
                                                   std::move(filtered), 1.0, true);
  // Blurring before cropping lets real margin pixels, not repeated borders, feed the pixels near
  // the crop's edges.
  return CreateCenterCroppedImage(*blurred, cropSize);
}

std::shared_ptr<platform::Image> RasterizeWaterMask(
    const std::vector<model::TriangleList2D>& triangleLists, const model::Point2D& southwest,
    float tileWidth, int margin) {
  // The tile fills the centre 256 pixels; the margin on each side holds any triangles reaching
  // past the tile.
  const int size = 256 + 2 * margin;
  utils::ScopedGrayBitmapContext context(size, size);
  if (!context) return nullptr;
  context->setFillColor(platform::Color::white(1));
  // World units to pixels: a tile width of 2^20 gives 256 / 2^20 pixels per unit.
  const float scale = 256.0f / tileWidth;
  const float offset = static_cast<float>(margin);
  // North up: the bitmap's rows run down from the top, so y is measured down from the top edge.
  const auto place = [&](const model::Point2D& p, bool first) {
    const float x = static_cast<float>(math::WrapSub(p.x, southwest.x)) * scale + offset;
    const float y = static_cast<float>(math::WrapSub(p.y, southwest.y)) * scale + offset;
    // With margin 32, the tile's middle (y = 128 + 32 = 160) maps to 160 and its north edge (y =
    // 288) to 32, so water on the north half fills rows 32..159.
    const double down = static_cast<double>(size) - y;
    if (first) {
      context->moveTo(x, down);
    } else {
      context->lineTo(x, down);
    }
  };
  bool any = false;
  for (const model::TriangleList2D& list : triangleLists) {
    for (const model::Triangle2D& t : list.triangles()) {
      // Each triangle becomes its own closed subpath a, b, c, a, and one fillPath fills them all
      // together.
      place(t.a(), true);
      place(t.b(), false);
      place(t.c(), false);
      place(t.a(), false);
      any = true;
    }
  }
  // With no triangles the path is empty, so filling is skipped and the bitmap is returned
  // unfilled.
  if (any) context->fillPath();
  return GrayImageFromContext(context);
}

}  // namespace krvcore::vector
