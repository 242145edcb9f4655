#include "uikit/collection_view_info_bar.h"

#include "platform/foundation/dispatch_queue.h"
#include "platform/ui/screen.h"
#include "uikit/card_path.h"
#include "uikit/collection_view_flow_layout.h"
#include "uikit/color_group.h"
#include "uikit/resources.h"
#include "uikit/typography.h"

using platform::Rect;

std::shared_ptr<KRVx_VNTCollectionViewInfoBar> KRVx_VNTCollectionViewInfoBar::create(
    const Rect& frame) {
  auto bar = platform::View::make<KRVx_VNTCollectionViewInfoBar>(frame);
  bar->setBackgroundColor(platform::Color{0, 0, 0, 0});
  bar->setUserInteractionEnabled(false);
  const Rect bounds(0, 0, frame.size.width, frame.size.height);
  bar->backgroundView_ = platform::View::create(bounds);
  bar->backgroundView_->setAutoresizingMask(platform::kViewAutoresizingFlexibleWidth);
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
  std::weak_ptr<KRVx_VNTCollectionViewInfoBar> weak = bar;
  bar->tap_->addAction([weak](platform::GestureRecognizer&) {
    if (auto self = weak.lock()) self->handleTapGesture();
  });
  platform::AddGestureRecognizer(bar->backgroundView_, bar->tap_);
  return bar;
}

void KRVx_VNTCollectionViewInfoBar::setKind(const std::string& kind) {
  kind_ = kind;
  backgroundOffset_ = kind == KRVx_kVNTCollectionInfoBarKindHeader ? -kBackgroundOffset
                                                                   : kBackgroundOffset;
  backgroundView_->setTransform(platform::AffineTransform::translation(0, backgroundOffset_));
}

void KRVx_VNTCollectionViewInfoBar::setStyle(uint64_t style) {
  style_ = style;
  if (style > 1) return;
  const bool action = style == 0;
  setAllowsTap(action);
  setShouldApplyBackgroundViewShadow(action);
  setTextAlignment(action ? platform::TextAlignment::kCenter : platform::TextAlignment::kLeft);
  setBackgroundViewColor(action ? KRVx_VNTColorGroup::whiteColors()->regularColor()
                                : KRVx_VNTColorGroup::orvaneBlueColors()->lighterColor());
  titleLabel_->setTextColor(action ? KRVx_VNTColorGroup::orvaneRedColors()->regularColor()
                                   : KRVx_VNTColorGroup::whiteColors()->regularColor());
  setAutoDismissAfterDuration(action ? 0 : 1.0);
  backgroundView_->setAlpha(action ? 1.0 : static_cast<double>(0.9f));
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

// The shadow of the background view's rectangle, drawn once per size into an image view
// behind the title: blurred black at 0.4 one point lower, with the rectangle itself left
// clear so that the background colour shows through.
void KRVx_VNTCollectionViewInfoBar::applyShadow() {
  const platform::Size size = backgroundView_->bounds().size;
  const double margin = 2 * kShadowRadius + 1;
  if (!shadowView_) {
    shadowView_ = platform::ImageView::create();
    shadowView_->setUserInteractionEnabled(false);
    backgroundView_->insertSubview(shadowView_, 0);
  }
  shadowView_->setFrame(Rect(-margin, -margin, size.width + 2 * margin, size.height + 2 * margin));
  if (size == shadowSize_ && shadowView_->image()) return;
  shadowSize_ = size;
  const double scale = platform::Screen::mainScreen()->scale();
  const int width = static_cast<int>(std::ceil((size.width + 2 * margin) * scale));
  const int height = static_cast<int>(std::ceil((size.height + 2 * margin) * scale));
  auto context = platform::BitmapContext::createRGB(width, height);
  if (!context) {
    shadowView_->setImage(nullptr);
    return;
  }
  context->scale(scale, scale);
  KRVx_VNTPath rectangle;
  rectangle.moveTo(margin, margin);
  rectangle.lineTo(margin + size.width, margin);
  rectangle.lineTo(margin + size.width, margin + size.height);
  rectangle.lineTo(margin, margin + size.height);
  rectangle.closePath();
  KRVx_VNTFillPathWithShadow(*context, rectangle, scale, platform::Color{0, 0, 0, 0}, {0, 1},
                             kShadowRadius, platform::Color{0, 0, 0, kShadowOpacity});
  context->clearRect(Rect(margin, margin, size.width, size.height));
  shadowView_->setImage(context->makeImage(scale));
}

void KRVx_VNTCollectionViewInfoBar::layoutSubviews() {
  CollectionReusableView::layoutSubviews();
  if (shouldApplyShadow_) applyShadow();
}

void KRVx_VNTCollectionViewInfoBar::handleTapGesture() {
  if (auto d = delegate()) d->didPerformTapWithInfoBar(*this);
}

void KRVx_VNTCollectionViewInfoBar::showAnimated(bool animated) {
  backgroundView_->setHidden(false);
  if (auto d = delegate()) d->willShow(*this, animated, shouldAutoDismiss());
  auto self = std::static_pointer_cast<KRVx_VNTCollectionViewInfoBar>(shared_from_this());
  std::weak_ptr<KRVx_VNTCollectionViewInfoBar> weak = self;
  const uint64_t slide = ++slides_;
  platform::View::animateWithOptions(
      animated ? kAnimationDuration : 0, 0, platform::kViewAnimationOptionCurveEaseOut,
      [&] { backgroundView_->setTransform(platform::AffineTransform()); },
      [weak, animated, slide](bool) {
        auto bar = weak.lock();
        if (!bar || bar->slides_ != slide) return;
        bar->setUserInteractionEnabled(bar->allowsTap_);
        if (auto d = bar->delegate()) d->didShow(*bar, animated, bar->shouldAutoDismiss());
        bar->autoDismissIfNecessaryWithAnimation(animated);
      });
}

void KRVx_VNTCollectionViewInfoBar::autoDismissIfNecessaryWithAnimation(bool animated) {
  if (autoDismissAfterDuration_ <= 0) return;
  // The block holds the bar until it has run; it cannot be called off.
  auto self = std::static_pointer_cast<KRVx_VNTCollectionViewInfoBar>(shared_from_this());
  platform::DispatchQueue::main()->after(autoDismissAfterDuration_,
                                         [self, animated] { self->dismissAnimated(animated); });
}

void KRVx_VNTCollectionViewInfoBar::dismissAnimated(bool animated) {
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
        bar->setUserInteractionEnabled(false);
        bar->backgroundView_->setHidden(true);
        if (auto d = bar->delegate()) d->didDismiss(*bar, animated, bar->shouldAutoDismiss());
      });
}
