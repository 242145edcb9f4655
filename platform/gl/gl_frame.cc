#include "platform/gl/gl_frame.h"

#include <algorithm>
#include <cstdint>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/exception.h"
#include "platform/graphics/image_codec.h"

namespace platform {

namespace {

// The byte count of a frame's pixels. The product is formed in 64 bits from two 31-bit values
// times 4, so it cannot wrap.
size_t ByteCount(int width, int height) {
  if (width < 0 || height < 0) {
    throw Exception(kInvalidArgumentException, "GLFrame: negative size");
  }
  return static_cast<size_t>(uint64_t(width) * uint64_t(height) * 4);
}

// The pixels when their byte count matches the size (checked before any storage is made).
const std::vector<uint8_t>& MatchingPixels(int width, int height, const std::vector<uint8_t>& rgba) {
  if (rgba.size() != ByteCount(width, height)) {
    throw Exception(kInvalidArgumentException, "GLFrame: pixel bytes do not match the size");
  }
  return rgba;
}

}  // namespace

GLFrame::GLFrame(int width, int height, const std::vector<uint8_t>& rgba, double scale,
                 bool opaque)
    : GLFrame(
          width, height,
          [&pixels = MatchingPixels(width, height, rgba)](std::span<uint8_t> bytes) {
            std::copy(pixels.begin(), pixels.end(), bytes.begin());
          },
          scale, opaque) {}

std::shared_ptr<const GLFrame> GLFrame::filledInPlace(int width, int height, const Filler& fill,
                                                      double scale, bool opaque) {
  return std::shared_ptr<const GLFrame>(new GLFrame(width, height, fill, scale, opaque));
}

GLFrame::GLFrame(int width, int height, const Filler& fill, double scale, bool opaque)
    : width_(width),
      height_(height),
      scale_(scale),
      opaque_(opaque),
      size_(ByteCount(width, height)),
      // Left uninitialised: every byte is the filler's to write.
      bytes_(std::make_unique_for_overwrite<uint8_t[]>(size_)) {
  fill({bytes_.get(), size_});
}

uint32_t GLFrame::rgbaAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    throw Exception(kRangeException, "GLFrame: pixel outside the frame");
  }
  const uint8_t* p = bytes_.get() + static_cast<size_t>(y) * bytesPerRow() + size_t(x) * 4;
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

std::shared_ptr<Image> GLFrame::toImage() const {
  std::vector<uint8_t> words(size_);
  for (size_t i = 0; i < size_; i += 4) {
    uint8_t alpha = opaque_ ? 255 : bytes_[i + 3];
    auto channel = [&](size_t c) { return std::min(bytes_[i + c], alpha); };
    // ARGB32 is a native 32-bit word: alpha in the top byte, blue in the lowest.
    uint32_t word =
        uint32_t{alpha} << 24 | uint32_t{channel(0)} << 16 | uint32_t{channel(1)} << 8 | channel(2);
    std::copy_n(reinterpret_cast<const uint8_t*>(&word), 4, words.data() + i);
  }
  double scale = scale_ > 0 ? scale_ : 1.0;
  return Image::withPixels(width_, height_, PixelFormat::ARGB32Premultiplied, std::move(words),
                           scale, opaque_);
}

std::optional<Error> GLFrame::writePNG(const std::string& path) const {
  if (width_ == 0 || height_ == 0) {
    return Error::withDescription(kGLFrameErrorDomain, 1, "an empty frame has no PNG form");
  }
  std::optional<Data> png = EncodePNG(*toImage());
  if (!png) return Error::withDescription(kGLFrameErrorDomain, 2, "PNG encoding failed");
  return AtomicFile::write(path, *png, 0644);
}

}  // namespace platform
