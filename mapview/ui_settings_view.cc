#include "mapview/ui_settings_view.h"

#include <cmath>
#include <utility>

#include "base/tinted_image.h"
#include "platform/foundation/device.h"
#include "uikit/collection_view_style_controller.h"
#include "uikit/color_group.h"

namespace {

// Flexible left and top margins keep the button at a fixed distance from the right and bottom
// edges as the view resizes.
constexpr uint32_t kFlexibleLeftAndTop =
    platform::kViewAutoresizingFlexibleLeftMargin | platform::kViewAutoresizingFlexibleTopMargin;
// The logo's distance from the left and bottom edges.
constexpr double kLogoMargin = 5;
// Room between the floor picker and the right margin.
constexpr double kFloorPickerRightRoom = 2;
constexpr int64_t kLocationImageTone = 7;

// With null resources the labels come out as empty strings.
std::string StringForID(const KRVControlResources* resources, int32_t stringID) {
  return resources ? resources->stringForID(stringID) : std::string();
}

// With null resources the controls get null images.
std::shared_ptr<platform::Image> ImageNamed(const KRVControlResources* resources,
                                            std::string_view name) {
  return resources ? resources->imageNamed(name) : nullptr;
}

// A control's action: the delegate's tap method, while the view and its delegate live.
platform::Button::Action DelegateTap(std::weak_ptr<KRVUISettingsView> weak,
                                     void (KRVUISettingsViewDelegate::*tap)()) {
  // The view is captured weakly because the view owns the button that owns this action; a strong
  // capture would form a cycle that keeps the view alive.
  return [weak = std::move(weak), tap](platform::Button&) {
    auto self = weak.lock();
    if (!self) return;
    // The delegate is weak too, so a tap made after the delegate is gone is silently dropped.
    if (auto delegate = self->delegate()) ((*delegate).*tap)();
  };
}

}  // namespace

// commonInit() calls shared_from_this(), so it can only run once make<> has put the view under a
// shared_ptr, never from the constructor.
std::shared_ptr<KRVUISettingsView> KRVUISettingsView::create(
    std::shared_ptr<const KRVControlResources> resources, bool needFullCopyrights) {
  auto view = platform::View::make<KRVUISettingsView>({});
  view->commonInit(std::move(resources), needFullCopyrights);
  return view;
}

