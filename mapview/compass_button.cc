/*
 * Builds the compass control: a button whose face is the compass image and whose needle subview
 * switches between active, inactive and highlighted images. The factory creates the button, adds
 * the needle through commonInit, and derives the highlighted and inactive needle images by tinting
 * the needle image. The button passes its selected state on to the needle and highlights the
 * needle while it tracks a touch. It also keeps the needle centred in its content area and rotates
 * it with an animation when the bearing changes.
 */
#include "mapview/compass_button.h"

#include <cmath>
#include <utility>

#include "platform/graphics/bitmap_context.h"

namespace {

// The duration of a plain view animation block.
constexpr double kNeedleRotationDuration = 0.2;

}  // namespace

void KRVCompassNeedle::setImage(std::shared_ptr<const platform::Image> image) {
  activeImage_ = std::move(image);
  // Every setter re-applies whichever image matches selected_, so the shown image follows the last
  // change to either image or the selection.
  platform::ImageView::setImage(selected_ ? activeImage_ : inactiveImage_);
}

void KRVCompassNeedle::setInactiveImage(std::shared_ptr<const platform::Image> image) {
  inactiveImage_ = std::move(image);
  platform::ImageView::setImage(selected_ ? activeImage_ : inactiveImage_);
}

void KRVCompassNeedle::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  platform::ImageView::setImage(selected_ ? activeImage_ : inactiveImage_);
}

std::shared_ptr<KRVCompassButton> KRVCompassButton::compassButtonWithCompassImage(
    std::shared_ptr<const platform::Image> compassImage,
    std::shared_ptr<const platform::Image> needleImage) {
  auto button = platform::View::make<KRVCompassButton>({});
  // commonInit runs first, since the needle calls below dereference needle_.
  button->commonInit();
  button->setImage(std::move(compassImage), platform::kControlStateNormal);
  // Both tints are derived from the same needle image; without one, neither is set.
  if (needleImage) {
    button->needle_->setHighlightedImage(
        imageTintedUsingColor(*needleImage, platform::Color::white(0, 0.3)));
    button->needle_->setInactiveImage(
        imageTintedUsingColor(*needleImage, platform::Color::white(0.7, 0.7)));
  }
  button->needle_->setImage(std::move(needleImage));
  // Sized after the images are in place, so it fits the image currently shown.
  button->needle_->sizeToFit();
  return button;
}

void KRVCompassButton::commonInit() {
  needle_ = platform::View::make<KRVCompassNeedle>({});
  needle_->setUserInteractionEnabled(false);
  addSubview(needle_);
  bearingInRadians_ = 0;
  // Called after needle_ exists, so the override also selects the needle and it shows the active
  // image.
  setSelected(true);
}

std::shared_ptr<platform::Image> KRVCompassButton::imageTintedUsingColor(
    const platform::Image& image, const platform::Color& color) {
  const platform::Size size = image.size();
  auto context = platform::BitmapContext::createRGB(static_cast<int>(std::ceil(size.width)),
                                                    static_cast<int>(std::ceil(size.height)));
  // Without a bitmap context there is no tinted image, and the caller receives null.
  if (!context) return nullptr;
  const platform::Rect area(0, 0, size.width, size.height);
  context->drawImage(image, area);
  // Source-atop paints the colour only where the image already is, keeping its alpha.
  context->setBlendMode(platform::BlendMode::SourceAtop);
  context->setFillColor(color);
  context->fillRect(area);
  return context->makeImage(1.0);
}

void KRVCompassButton::setBearingInRadians(double bearing) {
  // A bearing that is not a number never compares equal, so it always turns the needle.
  if (bearing == bearingInRadians_) return;
  bearingInRadians_ = bearing;
  // The bearing is captured by value, so the animation uses the value set here even if another
  // call follows.
  platform::View::animate(kNeedleRotationDuration, 0, [this, bearing] {
    needle_->setTransform(platform::AffineTransform::rotation(-bearing));
  });
}

void KRVCompassButton::setSelected(bool selected) {
  platform::Button::setSelected(selected);
  // needle_ is null until commonInit, so an earlier selection reaches only the button.
  if (needle_) needle_->setSelected(selected);
}

bool KRVCompassButton::beginTracking(const platform::Touch& touch) {
  const bool tracking = platform::Button::beginTracking(touch);
  // The needle is highlighted only when the base button accepts the touch.
  if (tracking) needle_->setHighlighted(true);
  return tracking;
}

void KRVCompassButton::endTracking(const platform::Touch* touch) {
  platform::Button::endTracking(touch);
  // Ending or cancelling always clears the needle highlight.
  needle_->setHighlighted(false);
}

void KRVCompassButton::cancelTracking() {
  platform::Button::cancelTracking();
  needle_->setHighlighted(false);
}

void KRVCompassButton::layoutSubviews() {
  platform::Button::layoutSubviews();
  // Centres the needle in the bounds minus the content edge insets.
  const platform::Rect content = platform::InsetRect(bounds(), contentEdgeInsets());
  needle_->setCenter(
      {content.minX() + content.size.width / 2, content.minY() + content.size.height / 2});
}
