#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/ui/button.h"
#include "platform/graphics/shape_path.h"
#include "uikit/color_group.h"
#include "uikit/ink_view.h"
#include "uikit/shadow_elevation.h"
#include "uikit/shadow_layer.h"

// The outline, size and insets of a kit button.
enum KRVx_VNTButtonShape : int64_t {
  KRVx_VNTButtonShapeRectangle = 0,
  KRVx_VNTButtonShapeFloating = 1,
  KRVx_VNTButtonShapeFloatingMini = 2,
};

// Archive keys of the kit button.
inline constexpr const char KRVx_kVNTButtonShapeKey[] = "kVNTButtonShapeKey";
inline constexpr const char KRVx_kVNTButtonColorGroupKey[] = "kVNTButtonColorGroupKey";
inline constexpr const char KRVx_kVNTButtonEnabledBackgroundColorKey[] =
    "kVNTButtonEnabledBackgroundColorKey";
inline constexpr const char KRVx_kVNTButtonDisabledBackgroundColorLightKey[] =
    "kVNTButtonDisabledBackgroundColorLightKey";
inline constexpr const char KRVx_kVNTButtonDisabledBackgroundColorDarkKey[] =
    "kVNTButtonDisabledBackgroundColorDarkKey";
inline constexpr const char KRVx_kVNTButtonFlatButtonHasOpaqueBackgroundKey[] =
    "kVNTButtonFlatButtonHasOpaqueBackground";
inline constexpr const char KRVx_kVNTButtonShouldRaiseOnTouchKey[] =
    "kVNTButtonShouldRaiseOnTouchKey";
inline constexpr const char KRVx_kVNTButtonUppercaseTitleKey[] = "kVNTButtonUppercaseTitleKey";
inline constexpr const char KRVx_kVNTButtonUnderlyingColorKey[] = "kVNTButtonUnderlyingColorKey";
inline constexpr const char KRVx_kVNTButtonUserElevationsKey[] = "kVNTButtonUserElevationsKey";
// Read only: elevations given as z-indices, each z meaning an elevation of 2 to the power z.
inline constexpr const char KRVx_kVNTButtonUserZIndicesKey[] = "kVNTButtonUserZIndicesKey";

// The kits' button: colours from a colour group, a shadow elevation per control state that
// lifts while the button is pressed, and titles shown in upper case (the text as set is what
// accessibility reads). Two circular shapes (the floating action button, in a normal and a mini
// size) and a rounded rectangle for flat and raised buttons. The title colour is picked to be
// readable on the effective background: the button's own colour when opaque, else the colour
// declared to lie under it. The backing layer is a shadow layer whose shadow takes the button's
// outline; an ink view below the image spreads ink from the touch point towards the centre of
// the content while the button is pressed. Archived under "KRVx_VNTButton". Main thread only.
class KRVx_VNTButton : public platform::Button {
 public:
  static constexpr double kFloatingButtonDefaultDimension = 56;
  static constexpr double kFloatingButtonMiniDimension = 40;
  static double floatingButtonDefaultDimension() { return kFloatingButtonDefaultDimension; }
  static double floatingButtonMiniDimension() { return kFloatingButtonMiniDimension; }

  // A group of none means the grey group.
  static std::shared_ptr<KRVx_VNTButton> buttonWithColorGroup(
      std::shared_ptr<const KRVx_VNTColorGroup> group,
      KRVx_VNTButtonShape shape = KRVx_VNTButtonShapeRectangle);
  // A rectangle resting flat that does not lift and has no background.
  static std::shared_ptr<KRVx_VNTButton> flatButton() { return flatButtonWithColorGroup(nullptr); }
  static std::shared_ptr<KRVx_VNTButton> flatButtonWithColorGroup(
      std::shared_ptr<const KRVx_VNTColorGroup> group);
  // A rectangle resting at the raised elevation.
  static std::shared_ptr<KRVx_VNTButton> raisedButton() {
    return raisedButtonWithColorGroup(nullptr);
  }
  static std::shared_ptr<KRVx_VNTButton> raisedButtonWithColorGroup(
      std::shared_ptr<const KRVx_VNTColorGroup> group);
  // A circle resting at the raised elevation, 56 points across (40 for the mini size).
  static std::shared_ptr<KRVx_VNTButton> floatingButtonMiniSize(bool miniSize) {
    return floatingButtonWithColorGroup(nullptr, miniSize);
  }
  static std::shared_ptr<KRVx_VNTButton> floatingButtonWithColorGroup(
      std::shared_ptr<const KRVx_VNTColorGroup> group, bool miniSize);
  // Buttons of the platform's types are not kit buttons: always raises an invalid-argument
  // exception.
  [[noreturn]] static std::shared_ptr<KRVx_VNTButton> buttonWithType(int64_t type);

