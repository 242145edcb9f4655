#include "base/tinted_image.h"

#include <cmath>

#include "base/device_utils.h"
#include "platform/graphics/bitmap_context.h"

std::shared_ptr<platform::Image> KRVTintedImage(const std::shared_ptr<platform::Image>& image,
                                                const std::optional<platform::Color>& color) {
  if (!image || !color) return image;
  const double scale = KRVScreenScale();
  const platform::Size size = image->size();
  // Whole pixels covering the point size; the small allowance keeps the noise of dividing by
  // the image's scale and multiplying by the screen's from adding a column.
  const double width = std::ceil(size.width * scale - 1e-6);
  const double height = std::ceil(size.height * scale - 1e-6);
  // Sizes beyond what a context can hold fail its creation below.
  if (!(width < 1e9) || !(height < 1e9)) return nullptr;
  auto context =
      platform::BitmapContext::createRGB(static_cast<int>(width), static_cast<int>(height));
  if (!context) return nullptr;
  const platform::Rect area(0, 0, width, height);
  context->setFillColor(*color);
  context->fillRect(area);
  // Destination-in keeps the colour only where the image has coverage, scaled by its alpha.
  context->setBlendMode(platform::BlendMode::DestinationIn);
  context->drawImage(*image, area);
  return context->makeImage(scale);
}
