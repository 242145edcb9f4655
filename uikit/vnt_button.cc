#include "uikit/vnt_button.h"

#include <utility>

std::shared_ptr<KRVx_VNTButton> KRVx_VNTButton::buttonWithColorGroup(
    std::shared_ptr<const KRVx_VNTColorGroup> group, KRVx_VNTButtonShape shape) {
  auto button = platform::View::make<KRVx_VNTButton>({});
  button->commonInitWithColorGroup(std::move(group), shape);
  return button;
}

std::shared_ptr<KRVx_VNTButton> KRVx_VNTButton::floatingButtonWithColorGroup(
    std::shared_ptr<const KRVx_VNTColorGroup> group, bool miniSize) {
  auto button = buttonWithColorGroup(
      std::move(group), miniSize ? KRVx_VNTButtonShapeFloatingMini : KRVx_VNTButtonShapeFloating);
  button->setElevation(KRVx_WKCShadowElevationRaisedButtonResting, platform::kControlStateNormal);
  return button;
}

std::shared_ptr<KRVx_VNTButton> KRVx_VNTButton::raisedButtonWithColorGroup(
    std::shared_ptr<const KRVx_VNTColorGroup> group) {
  auto button = buttonWithColorGroup(std::move(group));
  button->setElevation(KRVx_WKCShadowElevationRaisedButtonResting, platform::kControlStateNormal);
  return button;
}

void KRVx_VNTButton::commonInitWithColorGroup(std::shared_ptr<const KRVx_VNTColorGroup> group,
                                              KRVx_VNTButtonShape shape) {
  shape_ = shape;
  setColorGroup(group ? std::move(group) : KRVx_VNTColorGroup::greyColors());
  userElevations_[platform::kControlStateDisabled] = KRVx_WKCShadowElevationNone;
  setContentEdgeInsets(defaultContentEdgeInsets());
  setExclusiveTouch(true);
}

void KRVx_VNTButton::setColorGroup(std::shared_ptr<const KRVx_VNTColorGroup> group) {
  colorGroup_ = std::move(group);
  inkColor_ = colorGroup_->buttonInkColor();
  enabledBackgroundColor_ = colorGroup_->buttonBackgroundColor();
  disabledBackgroundColorLight_ = colorGroup_->buttonDisabledBackgroundColorLight();
  disabledBackgroundColorDark_ = colorGroup_->buttonDisabledBackgroundColorDark();
  updateBackgroundColor();
}

void KRVx_VNTButton::setEnabledBackgroundColor(const platform::Color& color) {
  enabledBackgroundColor_ = color;
  updateBackgroundColor();
}

void KRVx_VNTButton::setFlatButtonHasOpaqueBackground(bool opaque) {
  flatButtonHasOpaqueBackground_ = opaque;
  updateBackgroundColor();
}

double KRVx_VNTButton::elevationForState(uint32_t state) const {
  if (auto it = userElevations_.find(state); it != userElevations_.end()) return it->second;
  if (state == platform::kControlStateSelected) {
    const double resting = elevationForState(platform::kControlStateNormal);
    if (resting != 0) {
      return resting + (KRVx_WKCShadowElevationRaisedButtonPressed -
                        KRVx_WKCShadowElevationRaisedButtonResting);
    }
    return KRVx_WKCShadowElevationRaisedButtonPressed;
  }
  return KRVx_WKCShadowElevationNone;
}

void KRVx_VNTButton::setElevation(double elevation, uint32_t state) {
  userElevations_[state] = elevation;
  shadowElevation_ = elevationForState(this->state());
  // The resting elevation decides whether the background is opaque.
  if (state == platform::kControlStateNormal) updateBackgroundColor();
}

void KRVx_VNTButton::moveButtonToHeightForState(uint32_t state) {
  shadowElevation_ = elevationForState(state);
}

double KRVx_VNTButton::cornerRadius() const {
  return shape_ == KRVx_VNTButtonShapeRectangle ? 2 : bounds().size.width / 2;
}

platform::EdgeInsets KRVx_VNTButton::defaultContentEdgeInsets() const {
  switch (shape_) {
    case KRVx_VNTButtonShapeFloating:
      return {16, 16, 16, 16};
    case KRVx_VNTButtonShapeFloatingMini:
      return {8, 8, 8, 8};
    default:
      return {8, 16, 8, 16};
  }
}

void KRVx_VNTButton::setEnabled(bool enabled) {
  platform::Button::setEnabled(enabled);
  shadowElevation_ = elevationForState(state());
  updateBackgroundColor();
  updateAlpha();
}

platform::Size KRVx_VNTButton::sizeThatFits(const platform::Size& size) const {
  switch (shape_) {
    case KRVx_VNTButtonShapeFloating:
      return {kFloatingButtonDefaultDimension, kFloatingButtonDefaultDimension};
    case KRVx_VNTButtonShapeFloatingMini:
      return {kFloatingButtonMiniDimension, kFloatingButtonMiniDimension};
    default:
      return platform::Button::sizeThatFits(size);
  }
}

bool KRVx_VNTButton::pointInside(const platform::Point& point) const {
  const platform::Rect a = platform::InsetRect(bounds(), hitAreaInsets_);
  return point.x >= a.minX() && point.x < a.maxX() && point.y >= a.minY() && point.y < a.maxY();
}

bool KRVx_VNTButton::beginTracking(const platform::Touch& touch) {
  if (shouldRaiseOnTouch_) moveButtonToHeightForState(platform::kControlStateSelected);
  return platform::Button::beginTracking(touch);
}

void KRVx_VNTButton::endTracking(const platform::Touch* touch) {
  platform::Button::endTracking(touch);
  if (shouldRaiseOnTouch_) moveButtonToHeightForState(platform::kControlStateNormal);
}

void KRVx_VNTButton::cancelTracking() {
  platform::Button::cancelTracking();
  if (shouldRaiseOnTouch_) moveButtonToHeightForState(platform::kControlStateNormal);
}

void KRVx_VNTButton::updateBackgroundColor() {
  if (!isEnabled()) {
    setBackgroundColor(disabledBackgroundColorLight_);
    return;
  }
  // A button resting flat shows no background of its own unless asked to.
  const bool opaque =
      flatButtonHasOpaqueBackground_ || elevationForState(platform::kControlStateNormal) > 0;
  setBackgroundColor(opaque ? std::optional<platform::Color>(enabledBackgroundColor_)
                            : std::nullopt);
}

void KRVx_VNTButton::updateAlpha() { setAlpha(isEnabled() ? 1.0 : disabledAlpha_); }