void KRVUISettingsView::commonInit(std::shared_ptr<const KRVControlResources> resources,
                                   bool needFullCopyrights) {
  resources_ = std::move(resources);
  needFullCopyrights_ = needFullCopyrights;
  const KRVControlResources* r = resources_.get();
  std::weak_ptr<KRVUISettingsView> weak =
      std::static_pointer_cast<KRVUISettingsView>(shared_from_this());

  auto compassImage = ImageNamed(r, kKRVCompassImageName);
  auto needleImage = ImageNamed(r, kKRVCompassNeedleImageName);
  auto locationIcon = locationImage(r);
  watermarkLight_ = ImageNamed(r, kKRVLogoLightImageName);
  watermarkDark_ = ImageNamed(r, kKRVLogoDarkImageName);

  logo_ = platform::Button::create();
  // The logo starts with the dark watermark; setLightTextOnDarkBackground() swaps it.
  logo_->setImage(watermarkDark_, platform::kControlStateNormal);
  logo_->sizeToFit();
  const platform::Size logoSize = logo_->frame().size;
  // Flexible right and top margins hold this corner offset on later resizes. For example, a 60 by
  // 22 logo in a view 480 high ends up at (5, 453).
  logo_->setFrame({kLogoMargin, bounds().size.height - logoSize.height - kLogoMargin,
                   logoSize.width, logoSize.height});
  logo_->setAutoresizingMask(platform::kViewAutoresizingFlexibleRightMargin |
                             platform::kViewAutoresizingFlexibleTopMargin);
  logo_->setAccessibilityLabel(StringForID(r, kKRVStringLogoAccessibilityLabel));
  logo_->addAction(DelegateTap(weak, &KRVUISettingsViewDelegate::didTapLogoButton));

  if (needFullCopyrights_) {
    copyright_ =
        KRVCopyrightOverlay::create(bounds(), kKRVCopyrightOverlayAlignmentRight, resources_);
    copyright_->setAutoresizingMask(platform::kViewAutoresizingFlexibleWidth |
                                    platform::kViewAutoresizingFlexibleHeight);
  }

  compass_ = KRVCompassButton::compassButtonWithCompassImage(compassImage, needleImage);
  // The insets are top 10, left 7, bottom 10, right 10, and sizeToFit() counts them. A 40-point
  // face therefore gives 57 by 60, with the needle centred at (27, 30).
  compass_->setContentEdgeInsets({10, 7, 10, 10});
  compass_->setAutoresizingMask(platform::kViewAutoresizingFlexibleLeftMargin |
                                platform::kViewAutoresizingFlexibleBottomMargin);
  compass_->sizeToFit();
  compass_->addAction(DelegateTap(weak, &KRVUISettingsViewDelegate::didTapCompassButton));
  // Hidden, clear and non-interactive must agree from the start: showView() returns early for a
  // view that already takes touches.
  compass_->setHidden(true);
  compass_->setAlpha(0);
  compass_->setUserInteractionEnabled(false);
  compass_->setAccessibilityLabel(StringForID(r, kKRVStringCompassButtonAccessibilityLabel));
  compass_->setAccessibilityIdentifier(kKRVAccessibilityCompass);

  floorPickerHolder_ = platform::View::create();
  floorPickerHolder_->setAutoresizingMask(platform::kViewAutoresizingFlexibleLeftMargin);

  location_ =
      KRVx_VNTButton::floatingButtonWithColorGroup(KRVx_VNTColorGroup::whiteColors(), false);
  location_->setAutoresizingMask(kFlexibleLeftAndTop);
  location_->setImage(locationIcon, platform::kControlStateNormal);
  location_->sizeToFit();
  location_->addAction(DelegateTap(weak, &KRVUISettingsViewDelegate::didTapMyLocationButton));
  location_->setHidden(true);
  location_->setAlpha(0);
  location_->setUserInteractionEnabled(false);
  location_->setAccessibilityLabel(StringForID(r, kKRVStringMyLocationButtonAccessibilityLabel));
  location_->setAccessibilityIdentifier(kKRVAccessibilityMyLocation);
  // Sets the resting elevation to none, since myLocationButton_ starts false.
  updateLocationButton();

  addSubview(compass_);
  addSubview(floorPickerHolder_);
  addSubview(location_);
  addSubview(logo_);
  if (copyright_) addSubview(copyright_);
  setNeedsLayout();
  // Lays the controls out at once, so their frames hold before the first display.
  layoutIfNeeded();
  setClipsToBounds(true);
}

void KRVUISettingsView::layoutSubviews() {
  const platform::Size size = bounds().size;
  const KRVButtonInsets& insets = buttonInsets();

  const platform::Size compassSize = compass_->frame().size;
  // The compass keeps its fitted size and sits flush in the top-right corner.
  compass_->setFrame({size.width - compassSize.width, 0, compassSize.width, compassSize.height});

  const platform::Size locationSize = location_->frame().size;
  double reserve = insets.bottom;
  // reserve is the height kept free below the picker. On a phone with a 56-point button it is 8 +
  // 10 + 56 = 74; without the button it is just the bottom inset.
  if (myLocationButton_) reserve = insets.gap + insets.bottom + locationSize.height;

  // The picker gets what is left between the compass and the reserve, for example 480 - 60 - 74 =
  // 346. A three-row picker of 40-point rows then takes 120.
  const double pickerHeight =
      floorPicker_ ? floorPicker_->heightThatFits(size.height - compassSize.height - reserve,
                                                  kFloorPickerMaxRows)
                   : 0;
  // The holder's bottom sits at height - reserve, and its x is 320 - 52 - 10 - 2 = 256 on a
  // 320-wide view. Without a picker it has zero height.
  floorPickerHolder_->setFrame(
      {size.width - kFloorPickerWidth - insets.right - kFloorPickerRightRoom,
       size.height - (reserve + pickerHeight), kFloorPickerWidth, pickerHeight});
  if (floorPicker_) {
    if (auto view = floorPicker_->view()) view->setFrame({0, 0, kFloorPickerWidth, pickerHeight});
  }

  // The button is laid out even while hidden, so it appears in place when faded in.
  location_->setFrame({size.width - locationSize.width - insets.right,
                       size.height - locationSize.height - insets.bottom, locationSize.width,
                       locationSize.height});
}

std::shared_ptr<platform::View> KRVUISettingsView::hitTest(const platform::Point& point) {
  return KRVHitTestPassingThrough(*this, platform::View::hitTest(point));
}

