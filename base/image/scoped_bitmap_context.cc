/*
 * Creates platform bitmap contexts in three layouts and hands each one to the owning base holder.
 * The two snapshot methods return null when creation failed and otherwise ask the context for an
 * image.
 */
#include "base/image/scoped_bitmap_context.h"

namespace krvcore {
namespace utils {

std::shared_ptr<platform::Image> ScopedBitmapContext::CreateCGImage() const {
  return context_ ? context_->makeImage() : nullptr;
}

// Differs from CreateCGImage only in passing the scale and orientation on to makeImage.
std::shared_ptr<platform::Image> ScopedBitmapContext::GetUIImage(
    double scale, platform::ImageOrientation orientation) const {
  return context_ ? context_->makeImage(scale, orientation) : nullptr;
}

ScopedRGBBitmapContext::ScopedRGBBitmapContext(int width, int height, platform::BitmapAlpha alpha)
    : ScopedBitmapContext(platform::BitmapContext::createRGB(width, height, alpha)) {}

ScopedGrayBitmapContext::ScopedGrayBitmapContext(int width, int height)
    : ScopedBitmapContext(platform::BitmapContext::createGray(width, height)) {}

// The context draws into the caller's memory, and the holder does not free it.
ScopedCustomBitmapContext::ScopedCustomBitmapContext(uint8_t* memory, int width, int height,
                                                     size_t bytesPerRow,
                                                     platform::PixelFormat format,
                                                     platform::BitmapAlpha alpha)
    : ScopedBitmapContext(platform::BitmapContext::createWithMemory(memory, width, height,
                                                                    bytesPerRow, format, alpha)) {}

}  // namespace utils
}  // namespace krvcore
