#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/graphics/geometry.h"

namespace platform {

// How an image is meant to be shown; only the upright orientation is applied by the drawing code
// here, the others are carried for the views that rotate images.
enum class ImageOrientation {
  Up,
  Down,
  Left,
  Right,
  UpMirrored,
  DownMirrored,
  LeftMirrored,
  RightMirrored
};

// How a view shows an image: as it is, or as a template whose shape takes the view's tint.
enum class ImageRenderingMode { kAutomatic, kAlwaysOriginal, kAlwaysTemplate };

enum class PixelFormat {
  // One 32-bit word per pixel in the machine's byte order, alpha in the top 8 bits, colour
  // premultiplied by alpha: Cairo's ARGB32, so bytes B, G, R, A in memory on little-endian.
  ARGB32Premultiplied,
  // One byte of luminance per pixel, no alpha.
  Gray8,
  // One byte of alpha per pixel, no colour: coverage, as glyph atlases hold it (Cairo's A8).
  Alpha8,
  // One byte per pixel indexing an opaque RGB palette (palette PNGs kept as they are stored).
  Indexed8,
};

// An immutable decoded image: pixel size, pixels and a scale (pixels per point). Copies share
// the pixels; an image may be passed between threads.
class Image {
 public:
  // Takes the pixels, rows top to bottom without padding. Raises NSInvalidArgumentException when
  // the byte count does not match the size and format.
  static std::shared_ptr<Image> withPixels(int width, int height, PixelFormat format,
                                           std::vector<uint8_t> bytes, double scale = 1.0,
                                           bool opaque = false,
                                           ImageOrientation orientation = ImageOrientation::Up);

  // Indexed pixels: one palette index per pixel, rows top to bottom without padding, over a
  // palette of R, G, B byte triples (1 to 256 colours). Raises NSInvalidArgumentException when
  // the byte counts do not match or an index lies past the palette.
  static std::shared_ptr<Image> withIndexedPixels(int width, int height,
                                                  std::vector<uint8_t> indices,
                                                  std::vector<uint8_t> palette, double scale = 1.0);

  // The same pixels with another scale and orientation.
  std::shared_ptr<Image> withScale(double scale, ImageOrientation orientation) const;
  // The same pixels marked as stretchable: drawn into a larger or smaller rectangle, the caps
  // (the insets, in points, from each edge) keep their size and only the middle stretches.
  // Negative insets count as 0.
  std::shared_ptr<Image> resizableWithCapInsets(const EdgeInsets& insets) const;
  // Zero insets for an ordinary image.
  const EdgeInsets& capInsets() const { return capInsets_; }
  bool isResizable() const { return capInsets_ != EdgeInsets(); }
  // The same pixels with alignment insets: how far, in points, the picture's visible content
  // lies inside each edge (a shadow or a halo outside it). Layout and anchoring measure the
  // image less these insets; negative insets reach beyond the image.
  std::shared_ptr<Image> withAlignmentRectInsets(const EdgeInsets& insets) const;
  // Zero insets unless given.
  const EdgeInsets& alignmentRectInsets() const { return alignmentInsets_; }
  // The same pixels shown in another rendering mode (kAutomatic unless set).
  std::shared_ptr<Image> withRenderingMode(ImageRenderingMode mode) const;
  ImageRenderingMode renderingMode() const { return renderingMode_; }
  // The same pixels flagged to be shown mirrored in right-to-left layouts (false unless set).
  std::shared_ptr<Image> withFlipsForRightToLeftLayoutDirection(bool flips) const;
  bool flipsForRightToLeftLayoutDirection() const { return flipsForRightToLeft_; }
  // An animated image: the frames shown in turn, each for duration / count seconds, over and over.
  // The image itself draws as its first frame and has that frame's size and scale. Null for no
  // frames.
  static std::shared_ptr<Image> animatedImageWithImages(
      std::vector<std::shared_ptr<Image>> images, double duration);
  // The frames of an animated image; empty for an ordinary one.
  const std::vector<std::shared_ptr<Image>>& images() const { return images_; }
  // Seconds for one pass over all frames; 0 for an ordinary image.
  double duration() const { return duration_; }

  // A copy of the pixels of the rectangle (in pixels) cut to the image, with the same scale and
  // no cap insets; null when nothing of it lies in the image.
  std::shared_ptr<Image> cropped(int x, int y, int width, int height) const;

  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  double scale() const { return scale_; }
  // Size in points: pixels divided by the scale.
  Size size() const { return {width_ / scale_, height_ / scale_}; }
  PixelFormat format() const { return format_; }
  ImageOrientation orientation() const { return orientation_; }
  // Whether every pixel is fully opaque (JPEG and grey images).
  bool isOpaque() const { return opaque_; }
  size_t bytesPerPixel() const { return format_ == PixelFormat::ARGB32Premultiplied ? 4 : 1; }
  size_t bytesPerRow() const { return bytesPerPixel() * static_cast<size_t>(width_); }
  std::span<const uint8_t> bytes() const { return *bytes_; }
  // The R, G, B triples of an indexed image's palette; empty for the other formats.
  std::span<const uint8_t> palette() const {
    return palette_ ? std::span<const uint8_t>(*palette_) : std::span<const uint8_t>();
  }

  // Straight-alpha RGBA of one pixel packed as 0xRRGGBBAA (grey gives equal colour channels and
  // alpha 255). Raises NSRangeException outside the image.
  uint32_t rgbaAt(int x, int y) const;

 private:
  Image() = default;

  int width_ = 0;
  int height_ = 0;
  double scale_ = 1;
  PixelFormat format_ = PixelFormat::ARGB32Premultiplied;
  ImageOrientation orientation_ = ImageOrientation::Up;
  bool opaque_ = false;
  ImageRenderingMode renderingMode_ = ImageRenderingMode::kAutomatic;
  bool flipsForRightToLeft_ = false;
  EdgeInsets capInsets_;
  EdgeInsets alignmentInsets_;
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  std::shared_ptr<const std::vector<uint8_t>> palette_;
  std::vector<std::shared_ptr<Image>> images_;
  double duration_ = 0;
};

}  // namespace platform
