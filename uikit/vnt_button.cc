/*
 * Builds a themed button on the platform button. A colour group supplies the background and ink
 * colours, a per-state elevation map drives the shadow of the backing shadow layer, and an ink
 * view under the content animates presses. The factories and decoding both run
 * commonInitWithColorGroup, which resets the options and replaces the ink view; setters then
 * refine the result. Colour changes end in updateBackgroundColor, updateTitleColor and
 * updateDisabledTitleColor, which read the effective background. The touch overrides and the drag
 * actions call beginPress and evaporateInkToPoint, which pair the ink animation with an animated
 * elevation change.
 */
#include "uikit/vnt_button.h"

#include <cmath>
#include <utility>

#include "platform/animation/transaction.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/text.h"
#include "platform/text/case_mapping.h"
#include "platform/text/text_drawing.h"
#include "uikit/typography.h"

namespace {

// A static object that binds the name "KRVx_VNTButton" to this class, with platform::View as the
// second template argument. It is constructed during static initialisation of this translation
// unit.
const platform::ClassRegistration<KRVx_VNTButton, platform::View> kRegistration("KRVx_VNTButton");

// How long a press lifts the shadow and a disabled button fades.
constexpr double kMoveDuration = 0.2f;

// An absent colour counts as transparent just like a zero alpha, so callers treat a missing
// background and an invisible one alike.
bool IsTransparent(const std::optional<platform::Color>& color) {
  return !color || color->alpha == 0;
}

// Only an alpha of exactly 1 counts. A colour with alpha 0.99 is not opaque, so
// effectiveBackgroundColor then falls back to the underlying colour.
bool IsOpaque(const std::optional<platform::Color>& color) {
  return color && color->alpha == 1;
}

bool IsDark(const std::optional<platform::Color>& color) {
  // Absent or transparent colours are never dark. The disabled title then falls back to black and
  // the disabled background to the dark variant.
  if (IsTransparent(color)) return false;
  return KRVx_VNTColorGroup::luminanceOfColor(
             platform::ColorObject::rgb(color->red, color->green, color->blue, color->alpha)) <
         0.5;
}

// Archive form of a colour: an array of red, green, blue and alpha in that order. ColorFromValue
// reads it back.
platform::Value ColorValue(const platform::Color& color) {
  return platform::Value::Array{color.red, color.green, color.blue, color.alpha};
}

std::optional<platform::Color> ColorFromValue(const platform::Value* value) {
  // Any value that is not a four-element array of numbers yields nullopt. Decoding then keeps the
  // set-up value for that property instead of failing.
  if (!value || !value->isArray() || value->size() != 4) return std::nullopt;
  for (size_t i = 0; i < 4; ++i) {
    if (!value->at(i).isNumber()) return std::nullopt;
  }
  return platform::Color{value->at(0).doubleValue(), value->at(1).doubleValue(),
                         value->at(2).doubleValue(), value->at(3).doubleValue()};
}

// A state number under a dictionary key, as written by the archive.
std::optional<uint32_t> StateFromKey(const std::string& key) {
  // Encoding writes these keys with std::to_string of a uint32_t. Non-numeric text, negatives and
  // anything above UINT32_MAX are dropped; for example "4294967296" is rejected.
  const std::optional<int64_t> state = platform::ParseInt64(key);
  if (!state || *state < 0 || *state > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(*state);
}

}  // namespace

// Members are initialised in declaration order, and colorGroup_ is declared before the four
// colours, so those initialisers can read it.
KRVx_VNTButton::KRVx_VNTButton()
    : colorGroup_(KRVx_VNTColorGroup::greyColors()),
      enabledBackgroundColor_(colorGroup_->buttonBackgroundColor()),
      disabledBackgroundColorLight_(colorGroup_->buttonDisabledBackgroundColorLight()),
      disabledBackgroundColorDark_(colorGroup_->buttonDisabledBackgroundColorDark()),
      inkColor_(colorGroup_->buttonInkColor()) {
  // Disabled buttons show no shadow unless an elevation is stored for that state later.
  // commonInitWithColorGroup re-adds this entry after it clears the map.
  userElevations_[platform::kControlStateDisabled] = KRVx_WKCShadowElevationNone;
}

std::shared_ptr<KRVx_VNTButton> KRVx_VNTButton::buttonWithColorGroup(
    std::shared_ptr<const KRVx_VNTColorGroup> group, KRVx_VNTButtonShape shape) {
  // The view is made first with the grey group and the rectangle shape. The shared set-up then
  // applies the requested group and shape and creates the ink view.
  auto button = platform::View::make<KRVx_VNTButton>({});
  button->commonInitWithColorGroup(std::move(group), shape);
  return button;
}

std::shared_ptr<KRVx_VNTButton> KRVx_VNTButton::flatButtonWithColorGroup(
    std::shared_ptr<const KRVx_VNTColorGroup> group) {
  auto button = buttonWithColorGroup(std::move(group));
  // No lift on press and no background. With no normal elevation stored,
  // shouldHaveOpaqueBackground stays false unless the flat-opaque flag is set later.
  button->setShouldRaiseOnTouch(false);
  button->setBackgroundColor(std::nullopt);
  return button;
}

std::shared_ptr<KRVx_VNTButton> KRVx_VNTButton::floatingButtonWithColorGroup(
    std::shared_ptr<const KRVx_VNTColorGroup> group, bool miniSize) {
  auto button = buttonWithColorGroup(
      std::move(group), miniSize ? KRVx_VNTButtonShapeFloatingMini : KRVx_VNTButtonShapeFloating);
  // A stored normal elevation makes the background opaque through setElevation. It also makes the
  // selected state rest plus the pressed-resting difference.
  button->setElevation(KRVx_WKCShadowElevationRaisedButtonResting, platform::kControlStateNormal);
  return button;
}

std::shared_ptr<KRVx_VNTButton> KRVx_VNTButton::raisedButtonWithColorGroup(
    std::shared_ptr<const KRVx_VNTColorGroup> group) {
  auto button = buttonWithColorGroup(std::move(group));
  button->setElevation(KRVx_WKCShadowElevationRaisedButtonResting, platform::kControlStateNormal);
  return button;
}

std::shared_ptr<KRVx_VNTButton> KRVx_VNTButton::buttonWithType(int64_t /*type*/) {
  throw platform::Exception(platform::kInvalidArgumentException,
                            "kit buttons are made by their factories, not by button type");
}

void KRVx_VNTButton::commonInitWithColorGroup(std::shared_ptr<const KRVx_VNTColorGroup> group,
                                              KRVx_VNTButtonShape shape) {
  // Every option is reset here, so a second call, as from decodeWithCoder, starts from the same
  // defaults a factory button gets.
  disabledAlpha_ = 0.1f;
  setColorGroup(group ? std::move(group) : KRVx_VNTColorGroup::greyColors());
  shape_ = shape;
  shouldRaiseOnTouch_ = true;
  uppercaseTitle_ = true;
  // Clearing drops elevations and accessibility labels stored before the call; the disabled entry
  // is then put back.
  userElevations_.clear();
  accessibilityLabels_.clear();
  userElevations_[platform::kControlStateDisabled] = KRVx_WKCShadowElevationNone;
  // The ink and the shadow are the highlight.
  setAdjustsImageWhenHighlighted(false);
  setShowsTouchWhenHighlighted(false);
  titleLabel()->setFont(KRVx_ZOVTypography::buttonFont());
  // The title colours depend on the background that setColorGroup has just applied, so they are
  // computed after it.
  updateTitleColor();
  updateDisabledTitleColor();
  setContentEdgeInsets(defaultContentEdgeInsets());
  // Uses the bounds as they are now; layoutSubviews refreshes the path whenever the layout runs.
  shadowLayer()->setShadowPath(boundingPath());
  shadowLayer()->setShadowColor(platform::Color{0, 0, 0, 1});
  // True only on the first call, when no ink view exists yet. Later calls replace the ink view but
  // must not add the drag actions again, or every drag would start and end the ink twice.
  const bool first = !inkView_;
  if (inkView_) inkView_->removeFromSuperview();
  // Sized to the current bounds; layoutSubviews later resizes it and sets its centre.
  inkView_ = KRVx_WKCInkView::initWithFrame(bounds());
  inkView_->setInkColor(colorGroup_->buttonInkColor());
  inkView_->setMaxRippleRadius(0);
  // Below the image and the title.
  insertSubview(inkView_, 0);
  // Drags out of the button and back in end and start the ink again; the actions reach the
  // button through their argument, so they keep nothing alive.
  if (first) addDragActions();
  setExclusiveTouch(true);
}

void KRVx_VNTButton::addDragActions() {
  // Drag-enter restarts the press at the touch point. Nothing happens when eventTouch gives no
  // touch.
  addAction(
      [](platform::Button& button) {
        // The cast holds because addDragActions runs only on this class's own instances.
        auto& self = static_cast<KRVx_VNTButton&>(button);
        if (const auto& touch = self.eventTouch()) self.beginPress(touch->locationInView(&self));
      },
      platform::kControlEventTouchDragEnter);
  addAction(
      [](platform::Button& button) {
        auto& self = static_cast<KRVx_VNTButton&>(button);
        if (const auto& touch = self.eventTouch()) {
          // A drag-exit ends the ink and settles the elevation even though the finger is still
          // down.
          self.evaporateInkToPoint(touch->locationInView(&self));
        }
      },
      platform::kControlEventTouchDragExit);
}

void KRVx_VNTButton::didAddSubview(platform::View& subview) {
  platform::Button::didAddSubview(subview);
  // The ink stays below the image and the title, whenever they are made.
  if (inkView_ && &subview != inkView_.get() && subviews().front() != inkView_) {
    insertSubview(inkView_, 0);
  }
}

void KRVx_VNTButton::setColorGroup(std::shared_ptr<const KRVx_VNTColorGroup> group) {
  // A null group falls back to grey. All four derived colours are overwritten, so values set
  // earlier through the colour setters are lost.
  colorGroup_ = group ? std::move(group) : KRVx_VNTColorGroup::greyColors();
  inkColor_ = colorGroup_->buttonInkColor();
  enabledBackgroundColor_ = colorGroup_->buttonBackgroundColor();
  disabledBackgroundColorLight_ = colorGroup_->buttonDisabledBackgroundColorLight();
  disabledBackgroundColorDark_ = colorGroup_->buttonDisabledBackgroundColorDark();
  updateBackgroundColor();
}

void KRVx_VNTButton::setEnabledBackgroundColor(const platform::Color& color) {
  // Each colour setter reruns updateBackgroundColor so the change shows at once.
  enabledBackgroundColor_ = color;
  updateBackgroundColor();
}

void KRVx_VNTButton::setDisabledBackgroundColorLight(const platform::Color& color) {
  disabledBackgroundColorLight_ = color;
  updateBackgroundColor();
}

void KRVx_VNTButton::setDisabledBackgroundColorDark(const platform::Color& color) {
  disabledBackgroundColorDark_ = color;
  updateBackgroundColor();
}

void KRVx_VNTButton::setFlatButtonHasOpaqueBackground(bool opaque) {
  flatButtonHasOpaqueBackground_ = opaque;
  updateBackgroundColor();
}

void KRVx_VNTButton::setCustomTitleColor(std::optional<platform::Color> color) {
  customTitleColor_ = color;
  updateTitleColor();
}

void KRVx_VNTButton::setUnderlyingColor(std::optional<platform::Color> color) {
  // The underlying colour feeds both title colours and the choice of disabled background, hence
  // all three updates.
  underlyingColor_ = color;
  updateTitleColor();
  updateDisabledTitleColor();
  updateAlphaAndBackgroundColorAnimated(false);
}

void KRVx_VNTButton::setDisabledAlpha(double alpha) {
  disabledAlpha_ = alpha;
  updateAlphaAndBackgroundColorAnimated(false);
}

double KRVx_VNTButton::elevationForState(uint32_t state) const {
  // Stored as doubles, read in single precision.
  if (auto it = userElevations_.find(state); it != userElevations_.end()) {
    return static_cast<float>(it->second);
  }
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
  // Applies the current state's elevation at once, with no transaction of its own.
  showElevation(elevationForState(this->state()));
  // The resting elevation decides whether the background is opaque.
  if (state == platform::kControlStateNormal) {
    updateAlphaAndBackgroundColorAnimated(false);
    updateTitleColor();
    updateDisabledTitleColor();
  }
}

std::shared_ptr<KRVx_WKCShadowLayer> KRVx_VNTButton::shadowLayer() const {
  // The cast holds because makeLayer always creates a KRVx_WKCShadowLayer as the backing layer.
  return std::static_pointer_cast<KRVx_WKCShadowLayer>(layer());
}

double KRVx_VNTButton::shadowElevation() const { return shadowLayer()->elevation(); }

void KRVx_VNTButton::showElevation(double elevation) { shadowLayer()->setElevation(elevation); }

void KRVx_VNTButton::moveButtonToHeightForState(uint32_t state) {
  // Begin, set the duration, change, commit: this order makes the shadow animate over
  // kMoveDuration instead of jumping.
  platform::Transaction::begin();
  platform::Transaction::setAnimationDuration(kMoveDuration);
  showElevation(elevationForState(state));
  platform::Transaction::commit();
}

double KRVx_VNTButton::cornerRadius() const {
  // Rectangles use a fixed radius of 2. Floating shapes use half the width, which is a circle's
  // radius when the bounds are square.
  return shape_ == KRVx_VNTButtonShapeRectangle ? 2 : bounds().size.width / 2;
}

platform::ShapePath KRVx_VNTButton::boundingPath() const {
  const platform::Rect b = bounds();
  if (shape_ == KRVx_VNTButtonShapeRectangle) return platform::ShapePath::roundedRect(b, 2);
  // For square bounds a rounded rectangle with half the side as radius is a circle; 56 by 56 gives
  // radius 28.
  if (b.size.width == b.size.height) return platform::ShapePath::roundedRect(b, b.size.width / 2);
  // An oval that is no circle, closely enough for a shadow and an ink mask.
  constexpr int kSteps = 64;
  platform::ShapePath oval;
  const double rx = b.size.width / 2;
  const double ry = b.size.height / 2;
  for (int i = 0; i < kSteps; ++i) {
    const double angle = 2 * M_PI * i / kSteps;
    const platform::Point p{b.minX() + rx + rx * std::cos(angle),
                            b.minY() + ry + ry * std::sin(angle)};
    // Step 0 sits at angle 0, the point (maxX, minY + ry); the path starts there and lines go on
    // from it.
    if (i == 0) {
      oval.moveTo(p);
    } else {
      oval.lineTo(p);
    }
  }
  oval.closePath();
  return oval;
}

platform::EdgeInsets KRVx_VNTButton::defaultContentEdgeInsets() const {
  // Floating shapes get equal insets on all sides (16, or 8 for the mini). The default gives 8 on
  // two sides and 16 on the other two.
  switch (shape_) {
    case KRVx_VNTButtonShapeFloating:
      return {16, 16, 16, 16};
    case KRVx_VNTButtonShapeFloatingMini:
      return {8, 8, 8, 8};
    default:
      return {8, 16, 8, 16};
  }
}

double KRVx_VNTButton::textBaselineForBounds(const platform::Rect& bounds) const {
  // The title rectangle is computed the way the base lays out the content for these bounds.
  const platform::Rect title = titleRectForContentRect(contentRectForBounds(bounds));
  // The const_cast lets this const method call titleLabel(), which it uses only to read the font.
  const platform::TextFont font = const_cast<KRVx_VNTButton*>(this)->titleLabel()->font();
  return title.maxY() + platform::TextDrawing::descender(font);
}

void KRVx_VNTButton::setEnabledAnimated(bool enabled, bool animated) {
  // Calls the base class, not setEnabled, because this class's setEnabled calls setEnabledAnimated
  // and would recurse.
  platform::Button::setEnabled(enabled);
  updateAlphaAndBackgroundColorAnimated(animated);
}

void KRVx_VNTButton::setBackgroundColor(std::optional<platform::Color> color) {
  // Every background change, including those made by updateBackgroundColor, recomputes the normal
  // title colour.
  platform::Button::setBackgroundColor(color);
  updateTitleColor();
}

void KRVx_VNTButton::setTitle(const std::string& title, uint32_t state) {
  // The labels keep the text before upper-casing. An empty title drops the state's entry, so
  // accessibilityLabel falls through to other states.
  if (title.empty()) {
    accessibilityLabels_.erase(state);
  } else {
    accessibilityLabels_[state] = title;
  }
  // Empty titles skip the case mapping and go to the base unchanged.
  if (uppercaseTitle_ && !title.empty()) {
    platform::Button::setTitle(platform::UppercaseText(title, platform::CurrentCaseLocale()).text,
                               state);
  } else {
    platform::Button::setTitle(title, state);
  }
}

void KRVx_VNTButton::setAttributedTitle(std::vector<platform::TextRun> runs, uint32_t state) {
  std::string text;
  // The label is the runs' texts joined in order; their attributes are ignored for accessibility.
  for (const platform::TextRun& run : runs) text += run.text;
  if (text.empty()) {
    accessibilityLabels_.erase(state);
  } else {
    accessibilityLabels_[state] = text;
  }
  if (uppercaseTitle_) runs = platform::UppercaseRuns(runs, platform::CurrentCaseLocale());
  platform::Button::setAttributedTitle(std::move(runs), state);
}

std::string KRVx_VNTButton::accessibilityLabel() const {
  // Without upper-casing the stored labels are not consulted.
  if (!uppercaseTitle_) return platform::Button::accessibilityLabel();
  // The label set on the view itself comes first.
  std::string label = platform::View::accessibilityLabel();
  if (!label.empty()) return label;
  // Checks the current state first, then normal. A highlighted button with only a normal title
  // reads that title as it was set, not upper-cased.
  for (uint32_t state : {this->state(), static_cast<uint32_t>(platform::kControlStateNormal)}) {
    auto it = accessibilityLabels_.find(state);
    if (it != accessibilityLabels_.end() && !it->second.empty()) return it->second;
  }
  return platform::Button::accessibilityLabel();
}

platform::Size KRVx_VNTButton::sizeThatFits(const platform::Size& size) const {
  // Floating shapes ignore the proposed size and return fixed squares; rectangles measure as the
  // base does.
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
  // A half-open test on the inset bounds. With insets of -10 on every side and bounds of 100 by 40
  // at the origin, x from -10 up to but not including 110 hits.
  return point.x >= a.minX() && point.x < a.maxX() && point.y >= a.minY() && point.y < a.maxY();
}

void KRVx_VNTButton::layoutSubviews() {
  // The bounds may have changed, so after the base layout the shadow path, the corner radius and
  // the ink frame and centre are recomputed.
  platform::Button::layoutSubviews();
  shadowLayer()->setShadowPath(boundingPath());
  shadowLayer()->setCornerRadius(cornerRadius());
  if (inkView_) {
    inkView_->setFrame(bounds());
    // The ink travels to the centre of the content, wherever the insets put it.
    const platform::Rect content = contentRectForBounds(bounds());
    inkView_->setUsesCustomInkCenter(true);
    inkView_->setCustomInkCenter(
        {content.minX() + content.size.width / 2, content.minY() + content.size.height / 2});
  }
}

void KRVx_VNTButton::beginPress(const platform::Point& point) {
  // Ink starts at the touch point; the elevation animates to the selected state's value only when
  // raising is on.
  if (inkView_) inkView_->startTouchBeganAnimationAtPoint(point, nullptr);
  if (shouldRaiseOnTouch_) moveButtonToHeightForState(platform::kControlStateSelected);
}

void KRVx_VNTButton::evaporateInkToPoint(const platform::Point& point) {
  // The counterpart of beginPress: the ink ends towards the point and the shadow animates back to
  // the normal elevation.
  if (inkView_) inkView_->startTouchEndedAnimationAtPoint(point, nullptr);
  if (shouldRaiseOnTouch_) moveButtonToHeightForState(platform::kControlStateNormal);
}

void KRVx_VNTButton::touchesBegan(const platform::TouchList& touches,
                                  const platform::TouchEvent& event) {
  // Holds a strong reference so the button outlives the base handling and any actions it fires,
  // until this method returns.
  auto keep = shared_from_this();
  platform::Button::touchesBegan(touches, event);
  // Only a press the button follows: a disabled one or a second finger starts nothing.
  if (!isTracking() || touches.empty()) return;
  // Only the first touch in the list places the ink.
  beginPress(touches.front()->locationInView(this));
}

void KRVx_VNTButton::touchesEnded(const platform::TouchList& touches,
                                  const platform::TouchEvent& event) {
  auto keep = shared_from_this();
  // Tracking is read before and after the base call. The ink ends only when the base has finished
  // a press this button was tracking.
  const bool tracked = isTracking();
  platform::Button::touchesEnded(touches, event);
  if (!tracked || isTracking() || touches.empty()) return;
  evaporateInkToPoint(touches.front()->locationInView(this));
}

void KRVx_VNTButton::touchesCancelled(const platform::TouchList& touches,
                                      const platform::TouchEvent& event) {
  auto keep = shared_from_this();
  // The same before-and-after tracking test as touchesEnded, so a cancelled press also ends its
  // ink and lift.
  const bool tracked = isTracking();
  platform::Button::touchesCancelled(touches, event);
  if (!tracked || isTracking() || touches.empty()) return;
  evaporateInkToPoint(touches.front()->locationInView(this));
}

bool KRVx_VNTButton::shouldHaveOpaqueBackground() const {
  // A non-zero normal elevation, as the raised and floating factories set, or the flat-opaque flag
  // makes the background opaque.
  return elevationForState(platform::kControlStateNormal) != 0 || flatButtonHasOpaqueBackground_;
}

std::optional<platform::Color> KRVx_VNTButton::effectiveBackgroundColor() const {
  const std::optional<platform::Color> own = backgroundColor();
  // A flat button with no background over an underlying dark blue reads dark blue; a raised button
  // with an opaque colour reads its own.
  return IsOpaque(own) ? own : underlyingColor_;
}

void KRVx_VNTButton::updateBackgroundColor() {
  if (!shouldHaveOpaqueBackground()) {
    // Non-opaque buttons get no background at all, whether enabled or not. Each branch goes
    // through the overridden setter, which also recomputes the title colour.
    setBackgroundColor(std::nullopt);
  } else if (isEnabled()) {
    setBackgroundColor(enabledBackgroundColor_);
  } else {
    // Over a dark surface the lighter of the two disabled backgrounds reads.
    setBackgroundColor(IsDark(effectiveBackgroundColor()) ? disabledBackgroundColorLight_
                                                          : disabledBackgroundColorDark_);
  }
}

void KRVx_VNTButton::updateTitleColor() {
  // A custom colour skips all contrast work and is set for the normal state only.
  if (customTitleColor_) {
    setTitleColor(customTitleColor_, platform::kControlStateNormal);
    return;
  }
  const std::optional<platform::Color> background = effectiveBackgroundColor();
  // Nothing known behind the title: the colour stays as it is.
  if (IsTransparent(background)) return;
  // Passes 1 when the typography reports the title font as large for contrast ratios, else 0.
  const uint64_t options =
      KRVx_ZOVTypography::isLargeForContrastRatios(titleLabel()->font()) ? 1 : 0;
  const std::optional<platform::ColorObject> color = KRVx_VNTColorGroup::textColorOnColor(
      platform::ColorObject::rgb(background->red, background->green, background->blue,
                                 background->alpha),
      KRVx_ZOVTypography::buttonFontOpacity(), options);
  // If the group finds no colour, nullopt is passed, which clears the normal-state title colour.
  setTitleColor(color ? color->rgbaComponents() : std::nullopt, platform::kControlStateNormal);
}

void KRVx_VNTButton::updateDisabledTitleColor() {
  // White over a dark effective background, black otherwise, including when no background is
  // known.
  setTitleColor(IsDark(effectiveBackgroundColor()) ? platform::Color{1, 1, 1, 1}
                                                   : platform::Color{0, 0, 0, 1},
                platform::kControlStateDisabled);
}

void KRVx_VNTButton::updateAlphaAndBackgroundColorAnimated(bool animated) {
  // One lambda runs either inside an animation block or directly, so both paths set the same alpha
  // and background.
  auto apply = [this] {
    setAlpha(isEnabled() ? 1.0 : disabledAlpha_);
    updateBackgroundColor();
  };
  if (animated) {
    platform::View::animate(kMoveDuration, 0, apply);
  } else {
    apply();
  }
}

void KRVx_VNTButton::encodeWithCoder(platform::Value& coder) const {
  platform::Button::encodeWithCoder(coder);
  platform::Value group = platform::Value::Dictionary{};
  // The group is written into its own dictionary under one key; decodeWithCoder reads it back
  // through KRVx_VNTColorGroup::initWithCoder.
  colorGroup_->encodeWithCoder(group);
  coder.set(KRVx_kVNTButtonColorGroupKey, std::move(group));
  coder.set(KRVx_kVNTButtonEnabledBackgroundColorKey, ColorValue(enabledBackgroundColor_));
  coder.set(KRVx_kVNTButtonDisabledBackgroundColorLightKey,
            ColorValue(disabledBackgroundColorLight_));
  coder.set(KRVx_kVNTButtonDisabledBackgroundColorDarkKey,
            ColorValue(disabledBackgroundColorDark_));
  coder.set(KRVx_kVNTButtonFlatButtonHasOpaqueBackgroundKey, flatButtonHasOpaqueBackground_);
  coder.set(KRVx_kVNTButtonShouldRaiseOnTouchKey, shouldRaiseOnTouch_);
  coder.set(KRVx_kVNTButtonUppercaseTitleKey, uppercaseTitle_);
  // Written only when set. Without the key a decoded button keeps the underlying colour it already
  // has.
  if (underlyingColor_) coder.set(KRVx_kVNTButtonUnderlyingColorKey, ColorValue(*underlyingColor_));
  coder.set(KRVx_kVNTButtonShapeKey, static_cast<int64_t>(shape_));
  platform::Value elevations = platform::Value::Dictionary{};
  // Each state becomes a decimal string key; state 2, for example, is written as "2", and
  // StateFromKey parses it back.
  for (const auto& [state, elevation] : userElevations_) {
    elevations.set(std::to_string(state), elevation);
  }
  coder.set(KRVx_kVNTButtonUserElevationsKey, std::move(elevations));
}

void KRVx_VNTButton::decodeWithCoder(const platform::Value& coder) {
  platform::Button::decodeWithCoder(coder);
  // Shape and group feed the shared set-up; the rest follows it.
  int64_t shape = coder[KRVx_kVNTButtonShapeKey].intValue(KRVx_VNTButtonShapeRectangle);
  if (shape < KRVx_VNTButtonShapeRectangle || shape > KRVx_VNTButtonShapeFloatingMini) {
    shape = KRVx_VNTButtonShapeRectangle;
  }
  std::shared_ptr<const KRVx_VNTColorGroup> group;
  // With no archived group the pointer stays null, and the shared set-up turns that into grey.
  if (const platform::Value* archived = coder.find(KRVx_kVNTButtonColorGroupKey)) {
    group = KRVx_VNTColorGroup::initWithCoder(*archived);
  }
  // Runs before the other values are restored, because it clears the elevations and labels and
  // resets the flags the archive may override.
  commonInitWithColorGroup(std::move(group), static_cast<KRVx_VNTButtonShape>(shape));

  if (auto color = ColorFromValue(coder.find(KRVx_kVNTButtonEnabledBackgroundColorKey))) {
    setEnabledBackgroundColor(*color);
  }
  if (auto color = ColorFromValue(coder.find(KRVx_kVNTButtonDisabledBackgroundColorLightKey))) {
    setDisabledBackgroundColorLight(*color);
  }
  if (auto color = ColorFromValue(coder.find(KRVx_kVNTButtonDisabledBackgroundColorDarkKey))) {
    setDisabledBackgroundColorDark(*color);
  }
  // Flags whose keys are absent keep the defaults the set-up just gave them.
  if (const platform::Value* flag = coder.find(KRVx_kVNTButtonFlatButtonHasOpaqueBackgroundKey)) {
    setFlatButtonHasOpaqueBackground(flag->boolValue(false));
  }
  if (const platform::Value* flag = coder.find(KRVx_kVNTButtonShouldRaiseOnTouchKey)) {
    shouldRaiseOnTouch_ = flag->boolValue(true);
  }
  if (const platform::Value* flag = coder.find(KRVx_kVNTButtonUppercaseTitleKey)) {
    uppercaseTitle_ = flag->boolValue(true);
  }
  if (auto color = ColorFromValue(coder.find(KRVx_kVNTButtonUnderlyingColorKey))) {
    setUnderlyingColor(*color);
  }
  // A present dictionary replaces the whole map, including the disabled entry added by the set-up;
  // entries with bad keys or non-number values are skipped.
  if (const platform::Value* archived = coder.find(KRVx_kVNTButtonUserElevationsKey);
      archived && archived->isDictionary()) {
    std::map<uint32_t, double> elevations;
    for (const auto& [key, value] : *archived->asDictionary()) {
      const std::optional<uint32_t> state = StateFromKey(key);
      if (state && value.isNumber()) elevations[*state] = value.doubleValue();
    }
    userElevations_ = std::move(elevations);
  }
  // Z-indices are read after the elevations and override them for the same state; a z of 3 gives 2
  // to the power 3, which is 8.
  if (const platform::Value* archived = coder.find(KRVx_kVNTButtonUserZIndicesKey);
      archived && archived->isDictionary()) {
    for (const auto& [key, value] : *archived->asDictionary()) {
      const std::optional<uint32_t> state = StateFromKey(key);
      if (state && value.isNumber()) {
        userElevations_[*state] = static_cast<float>(std::pow(2.0, value.doubleValue()));
      }
    }
  }
  // What the decoded elevations and colours say.
  showElevation(elevationForState(state()));
  // The setters above ran before all values were in, so alpha, background and both title colours
  // are recomputed here from the final values.
  updateAlphaAndBackgroundColorAnimated(false);
  updateTitleColor();
  updateDisabledTitleColor();
}