  // A button made with View::make has the grey group and the rectangle shape; the factories and
  // decoding set it up again with theirs.
  KRVx_VNTButton();
  std::shared_ptr<platform::Layer> makeLayer() const override {
    return KRVx_WKCShadowLayer::create();
  }
  // The backing layer.
  std::shared_ptr<KRVx_WKCShadowLayer> shadowLayer() const;
  // Made by the shared set-up (null before it).
  const std::shared_ptr<KRVx_WKCInkView>& inkView() const { return inkView_; }
  // The shared set-up once the view exists; a group of none means grey.
  void commonInitWithColorGroup(std::shared_ptr<const KRVx_VNTColorGroup> group,
                                KRVx_VNTButtonShape shape);

  KRVx_VNTButtonShape shape() const { return shape_; }
  const std::shared_ptr<const KRVx_VNTColorGroup>& colorGroup() const { return colorGroup_; }
  // Takes the group's ink and background colours.
  void setColorGroup(std::shared_ptr<const KRVx_VNTColorGroup> group);
  const platform::Color& enabledBackgroundColor() const { return enabledBackgroundColor_; }
  void setEnabledBackgroundColor(const platform::Color& color);
  // The opaque backgrounds of a disabled button over a dark and over a light effective
  // background.
  const platform::Color& disabledBackgroundColorLight() const {
    return disabledBackgroundColorLight_;
  }
  void setDisabledBackgroundColorLight(const platform::Color& color);
  const platform::Color& disabledBackgroundColorDark() const {
    return disabledBackgroundColorDark_;
  }
  void setDisabledBackgroundColorDark(const platform::Color& color);
  const platform::Color& inkColor() const { return inkColor_; }
  // Replaces the computed title colour.
  const std::optional<platform::Color>& customTitleColor() const { return customTitleColor_; }
  void setCustomTitleColor(std::optional<platform::Color> color);
  // The colour assumed behind a button without an opaque background of its own.
  const std::optional<platform::Color>& underlyingColor() const { return underlyingColor_; }
  void setUnderlyingColor(std::optional<platform::Color> color);
  // Whether the button stays opaque even at elevation 0.
  bool flatButtonHasOpaqueBackground() const { return flatButtonHasOpaqueBackground_; }
  void setFlatButtonHasOpaqueBackground(bool opaque);
  bool shouldRaiseOnTouch() const { return shouldRaiseOnTouch_; }
  void setShouldRaiseOnTouch(bool raise) { shouldRaiseOnTouch_ = raise; }
  bool isUppercaseTitle() const { return uppercaseTitle_; }
  // Applies to titles set afterwards.
  void setUppercaseTitle(bool uppercase) { uppercaseTitle_ = uppercase; }
  double disabledAlpha() const { return disabledAlpha_; }
  void setDisabledAlpha(double alpha);
  // Insets of the bounds for hit testing; negative values enlarge the touch area.
  const platform::EdgeInsets& hitAreaInsets() const { return hitAreaInsets_; }
  void setHitAreaInsets(const platform::EdgeInsets& insets) { hitAreaInsets_ = insets; }

