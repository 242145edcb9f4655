/*
 * Builds immutable images and derives new ones from them. The factories check that the pixel bytes
 * match the size and format before filling a new image. Each with... method copies an existing
 * image, sharing its pixel buffer through the shared pointer, and changes one property. cropped
 * copies the chosen rows into a fresh buffer. rgbaAt reads one pixel in any of the four formats
 * and unpremultiplies packed words, so callers such as the encoders see straight colour.
 */
#include "platform/graphics/image.h"

#include <algorithm>
#include <cstring>

#include "platform/foundation/exception.h"
#include "platform/foundation/text.h"

namespace platform {

std::shared_ptr<Image> Image::withPixels(int width, int height, PixelFormat format,
                                         std::vector<uint8_t> bytes, double scale, bool opaque,
                                         ImageOrientation orientation) {
  // Indexed pixels are refused here because only withIndexedPixels can check them against a
  // palette.
  if (format == PixelFormat::Indexed8) {
    throw Exception(kInvalidArgumentException, "Indexed pixels need their palette");
  }
  // The byte count must be exact: a 3 x 2 ARGB image needs 3 * 2 * 4 = 24 bytes, and a 3 x 2 grey
  // or alpha image needs 6. The sizes are widened to size_t before multiplying, so two large ints
  // do not overflow int.
  size_t perPixel = format == PixelFormat::ARGB32Premultiplied ? 4 : 1;
  if (width < 0 || height < 0 ||
      bytes.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * perPixel) {
    throw Exception(kInvalidArgumentException,
                    StringPrintf("Image pixels do not match %d x %d", width, height));
  }
  std::shared_ptr<Image> image(new Image());
  image->width_ = width;
  image->height_ = height;
  // A scale of zero or below would make size() divide by zero or go negative, so it falls back to
  // 1.
  image->scale_ = scale > 0 ? scale : 1;
  image->format_ = format;
  image->orientation_ = orientation;
  // Gray8 has no alpha, so it is marked opaque whatever the caller passes. Alpha8 and ARGB are
  // marked opaque only when the caller says so.
  image->opaque_ = opaque || format == PixelFormat::Gray8;
  image->bytes_ = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  return image;
}

std::shared_ptr<Image> Image::withIndexedPixels(int width, int height, std::vector<uint8_t> indices,
                                                std::vector<uint8_t> palette, double scale) {
  // The palette must be whole triples holding 1 to 256 colours. For example, 6 bytes give 2
  // colours, and the check below then rejects any index of 2 or more, so rgbaAt stays inside the
  // palette.
  const size_t colours = palette.size() / 3;
  if (width < 0 || height < 0 ||
      indices.size() != static_cast<size_t>(width) * static_cast<size_t>(height) ||
      palette.size() % 3 != 0 || colours == 0 || colours > 256) {
    throw Exception(kInvalidArgumentException,
                    StringPrintf("Indexed image does not match %d x %d", width, height));
  }
  if (std::any_of(indices.begin(), indices.end(), [&](uint8_t i) { return i >= colours; })) {
    throw Exception(kInvalidArgumentException, "Index past the palette");
  }
  std::shared_ptr<Image> image(new Image());
  image->width_ = width;
  image->height_ = height;
  image->scale_ = scale > 0 ? scale : 1;
  image->format_ = PixelFormat::Indexed8;
  // Palette entries carry no alpha, so indexed images are always marked opaque.
  image->opaque_ = true;
  image->bytes_ = std::make_shared<const std::vector<uint8_t>>(std::move(indices));
  image->palette_ = std::make_shared<const std::vector<uint8_t>>(std::move(palette));
  return image;
}

std::shared_ptr<Image> Image::withScale(double scale, ImageOrientation orientation) const {
  // Copying the image copies its shared pointers, so the new image shares the pixels and palette;
  // only the fields set next differ.
  std::shared_ptr<Image> image(new Image(*this));
  image->scale_ = scale > 0 ? scale : 1;
  image->orientation_ = orientation;
  return image;
}

std::shared_ptr<Image> Image::resizableWithCapInsets(const EdgeInsets& insets) const {
  std::shared_ptr<Image> image(new Image(*this));
  // Each inset is clamped at 0 on its own, and isResizable then reports true as soon as any inset
  // is positive.
  image->capInsets_ = {std::max(0.0, insets.top), std::max(0.0, insets.left),
                       std::max(0.0, insets.bottom), std::max(0.0, insets.right)};
  return image;
}

std::shared_ptr<Image> Image::withRenderingMode(ImageRenderingMode mode) const {
  std::shared_ptr<Image> image(new Image(*this));
  image->renderingMode_ = mode;
  return image;
}

std::shared_ptr<Image> Image::withFlipsForRightToLeftLayoutDirection(bool flips) const {
  std::shared_ptr<Image> image(new Image(*this));
  image->flipsForRightToLeft_ = flips;
  return image;
}

std::shared_ptr<Image> Image::withAlignmentRectInsets(const EdgeInsets& insets) const {
  std::shared_ptr<Image> image(new Image(*this));
  // Unlike cap insets, alignment insets are stored as given, negative values included.
  image->alignmentInsets_ = insets;
  return image;
}

std::shared_ptr<Image> Image::animatedImageWithImages(std::vector<std::shared_ptr<Image>> images,
                                                     double duration) {
  // The first frame must be non-null because the animated image starts as a copy of it, taking its
  // pixels, size, scale and flags. The later frames are not checked here.
  if (images.empty() || images.front() == nullptr) return nullptr;
  std::shared_ptr<Image> image(new Image(*images.front()));
  image->images_ = std::move(images);
  image->duration_ = duration;
  return image;
}

std::shared_ptr<Image> Image::cropped(int x, int y, int width, int height) const {
  // Bounds are clipped in 64 bits so that x + width cannot overflow int. On a 10-pixel-wide image,
  // x = -3 and width = 5 give x0 = 0 and x1 = 2, a crop 2 pixels wide. A negative width counts as
  // 0.
  const int64_t x0 = std::max<int64_t>(0, x), y0 = std::max<int64_t>(0, y);
  const int64_t x1 = std::min<int64_t>(width_, int64_t{x} + std::max(0, width));
  const int64_t y1 = std::min<int64_t>(height_, int64_t{y} + std::max(0, height));
  // A rectangle that is empty or lies wholly outside the image gives null rather than a zero-sized
  // image.
  if (x1 <= x0 || y1 <= y0) return nullptr;
  const size_t perPixel = bytesPerPixel();
  const size_t rowBytes = static_cast<size_t>(x1 - x0) * perPixel;
  std::vector<uint8_t> pixels;
  pixels.reserve(rowBytes * static_cast<size_t>(y1 - y0));
  // Rows are copied one at a time because a crop narrower than the image is not contiguous in the
  // source buffer.
  for (int64_t row = y0; row < y1; ++row) {
    const uint8_t* start = bytes_->data() + static_cast<size_t>(row) * bytesPerRow() +
                           static_cast<size_t>(x0) * perPixel;
    pixels.insert(pixels.end(), start, start + rowBytes);
  }
  // A copy keeps the format, palette, scale, opacity and orientation; the caps and alignment
  // insets do not apply.
  std::shared_ptr<Image> image(new Image(*this));
  image->width_ = static_cast<int>(x1 - x0);
  image->height_ = static_cast<int>(y1 - y0);
  image->capInsets_ = {};
  image->alignmentInsets_ = {};
  image->bytes_ = std::make_shared<const std::vector<uint8_t>>(std::move(pixels));
  return image;
}

uint32_t Image::rgbaAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    throw Exception(kRangeException, StringPrintf("Pixel (%d, %d) outside the image", x, y));
  }
  // Rows have no padding, so the pixel index is y * width + x. One-byte formats use it directly,
  // and packed words use four times it as a byte offset.
  size_t index = static_cast<size_t>(y) * width_ + x;
  if (format_ == PixelFormat::Gray8) {
    uint32_t v = (*bytes_)[index];
    // Grey spreads one byte into red, green and blue with alpha 255: 0x40 becomes 0x404040FF.
    return v << 24 | v << 16 | v << 8 | 0xFF;
  }
  if (format_ == PixelFormat::Alpha8) {
    // Coverage reads as black at that alpha, unpremultiplied.
    return uint32_t{(*bytes_)[index]};
  }
  if (format_ == PixelFormat::Indexed8) {
    // Each palette entry is three bytes, so index 2 starts at byte 6. The constructor's index
    // check keeps this read inside the palette.
    const uint8_t* colour = palette_->data() + size_t{(*bytes_)[index]} * 3;
    return uint32_t{colour[0]} << 24 | uint32_t{colour[1]} << 16 | uint32_t{colour[2]} << 8 | 0xFF;
  }
  uint32_t word;
  // memcpy reads the word in the machine's byte order, which is how the packed format stores it,
  // and it avoids an unaligned load.
  std::memcpy(&word, bytes_->data() + index * 4, 4);
  uint32_t a = word >> 24;
  // A channel above its alpha is not valid premultiplied colour (GL can produce it); clamp it
  // so the straight value stays within a byte instead of spilling into its neighbour.
  auto unpremultiply = [a](uint32_t c) { return a == 0 ? 0 : (std::min(c, a) * 255 + a / 2) / a; };
  return unpremultiply((word >> 16) & 0xFF) << 24 | unpremultiply((word >> 8) & 0xFF) << 16 |
         unpremultiply(word & 0xFF) << 8 | a;
}

}  // namespace platform