// A view that already takes touches is shown or fading in, so nothing is repeated. It is unhidden
// before the fade so the fade is visible.
void KRVUISettingsView::showView(platform::View& view) {
  if (view.isUserInteractionEnabled()) return;
  view.setUserInteractionEnabled(true);
  view.setHidden(false);
  platform::View::animate(kFadeDuration, 0, [&view] { view.setAlpha(1); });
}

void KRVUISettingsView::hideView(platform::View& view, bool late) {
  // Touches stop at once, so a fading control is no longer a hit target.
  if (!view.isUserInteractionEnabled()) return;
  view.setUserInteractionEnabled(false);
  std::weak_ptr<platform::View> weak = view.shared_from_this();
  platform::View::animate(
      kFadeDuration, late ? kLateHideDelay : 0, [&view] { view.setAlpha(0); },
      [weak](bool) {
        // Shown again meanwhile: it stays.
        auto faded = weak.lock();
        // The weak pointer keeps the completion from holding the view. If showView() ran
        // meanwhile, interaction is back on and the view stays visible.
        if (faded && !faded->isUserInteractionEnabled()) faded->setHidden(true);
      });
}

void KRVUISettingsView::setOrvaneLogoButton(bool on) {
  orvaneLogoButton_ = on;
  // The logo toggles at once, without a fade.
  logo_->setHidden(!on);
}

void KRVUISettingsView::setCopyrightTextHidden(bool hidden) {
  copyrightTextHidden_ = hidden;
  if (copyright_) copyright_->setHidden(hidden);
}

void KRVUISettingsView::setLightTextOnDarkBackground(bool light) {
  lightTextOnDarkBackground_ = light;
  if (copyright_) copyright_->setLightTextOnDarkBackground(light);
  logo_->setImage(light ? watermarkLight_ : watermarkDark_, platform::kControlStateNormal);
}

void KRVUISettingsView::setCompassButton(bool on) {
  if (on == compassButton_) return;
  compassButton_ = on;
  if (!on) {
    hideView(*compass_, false);
  } else if (!(bearing_ == 0 && compassButtonHiddenWhenNorth_)) {
    showView(*compass_);
  }
}

void KRVUISettingsView::setCompassButtonHiddenWhenNorth(bool hidden) {
  if (hidden == compassButtonHiddenWhenNorth_) return;
  // Only when the compass is on and pointing north does this flag change what shows. Otherwise
  // only the flag is stored.
  if (compassButton_ && compass_->bearingInRadians() == 0) {
    if (hidden) {
      hideView(*compass_, true);
    } else {
      showView(*compass_);
    }
  }
  compassButtonHiddenWhenNorth_ = hidden;
}

void KRVUISettingsView::setMyLocationButton(bool on) {
  if (on == myLocationButton_) return;
  myLocationButton_ = on;
  updateLocationButton();
  // The elevation is already updated, so it fades in raised and fades out flat.
  if (on) {
    showView(*location_);
  } else {
    hideView(*location_, false);
  }
  // The reserve under the floor picker depends on this switch.
  setNeedsLayout();
}

void KRVUISettingsView::setIndoorPicker(bool on) {
  if (on == indoorPicker_) return;
  indoorPicker_ = on;
  // Switching on creates no picker; one arrives with the next focused building.
  if (!on) clearIndoorPicker();
}

void KRVUISettingsView::updateLocationButton() {
  location_->setElevation(
      myLocationButton_ ? KRVx_WKCShadowElevationRaisedButtonResting : KRVx_WKCShadowElevationNone,
      platform::kControlStateNormal);
}

void KRVUISettingsView::updateBearing(double bearing) {
  // A NaN bearing never equals bearing_, so it always passes this check.
  if (bearing == bearing_) return;
  compass_->setBearingInRadians(bearing);
  if (compassButton_ && compassButtonHiddenWhenNorth_) {
    // Going from exactly 0 to any other value (including NaN) shows the compass. Moving between
    // two non-zero bearings changes nothing.
    if ((bearing != 0 || std::isnan(bearing)) && bearing_ == 0) {
      showView(*compass_);
    } else if (bearing == 0) {
      hideView(*compass_, true);
    }
  }
  // Stored last because the branch above compares against the previous bearing.
  bearing_ = bearing;
}

void KRVUISettingsView::updateVisibleCopyrights(const std::vector<std::string>& mapCopyrights,
                                                const std::vector<std::string>& imageryCopyrights,
                                                int32_t copyrightYear) {
  if (copyright_)
    copyright_->updateVisibleCopyrights(mapCopyrights, imageryCopyrights, copyrightYear);
}

