#include "platform/graphics/image.h"

#include <algorithm>
#include <cstring>

#include "platform/foundation/exception.h"
#include "platform/foundation/text.h"

namespace platform {

std::shared_ptr<Image> Image::withPixels(int width, int height, PixelFormat format,
                                         std::vector<uint8_t> bytes, double scale, bool opaque,
                                         ImageOrientation orientation) {
  size_t perPixel = format == PixelFormat::Gray8 ? 1 : 4;
  if (width < 0 || height < 0 ||
      bytes.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * perPixel) {
    throw Exception(kInvalidArgumentException,
                    StringPrintf("Image pixels do not match %d x %d", width, height));
  }
  std::shared_ptr<Image> image(new Image());
  image->width_ = width;
  image->height_ = height;
  image->scale_ = scale > 0 ? scale : 1;
  image->format_ = format;
  image->orientation_ = orientation;
  image->opaque_ = opaque || format == PixelFormat::Gray8;
  image->bytes_ = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  return image;
}

std::shared_ptr<Image> Image::withScale(double scale, ImageOrientation orientation) const {
  std::shared_ptr<Image> image(new Image(*this));
  image->scale_ = scale > 0 ? scale : 1;
  image->orientation_ = orientation;
  return image;
}

uint32_t Image::rgbaAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    throw Exception(kRangeException, StringPrintf("Pixel (%d, %d) outside the image", x, y));
  }
  size_t index = static_cast<size_t>(y) * width_ + x;
  if (format_ == PixelFormat::Gray8) {
    uint32_t v = (*bytes_)[index];
    return v << 24 | v << 16 | v << 8 | 0xFF;
  }
  uint32_t word;
  std::memcpy(&word, bytes_->data() + index * 4, 4);
  uint32_t a = word >> 24;
  // A channel above its alpha is not valid premultiplied colour (GL can produce it); clamp it
  // so the straight value stays within a byte instead of spilling into its neighbour.
  auto unpremultiply = [a](uint32_t c) {
    return a == 0 ? 0 : (std::min(c, a) * 255 + a / 2) / a;
  };
  return unpremultiply((word >> 16) & 0xFF) << 24 | unpremultiply((word >> 8) & 0xFF) << 16 |
         unpremultiply(word & 0xFF) << 8 | a;
}

}  // namespace platform
