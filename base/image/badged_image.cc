#include "base/image/badged_image.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/device.h"
#include "platform/graphics/bitmap_context.h"

namespace {

constexpr double kBadgeMargin = 4;
constexpr double kBadgeMinimumSide = 16;
constexpr double kBadgeCornerRadius = 8;
// A badge never needs to be larger than this many pixels a side; longer texts are refused
// rather than allocating without bound.
constexpr double kBadgeMaximumPixelSide = 16384;

}  // namespace

std::shared_ptr<platform::Image> KRVBadgedImage(std::string_view text,
                                                const platform::TextFont& font,
                                                const platform::Color& textColor,
                                                const platform::Color& fillColor) {
  if (text.empty()) return nullptr;
  const platform::Size textSize = platform::TextDrawing::measure(text, font);
  const double badgeWidth = std::max(textSize.width + kBadgeMargin, kBadgeMinimumSide);
  const double badgeHeight = std::max(textSize.height + kBadgeMargin, kBadgeMinimumSide);

  // An image context of a size in points holds whole pixels: the pixel size is rounded up.
  const double scale = platform::Device::current()->screenScale();
  const double pixelWidth = std::ceil(badgeWidth * scale);
  const double pixelHeight = std::ceil(badgeHeight * scale);
  if (!(pixelWidth <= kBadgeMaximumPixelSide && pixelHeight <= kBadgeMaximumPixelSide)) {
    return nullptr;
  }
  const int width = static_cast<int>(pixelWidth);
  const int height = static_cast<int>(pixelHeight);
  const size_t bytesPerRow = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> pixels(bytesPerRow * static_cast<size_t>(height), 0);
  auto context = platform::BitmapContext::createWithMemory(
      pixels.data(), width, height, bytesPerRow, platform::PixelFormat::ARGB32Premultiplied,
      platform::BitmapAlpha::Premultiplied);
  if (!context) return nullptr;

  context->setFillColor(fillColor);
  context->fillRoundedRect(platform::Rect(0, 0, badgeWidth * scale, badgeHeight * scale),
                           kBadgeCornerRadius * scale);
  const platform::Point textOrigin{(badgeWidth - textSize.width) / 2,
                                   (badgeHeight - textSize.height) / 2};
  if (!platform::TextDrawing::draw(pixels.data(), width, height, bytesPerRow, text, font, textColor,
                                   textOrigin, scale)) {
    return nullptr;
  }
  // The snapshot reads the shared pixel memory, which now holds the text too.
  return context->makeImage(scale);
}