void KRVUISettingsView::updateFloorPicker(std::shared_ptr<KRVUISettingsFloorPicker> picker) {
  // While the picker is off, or for a null picker, the call is ignored.
  if (!indoorPicker_ || !picker) return;
  // Only the first picker fades in; a replacement swaps in without an animation.
  const bool existed = floorPicker_ != nullptr;
  if (existed) {
    // The old view is removed so the holder carries one picker view at a time.
    if (auto old = floorPicker_->view()) old->removeFromSuperview();
  }
  floorPicker_ = std::move(picker);
  if (auto view = floorPicker_->view()) floorPickerHolder_->addSubview(view);
  if (!existed) {
    floorPickerHolder_->setAlpha(0);
    auto holder = floorPickerHolder_;
    platform::View::animate(kFadeDuration, 0, [holder] { holder->setAlpha(1); });
  }
  setNeedsLayout();
}

void KRVUISettingsView::updateFocusedBuilding(const std::shared_ptr<KRVIndoorBuilding>& building,
                                              const std::shared_ptr<KRVIndoorLevel>& level,
                                              const std::shared_ptr<KRVMapIndoor>& indoor) {
  if (!indoorPicker_ || !building) return;
  auto maker = KRVMapViewIndoorMaker::maker();
  if (!maker) return;
  // Every picker gets the one shared background image.
  updateFloorPicker(maker->makeFloorPicker({building, level, indoor, floorPickerBackground()}));
}

void KRVUISettingsView::clearIndoorPicker() {
  if (!floorPicker_) return;
  auto view = floorPicker_->view();
  // A view that already takes no touches is fading out, so a second clear does nothing.
  // floorPicker_ keeps pointing at the old picker until the fade ends.
  if (!view || !view->isUserInteractionEnabled()) return;
  view->setUserInteractionEnabled(false);
  std::weak_ptr<KRVUISettingsView> weak =
      std::static_pointer_cast<KRVUISettingsView>(shared_from_this());
  platform::View::animate(
      kFadeDuration, 0, [view] { view->setAlpha(0); },
      [weak, view](bool) {
        // view is captured strongly, so it lives until this completion removes it.
        view->removeFromSuperview();
        auto self = weak.lock();
        if (!self) return;
        // A newer picker put in meanwhile survives.
        if (self->floorPicker_ && self->floorPicker_->view() == view) self->floorPicker_ = nullptr;
        self->setNeedsLayout();
      });
}

std::shared_ptr<const platform::Image> KRVUISettingsView::floorPickerBackground() {
  constexpr double kCap = 12;
  // A function-local static, built once on first call and shared by every view. It stays null if
  // no card image is made.
  static const auto image = [] {
    auto card = cardBackgroundForPosition(KRVx_VNTSectionOrdinalPositionAlone);
    return card ? std::shared_ptr<const platform::Image>(
                      card->resizableWithCapInsets({kCap, kCap, kCap, kCap}))
                : nullptr;
  }();
  return image;
}

std::shared_ptr<const platform::Image> KRVUISettingsView::cardBackgroundForPosition(
    uint64_t position) {
  // One style controller with no collection view, made once. The border is 0.5 points on screens
  // with a scale above 1 and 1 point otherwise.
  static const auto controller = [] {
    auto s = KRVx_VNTCollectionViewStyleController::initWithCollectionView(nullptr);
    s->setShadowWidth(2);
    s->setBorderRadius(2);
    s->setShadowOffset({0, 1});
    s->setShadowColor({0, 0, 0, 0.2});
    s->setBorderWidth(platform::Device::current()->screenScale() > 1 ? 0.5 : 1.0);
    s->setCellStyle(2);
    return s;
  }();
  // The image is asked for with a fixed index path, item 0 of section 0.
  return KRVx_VNTCollectionViewStyleController::cellBackgroundImage(
      *controller, position, platform::IndexPath::forItem(0, 0), KRVx_VNTElementKindItem);
}

std::shared_ptr<platform::Image> KRVUISettingsView::locationImage(
    const KRVControlResources* resources) {
  return tintImage(ImageNamed(resources, kKRVMyLocationImageName),
                   *KRVx_VNTColorGroup::greyColors()->colorWithTone(kLocationImageTone));
}

std::shared_ptr<platform::Image> KRVUISettingsView::tintImage(
    const std::shared_ptr<platform::Image>& image, const platform::Color& color) {
  return KRVTintedImage(image, color);
}