  // The elevation stored for a state; else, for the selected (pressed) state, the normal
  // elevation lifted by the pressed-resting difference (or the pressed elevation when the
  // button rests flat); else none.
  double elevationForState(uint32_t state) const;
  // Stores the elevation and shows the current state's.
  void setElevation(double elevation, uint32_t state);
  // Removes the stored value only; the shadow stays as it is.
  void resetElevationForState(uint32_t state) { userElevations_.erase(state); }
  // The elevation the shadow shows (or moves to).
  double shadowElevation() const;
  // Moves the shadow to the state's elevation within 0.2 s.
  void moveButtonToHeightForState(uint32_t state);

  double cornerRadius() const;
  // The outline: the oval of the bounds for the circles, else the bounds rounded by the corner
  // radius.
  platform::ShapePath boundingPath() const;
  platform::EdgeInsets defaultContentEdgeInsets() const;
  // The baseline of the title's text in a button of these bounds: the bottom of the title's
  // place plus the title font's descender (negative).
  double textBaselineForBounds(const platform::Rect& bounds) const;

  void setEnabled(bool enabled) override { setEnabledAnimated(enabled, false); }
  // Fades to the disabled alpha and background in 0.2 s when animated.
  void setEnabledAnimated(bool enabled, bool animated);
  void setBackgroundColor(std::optional<platform::Color> color) override;
  // Upper-cased in the current locale when asked; the text as given is kept for
  // accessibility. An empty title removes the state's.
  void setTitle(const std::string& title, uint32_t state) override;
  // The same for the runs' text; each run keeps its attributes over its upper-cased stretch.
  void setAttributedTitle(std::vector<platform::TextRun> runs, uint32_t state) override;
  // With upper-cased titles: the label set, else the title as set for the current state, else
  // for the normal state, else what the base reads.
  std::string accessibilityLabel() const override;

  platform::Size sizeThatFits(const platform::Size& size) const override;
  platform::Size intrinsicContentSize() const override { return sizeThatFits({}); }
  bool pointInside(const platform::Point& point) const override;
  void layoutSubviews() override;
  void didAddSubview(platform::View& subview) override;
  void touchesBegan(const platform::TouchList& touches, const platform::TouchEvent& event) override;
  void touchesEnded(const platform::TouchList& touches, const platform::TouchEvent& event) override;
  void touchesCancelled(const platform::TouchList& touches,
                        const platform::TouchEvent& event) override;
  // Ends the press: the ink evaporates (the point is where it was let go) and the button settles
  // to its normal elevation.
  void evaporateInkToPoint(const platform::Point& point);

  void encodeWithCoder(platform::Value& coder) const override;
  void decodeWithCoder(const platform::Value& coder) override;

 private:
  // An opaque background of its own: raised, or flat and asked to be.
  bool shouldHaveOpaqueBackground() const;
  // The button's colour when opaque, else the underlying colour.
  std::optional<platform::Color> effectiveBackgroundColor() const;
  void updateBackgroundColor();
  void updateTitleColor();
  void updateDisabledTitleColor();
  void updateAlphaAndBackgroundColorAnimated(bool animated);
  // Shows an elevation, over the enclosing transaction's duration.
  void showElevation(double elevation);
  void addDragActions();
  // A press starts (or a finger comes back in): ink from the point, the button lifts.
  void beginPress(const platform::Point& point);

  KRVx_VNTButtonShape shape_ = KRVx_VNTButtonShapeRectangle;
  std::shared_ptr<const KRVx_VNTColorGroup> colorGroup_;
  platform::Color enabledBackgroundColor_;
  platform::Color disabledBackgroundColorLight_;
  platform::Color disabledBackgroundColorDark_;
  platform::Color inkColor_;
  std::optional<platform::Color> customTitleColor_;
  std::optional<platform::Color> underlyingColor_;
  bool flatButtonHasOpaqueBackground_ = false;
  bool shouldRaiseOnTouch_ = true;
  bool uppercaseTitle_ = true;
  double disabledAlpha_ = 0.1f;
  platform::EdgeInsets hitAreaInsets_;
  std::map<uint32_t, double> userElevations_;
  // The titles as set, per state.
  std::map<uint32_t, std::string> accessibilityLabels_;
  std::shared_ptr<KRVx_WKCInkView> inkView_;
};
