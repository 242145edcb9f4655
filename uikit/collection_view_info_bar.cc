/*
 * Builds and drives an info bar that slides a message in from the edge of a collection view.
 * create makes a transparent bar that takes no touches and holds a hidden background view, which
 * carries a centred title label and a tap recognizer. setKind parks the background view off the
 * bar's edge, and setStyle picks the action or notice look. showAnimated and dismissAnimated slide
 * the bar in and out, with delegate calls before and after each slide. Each slide increments
 * slides_, and a completion acts only if no later slide has started, so overlapping calls settle
 * on the last one.
 */
#include "uikit/collection_view_info_bar.h"

#include "platform/foundation/dispatch_queue.h"
#include "platform/animation/layer.h"
#include "platform/graphics/shape_path.h"
#include "uikit/collection_view_flow_layout.h"
#include "uikit/color_group.h"
#include "uikit/resources.h"
#include "uikit/typography.h"

using platform::Rect;

std::shared_ptr<KRVx_VNTCollectionViewInfoBar> KRVx_VNTCollectionViewInfoBar::create(
    const Rect& frame) {
  auto bar = platform::View::make<KRVx_VNTCollectionViewInfoBar>(frame);
  bar->setBackgroundColor(platform::Color{0, 0, 0, 0});
  // The bar takes no touches until a show completes: the show's completion enables interaction per
  // allowsTap_, and the dismissal's completion disables it again.
  bar->setUserInteractionEnabled(false);
  const Rect bounds(0, 0, frame.size.width, frame.size.height);
  bar->backgroundView_ = platform::View::create(bounds);
  bar->backgroundView_->setAutoresizingMask(platform::kViewAutoresizingFlexibleWidth);
  // Hidden until showAnimated; isVisible reads exactly this flag.
  bar->backgroundView_->setHidden(true);
  bar->titleLabel_ = platform::Label::create(
      Rect(16, 0, std::max(0.0, bounds.size.width - 32), bounds.size.height));
  bar->titleLabel_->setBackgroundColor(platform::Color{0, 0, 0, 0});
  bar->titleLabel_->setTextAlignment(platform::TextAlignment::kCenter);
  bar->titleLabel_->setFont(KRVx_ZOVTypography::body1Font());
  bar->titleLabel_->setTextColor(KRVx_VNTColorGroup::whiteColors()->regularColor());
  bar->titleLabel_->setAutoresizingMask(platform::kViewAutoresizingFlexibleWidth);
  bar->backgroundView_->addSubview(bar->titleLabel_);
  bar->addSubview(bar->backgroundView_);
  bar->tap_ = std::make_shared<platform::TapGestureRecognizer>();
  // The tap action holds the bar only weakly, so the bar, its background view and the recognizer's
  // action form no strong cycle.
  std::weak_ptr<KRVx_VNTCollectionViewInfoBar> weak = bar;
  bar->tap_->addAction([weak](platform::GestureRecognizer&) {
    if (auto self = weak.lock()) self->handleTapGesture();
  });
  platform::AddGestureRecognizer(bar->backgroundView_, bar->tap_);
  return bar;
}

void KRVx_VNTCollectionViewInfoBar::setKind(const std::string& kind) {
  kind_ = kind;
  // A header kind gets -48, so the background view waits above the bar; any other string,
  // including an empty one, gets +48 below. dismissAnimated slides back to this same offset.
  backgroundOffset_ = kind == KRVx_kVNTCollectionInfoBarKindHeader ? -kBackgroundOffset
                                                                   : kBackgroundOffset;
  // Applied at once, so calling setKind on a shown bar also moves its background view back off the
  // edge.
  backgroundView_->setTransform(platform::AffineTransform::translation(0, backgroundOffset_));
}

void KRVx_VNTCollectionViewInfoBar::setStyle(uint64_t style) {
  style_ = style;
  // Values above 1 are stored but change nothing else.
  if (style > 1) return;
  const bool action = style == 0;
  setAllowsTap(action);
  setShouldApplyBackgroundViewShadow(action);
  setTextAlignment(action ? platform::TextAlignment::kCenter : platform::TextAlignment::kLeft);
  setBackgroundViewColor(action ? KRVx_VNTColorGroup::whiteColors()->regularColor()
                                : KRVx_VNTColorGroup::orvaneBlueColors()->lighterColor());
  titleLabel_->setTextColor(action ? KRVx_VNTColorGroup::orvaneRedColors()->regularColor()
                                   : KRVx_VNTColorGroup::whiteColors()->regularColor());
  // 0 disables self-dismissal (shouldAutoDismiss is false); the notice bar leaves 1 second after
  // its show completes.
  setAutoDismissAfterDuration(action ? 0 : 1.0);
  backgroundView_->setAlpha(action ? 1.0 : static_cast<double>(0.9f));
  // Only the action style sets these; switching a bar from style 0 to 1 later leaves them in
  // place.
  if (action) {
    setIsAccessibilityElement(true);
    setAccessibilityTraits(platform::kAccessibilityTraitButton);
    setAccessibilityLabel(KRVx_ZOVResources::sharedInstance()->vintrelCollectionsDeleteButtonString());
  }
}

void KRVx_VNTCollectionViewInfoBar::setMessage(const std::string& message) {
  message_ = message;
  titleLabel_->setText(message);
}

