#include "uikit/thumb_view.h"

#include <algorithm>

#include "platform/ui/screen.h"
#include "uikit/shadow_elevation.h"
#include "uikit/shadow_layer.h"

std::shared_ptr<KRVx_VNTThumbView> KRVx_VNTThumbView::initWithFrame(const platform::Rect& frame) {
  auto view = platform::View::make<KRVx_VNTThumbView>(frame);
  // Drawn once into a bitmap at the screen's density, so the round border and shadow are not
  // redrawn on every frame the thumb moves.
  view->layer()->setShouldRasterize(true);
  view->layer()->setRasterizationScale(platform::Screen::mainScreen()->scale());
  return view;
}

std::shared_ptr<platform::Layer> KRVx_VNTThumbView::makeLayer() const {
  return KRVx_WKCShadowLayer::create();
}

void KRVx_VNTThumbView::setBorderWidth(double width) {
  borderWidth_ = width;
  layer()->setBorderWidth(width);
}

void KRVx_VNTThumbView::setCornerRadius(double radius) {
  cornerRadius_ = radius;
  layer()->setCornerRadius(radius);
  setNeedsLayout();
}

std::shared_ptr<KRVx_WKCShadowLayer> KRVx_VNTThumbView::shadowLayer() const {
  return std::static_pointer_cast<KRVx_WKCShadowLayer>(layer());
}

void KRVx_VNTThumbView::setHasShadow(bool hasShadow) {
  hasShadow_ = hasShadow;
  shadowLayer()->setElevation(hasShadow ? KRVx_WKCShadowElevationCardResting
                                        : KRVx_WKCShadowElevationNone);
}

void KRVx_VNTThumbView::layoutSubviews() {
  shadowLayer()->setShadowPath(platform::ShapePath::roundedRect(bounds(), cornerRadius_));
}

bool KRVx_VNTThumbView::pointInside(const platform::Point& point) const {
  platform::Point p = point;
  if (!layer()->animationKeys().empty()) {
    // Both layers share the superlayer's space: the point moves by the difference of their
    // places.
    const platform::Rect model = layer()->frame();
    const platform::Rect seen = layer()->presentationLayer()->frame();
    p.x += model.minX() - seen.minX();
    p.y += model.minY() - seen.minY();
  }
  const double grow = std::max(0.0, kMinimumTouchSide / 2 - cornerRadius_);
  const platform::Rect b = bounds();
  return p.x >= b.minX() - grow && p.x < b.maxX() + grow && p.y >= b.minY() - grow &&
         p.y < b.maxY() + grow;
}
