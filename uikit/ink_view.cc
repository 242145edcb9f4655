/*
 * Implements a transparent ink view that takes no touches and whose layer is an ink layer; almost
 * every setting and animation here forwards to that layer. initWithFrame builds the view first and
 * then applies the common set-up, so the layer exists before a colour is set on it.
 */
#include "uikit/ink_view.h"

#include <utility>

std::shared_ptr<KRVx_WKCInkView> KRVx_WKCInkView::initWithFrame(const platform::Rect& frame) {
  auto view = make<KRVx_WKCInkView>(frame);
  view->commonWKCInkViewInit();
  return view;
}

void KRVx_WKCInkView::commonWKCInkViewInit() {
  // Taking no touches lets them reach the views underneath.
  setUserInteractionEnabled(false);
  setBackgroundColor(platform::Color{0, 0, 0, 0});
  // Flexible width and height let the ink view follow its superview's size.
  setAutoresizingMask(platform::kViewAutoresizingFlexibleWidth |
                      platform::kViewAutoresizingFlexibleHeight);
  setInkColor(defaultInkColor());
}

std::shared_ptr<KRVx_WKCInkLayer> KRVx_WKCInkView::inkLayer() const {
  // The cast holds because makeLayer creates a KRVx_WKCInkLayer for this view.
  return std::static_pointer_cast<KRVx_WKCInkLayer>(layer());
}

void KRVx_WKCInkView::setInkStyle(KRVx_WKCInkStyle style) {
  // The style is stored before the check, so an unknown value is kept but leaves the layer's
  // masking and bounding as they were.
  inkStyle_ = style;
  if (style != KRVx_WKCInkStyleBounded && style != KRVx_WKCInkStyleUnbounded) return;
  const bool bounded = style == KRVx_WKCInkStyleBounded;
  inkLayer()->setMasksToBounds(bounded);
  inkLayer()->setBounded(bounded);
}

std::optional<platform::Color> KRVx_WKCInkView::inkColor() const { return inkLayer()->inkColor(); }

void KRVx_WKCInkView::setInkColor(std::optional<platform::Color> color) {
  // An empty colour leaves the layer's colour unchanged, so passing none keeps the default set at
  // initialisation.
  if (color) inkLayer()->setInkColor(std::move(color));
}

double KRVx_WKCInkView::maxRippleRadius() const { return inkLayer()->maxRippleRadius(); }
void KRVx_WKCInkView::setMaxRippleRadius(double radius) { inkLayer()->setMaxRippleRadius(radius); }
bool KRVx_WKCInkView::usesCustomInkCenter() const { return inkLayer()->useCustomInkCenter(); }
void KRVx_WKCInkView::setUsesCustomInkCenter(bool uses) { inkLayer()->setUseCustomInkCenter(uses); }
platform::Point KRVx_WKCInkView::customInkCenter() const { return inkLayer()->customInkCenter(); }
void KRVx_WKCInkView::setCustomInkCenter(const platform::Point& center) {
  inkLayer()->setCustomInkCenter(center);
}

platform::Color KRVx_WKCInkView::defaultInkColor() { return platform::Color::white(0, 0.06f); }

void KRVx_WKCInkView::startTouchBeganAnimationAtPoint(const platform::Point& point,
                                                      Completion completion) {
  inkLayer()->spreadFromPoint(point, std::move(completion));
}

void KRVx_WKCInkView::startTouchEndedAnimationAtPoint(const platform::Point& /*point*/,
                                                      Completion completion) {
  // The layer evaporates without a point, since the given one is ignored.
  inkLayer()->evaporateWithCompletion(std::move(completion));
}

// The kit's reset passes true here.
void KRVx_WKCInkView::cancelAllAnimationsAnimated(bool animated) { inkLayer()->reset(animated); }