void KRVx_VNTCollectionViewInfoBar::setTextAlignment(platform::TextAlignment alignment) {
  textAlignment_ = alignment;
  titleLabel_->setTextAlignment(alignment);
}

void KRVx_VNTCollectionViewInfoBar::setBackgroundViewColor(std::optional<platform::Color> color) {
  backgroundViewColor_ = color;
  backgroundView_->setBackgroundColor(color);
}

void KRVx_VNTCollectionViewInfoBar::setShouldApplyBackgroundViewShadow(bool apply) {
  shouldApplyShadow_ = apply;
  if (apply) applyShadow();
}

// The background view's layer casts the shadow; its path is the rectangle of the view's bounds,
// so the layer need not be rendered to find its outline, and layout sets it again on a resize.
void KRVx_VNTCollectionViewInfoBar::applyShadow() {
  const std::shared_ptr<platform::Layer>& layer = backgroundView_->layer();
  layer->setShadowColor(platform::Color{0, 0, 0, 1});
  layer->setShadowOpacity(kShadowOpacity);
  layer->setShadowOffset({0, 1});
  layer->setShadowPath(platform::ShapePath::rect(backgroundView_->bounds()));
}

void KRVx_VNTCollectionViewInfoBar::layoutSubviews() {
  // Base layout runs first so autoresizing has set the background view's new width before
  // applyShadow reads its bounds.
  CollectionReusableView::layoutSubviews();
  if (shouldApplyShadow_) applyShadow();
}

void KRVx_VNTCollectionViewInfoBar::handleTapGesture() {
  // This runs only while the bar takes touches, which showAnimated's completion enables just when
  // allowsTap_ is set.
  if (auto d = delegate()) d->didPerformTapWithInfoBar(*this);
}

void KRVx_VNTCollectionViewInfoBar::showAnimated(bool animated) {
  // Unhidden before willShow, so the delegate already sees isVisible as true.
  backgroundView_->setHidden(false);
  if (auto d = delegate()) d->willShow(*this, animated, shouldAutoDismiss());
  auto self = std::static_pointer_cast<KRVx_VNTCollectionViewInfoBar>(shared_from_this());
  std::weak_ptr<KRVx_VNTCollectionViewInfoBar> weak = self;
  // This slide's number; any later show or dismissal changes slides_, which turns this completion
  // into a no-op.
  const uint64_t slide = ++slides_;
  // Without animation the duration is 0, but the completion still runs, and it is where
  // interaction, didShow and auto-dismissal happen.
  platform::View::animateWithOptions(
      animated ? kAnimationDuration : 0, 0, platform::kViewAnimationOptionCurveEaseOut,
      [&] { backgroundView_->setTransform(platform::AffineTransform()); },
      [weak, animated, slide](bool) {
        auto bar = weak.lock();
        // For example, a show takes number 1 and a dismissal begun mid-slide takes 2, so the
        // show's completion sees 2 ≠ 1 and does nothing.
        if (!bar || bar->slides_ != slide) return;
        bar->setUserInteractionEnabled(bar->allowsTap_);
        if (auto d = bar->delegate()) d->didShow(*bar, animated, bar->shouldAutoDismiss());
        // The timer starts only once the show completes, so an animated notice bar begins leaving
        // 1.3 s after the show started (0.3 s slide plus 1 s).
        bar->autoDismissIfNecessaryWithAnimation(animated);
      });
}

void KRVx_VNTCollectionViewInfoBar::autoDismissIfNecessaryWithAnimation(bool animated) {
  // A zero or negative duration means no self-dismissal.
  if (autoDismissAfterDuration_ <= 0) return;
  // The block holds the bar until it has run; it cannot be called off.
  auto self = std::static_pointer_cast<KRVx_VNTCollectionViewInfoBar>(shared_from_this());
  // When it fires, it dismisses even if another show or dismissal ran in the meantime.
  platform::DispatchQueue::main()->after(autoDismissAfterDuration_,
                                         [self, animated] { self->dismissAnimated(animated); });
}

void KRVx_VNTCollectionViewInfoBar::dismissAnimated(bool animated) {
  // Reported before the slide starts, while the bar is still visible.
  if (auto d = delegate()) d->willDismiss(*this, animated, shouldAutoDismiss());
  std::weak_ptr<KRVx_VNTCollectionViewInfoBar> weak =
      std::static_pointer_cast<KRVx_VNTCollectionViewInfoBar>(shared_from_this());
  const uint64_t slide = ++slides_;
  platform::View::animateWithOptions(
      animated ? kAnimationDuration : 0, 0, platform::kViewAnimationOptionCurveEaseIn,
      [&] {
        backgroundView_->setTransform(platform::AffineTransform::translation(0, backgroundOffset_));
      },
      [weak, animated, slide](bool) {
        auto bar = weak.lock();
        if (!bar || bar->slides_ != slide) return;
        // Interaction and visibility change only at the end, so a dismissal overtaken by a show
        // leaves both as that show set them.
        bar->setUserInteractionEnabled(false);
        bar->backgroundView_->setHidden(true);
        // Reported after hiding, so the delegate sees isVisible false.
        if (auto d = bar->delegate()) d->didDismiss(*bar, animated, bar->shouldAutoDismiss());
      });
}
