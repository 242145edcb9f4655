#include <cmath>

#include "platform/animation/layer_renderer.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/image.h"
#include "platform/ui/screen.h"
#include "platform/ui/scroll_view.h"

namespace platform {

std::shared_ptr<Image> ScrollView::contentImageInRect(const Rect& rect, double scale) const {
  if (!(scale > 0)) scale = Screen::mainScreen()->scale();
  if (!std::isfinite(scale)) return nullptr;
  const double w = std::ceil(rect.size.width * scale), h = std::ceil(rect.size.height * scale);
  if (!(w >= 1 && h >= 1 && w <= 1 << 15 && h <= 1 << 15)) return nullptr;
  auto context = BitmapContext::createRGB(static_cast<int>(w), static_cast<int>(h));
  if (!context) return nullptr;
  context->scale(scale, scale);
  // The layer draws in its bounds space, which is the content's: the rectangle's corner goes to
  // the image's.
  context->translate(-rect.minX(), -rect.minY());
  LayerRenderer renderer;
  renderer.setClipsRootToBounds(false);
  renderer.renderInContext(*layer(), *context);
  return context->makeImage(scale);
}

}  // namespace platform
