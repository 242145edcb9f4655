#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/image.h"

namespace krvcore {
namespace utils {

// Owning holder of a bitmap context; empty when creation failed, and then its snapshots are
// null. The context's y axis runs down from the top-left corner.
class ScopedBitmapContext {
 public:
  platform::BitmapContext* get() const { return context_.get(); }
  platform::BitmapContext* operator->() const { return context_.get(); }
  explicit operator bool() const { return context_ != nullptr; }

  // A snapshot of the current pixels.
  std::shared_ptr<platform::Image> CreateCGImage() const;
  // The same snapshot with a scale and orientation.
  std::shared_ptr<platform::Image> GetUIImage(double scale,
                                              platform::ImageOrientation orientation) const;

 protected:
  explicit ScopedBitmapContext(std::unique_ptr<platform::BitmapContext> context)
      : context_(std::move(context)) {}

 private:
  std::unique_ptr<platform::BitmapContext> context_;
};

// 8 bits per component, 4 bytes per pixel, memory the context allocates.
class ScopedRGBBitmapContext : public ScopedBitmapContext {
 public:
  ScopedRGBBitmapContext(int width, int height,
                         platform::BitmapAlpha alpha = platform::BitmapAlpha::Premultiplied);
};

// 8-bit luminance, no alpha, a row length equal to the width.
class ScopedGrayBitmapContext : public ScopedBitmapContext {
 public:
  ScopedGrayBitmapContext(int width, int height);
};

// Caller memory (which must outlive the holder) in the layout given.
class ScopedCustomBitmapContext : public ScopedBitmapContext {
 public:
  ScopedCustomBitmapContext(uint8_t* memory, int width, int height, size_t bytesPerRow,
                            platform::PixelFormat format, platform::BitmapAlpha alpha);
};

}  // namespace utils
}  // namespace krvcore
