/*
 * Keeps the layer's GL drawable sized like the layer: every model-layer property change copies the
 * bounds and contents scale over.
 */
#include "renderer/eagl_layer.h"

#include <cmath>

KRVEAGLLayer::KRVEAGLLayer() : drawable_(std::make_shared<platform::GLLayer>()) {}

void KRVEAGLLayer::setValue(const std::string& key, platform::Value value) {
  platform::Layer::setValue(key, std::move(value));
  // Animated copies show in-between values; the drawable follows the model only.
  if (!isPresentationCopy()) updateDrawable();
}

void KRVEAGLLayer::updateDrawable() {
  const platform::Rect rect = bounds();
  // Non-finite bounds or a scale of zero or less are not copied, and the drawable keeps its last
  // usable values.
  if (std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) &&
      std::isfinite(rect.size.width) && std::isfinite(rect.size.height)) {
    drawable_->setBounds(rect);
  }
  const double scale = contentsScale();
  if (std::isfinite(scale) && scale > 0) drawable_->setContentsScale(scale);
}
