#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "platform/ui/button.h"
#include "uikit/color_group.h"
#include "uikit/shadow_elevation.h"

// The outline, size and insets of a kit button.
enum KRVx_VNTButtonShape : int64_t {
  KRVx_VNTButtonShapeRectangle = 0,
  KRVx_VNTButtonShapeFloating = 1,
  KRVx_VNTButtonShapeFloatingMini = 2,
};

// The kits' button: colours from a colour group and a shadow elevation per control state that
// lifts while the button is pressed. Two circular shapes (the floating action button, in a
// normal and a mini size) and a rounded rectangle. Main thread only.
class KRVx_VNTButton : public platform::Button {
 public:
  static constexpr double kFloatingButtonDefaultDimension = 56;
  static constexpr double kFloatingButtonMiniDimension = 40;

  // A group of none means the grey group.
  static std::shared_ptr<KRVx_VNTButton> buttonWithColorGroup(
      std::shared_ptr<const KRVx_VNTColorGroup> group,
      KRVx_VNTButtonShape shape = KRVx_VNTButtonShapeRectangle);
  // A circular button resting at the raised elevation.
  static std::shared_ptr<KRVx_VNTButton> floatingButtonWithColorGroup(
      std::shared_ptr<const KRVx_VNTColorGroup> group, bool miniSize);
  static std::shared_ptr<KRVx_VNTButton> raisedButtonWithColorGroup(
      std::shared_ptr<const KRVx_VNTColorGroup> group);

  KRVx_VNTButton() = default;
  // The shared set-up of the factories, once the view exists; a group of none means grey.
  void commonInitWithColorGroup(std::shared_ptr<const KRVx_VNTColorGroup> group,
                                KRVx_VNTButtonShape shape);

  KRVx_VNTButtonShape shape() const { return shape_; }
  const std::shared_ptr<const KRVx_VNTColorGroup>& colorGroup() const { return colorGroup_; }
  // Takes the group's ink and background colours.
  void setColorGroup(std::shared_ptr<const KRVx_VNTColorGroup> group);
  const platform::Color& enabledBackgroundColor() const { return enabledBackgroundColor_; }
  void setEnabledBackgroundColor(const platform::Color& color);
  const platform::Color& inkColor() const { return inkColor_; }
  // Whether the button stays opaque even at elevation 0.
  bool flatButtonHasOpaqueBackground() const { return flatButtonHasOpaqueBackground_; }
  void setFlatButtonHasOpaqueBackground(bool opaque);
  bool shouldRaiseOnTouch() const { return shouldRaiseOnTouch_; }
  void setShouldRaiseOnTouch(bool raise) { shouldRaiseOnTouch_ = raise; }
  double disabledAlpha() const { return disabledAlpha_; }
  // Insets of the bounds for hit testing; negative values enlarge the touch area.
  const platform::EdgeInsets& hitAreaInsets() const { return hitAreaInsets_; }
  void setHitAreaInsets(const platform::EdgeInsets& insets) { hitAreaInsets_ = insets; }

  // The elevation stored for a state; else, for the selected (pressed) state, the normal
  // elevation lifted by the pressed-resting difference (or the pressed elevation when the
  // button rests flat); else none.
  double elevationForState(uint32_t state) const;
  void setElevation(double elevation, uint32_t state);
  void resetElevationForState(uint32_t state) { userElevations_.erase(state); }
  // The elevation the shadow shows now.
  double shadowElevation() const { return shadowElevation_; }
  void moveButtonToHeightForState(uint32_t state);

  double cornerRadius() const;
  platform::EdgeInsets defaultContentEdgeInsets() const;

  void setEnabled(bool enabled) override;
  platform::Size sizeThatFits(const platform::Size& size) const override;
  bool pointInside(const platform::Point& point) const override;
  bool beginTracking(const platform::Touch& touch) override;
  void endTracking(const platform::Touch* touch) override;
  void cancelTracking() override;

 private:
  void updateBackgroundColor();
  void updateAlpha();

  KRVx_VNTButtonShape shape_ = KRVx_VNTButtonShapeRectangle;
  std::shared_ptr<const KRVx_VNTColorGroup> colorGroup_;
  platform::Color enabledBackgroundColor_;
  platform::Color disabledBackgroundColorLight_;
  platform::Color disabledBackgroundColorDark_;
  platform::Color inkColor_;
  bool flatButtonHasOpaqueBackground_ = false;
  bool shouldRaiseOnTouch_ = true;
  double disabledAlpha_ = 0.1f;
  platform::EdgeInsets hitAreaInsets_;
  std::map<uint32_t, double> userElevations_;
  double shadowElevation_ = KRVx_WKCShadowElevationNone;
};
