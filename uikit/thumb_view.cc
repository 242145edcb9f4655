#include "uikit/thumb_view.h"

#include <algorithm>

#include "platform/ui/screen.h"
#include "uikit/shadow_elevation.h"

namespace {
// A resting card's elevation.
constexpr double kCardRestingElevation = 2;
}  // namespace

std::shared_ptr<KRVx_VNTThumbView> KRVx_VNTThumbView::initWithFrame(const platform::Rect& frame) {
  auto view = platform::View::make<KRVx_VNTThumbView>(frame);
  // Drawn once into a bitmap at the screen's density, so the round border and shadow are not
  // redrawn on every frame the thumb moves.
  view->layer()->setValue("shouldRasterize", platform::Value(true));
  view->layer()->setValue("rasterizationScale",
                          platform::Value(platform::Screen::mainScreen()->scale()));
  return view;
}

std::shared_ptr<platform::Layer> KRVx_VNTThumbView::makeLayer() const {
  return platform::Layer::create();
}

void KRVx_VNTThumbView::setBorderWidth(double width) {
  borderWidth_ = width;
  layer()->setValue("borderWidth", platform::Value(width));
}

std::optional<platform::Color> KRVx_VNTThumbView::borderColor() const {
  const platform::Value value = layer()->valueForKey("borderColor");
  const auto* c = value.asArray();
  if (!c || c->size() != 4) return std::nullopt;
  return platform::Color{(*c)[0].doubleValue(), (*c)[1].doubleValue(), (*c)[2].doubleValue(),
                         (*c)[3].doubleValue()};
}

void KRVx_VNTThumbView::setBorderColor(std::optional<platform::Color> color) {
  if (!color) {
    layer()->setValue("borderColor", platform::Value());
    return;
  }
  layer()->setValue("borderColor",
                    platform::Value(platform::Value::Array{
                        platform::Value(color->red), platform::Value(color->green),
                        platform::Value(color->blue), platform::Value(color->alpha)}));
}

void KRVx_VNTThumbView::setCornerRadius(double radius) {
  cornerRadius_ = radius;
  layer()->setValue("cornerRadius", platform::Value(radius));
  setNeedsLayout();
}

void KRVx_VNTThumbView::setHasShadow(bool hasShadow) { hasShadow_ = hasShadow; }

double KRVx_VNTThumbView::shadowElevation() const {
  return hasShadow_ ? kCardRestingElevation : KRVx_WKCShadowElevationNone;
}

void KRVx_VNTThumbView::layoutSubviews() {}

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
