#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/device_utils.h"
#include "mapview/compass_button.h"
#include "mapview/control_resources.h"
#include "mapview/copyright_overlay.h"
#include "mapview/map_view_indoor.h"
#include "platform/ui/button.h"
#include "platform/ui/view.h"
#include "uikit/vnt_button.h"

// Accessibility identifiers of the controls.
inline constexpr const char kKRVAccessibilityCompass[] = "compass";
inline constexpr const char kKRVAccessibilityMyLocation[] = "my_location";

// Image names of the controls in the core resource bundle.
inline constexpr const char kKRVCompassImageName[] = "button_compass";
inline constexpr const char kKRVCompassNeedleImageName[] = "ic_compass_needle";
inline constexpr const char kKRVMyLocationImageName[] = "ic_qu_direction_mylocation";
inline constexpr const char kKRVLogoLightImageName[] =
    "orvanelogo_light_56x20_with_2_stroke_color_60x22pt";
inline constexpr const char kKRVLogoDarkImageName[] =
    "orvanelogo_56x20_with_2_stroke_color_60x22pt";

// Margins of the buttons: the gap between the my-location button and the floor picker, a spare
// value, and the margins to the bottom and right edges.
struct KRVButtonInsets {
  double gap;
  double spare;
  double bottom;
  double right;
};
inline constexpr KRVButtonInsets kButtonInsets{8, 8, 10, 10};
// Where the full copyright text runs along the bottom edge (pads).
inline constexpr KRVButtonInsets kButtonInsets_iPad{8, 8, 21, 10};

// Receives the taps on the controls.
class KRVUISettingsViewDelegate {
 public:
  virtual ~KRVUISettingsViewDelegate() = default;
  virtual void didTapLogoButton() {}
  virtual void didTapCompassButton() {}
  virtual void didTapMyLocationButton() {}
};

// The floor picker of a focused building as the settings view places it.
class KRVUISettingsFloorPicker {
 public:
  virtual ~KRVUISettingsFloorPicker() = default;
  virtual std::shared_ptr<platform::View> view() const = 0;
  // The height the picker takes within the height, showing at most maxRows rows.
  virtual double heightThatFits(double height, int maxRows) const = 0;
};

// The view that carries a map's on-map controls: the logo in the bottom-left corner, the compass
// in the top-right corner, the my-location button in the bottom-right corner with the floor
// picker above it, and on pads the copyright overlay along the bottom edge. Touches that miss
// every control fall through to the map. Controls fade in and out over 0.15 s and are hidden
// and take no touches while faded out. Main thread only.
class KRVUISettingsView : public platform::View {
 public:
  static constexpr double kFadeDuration = 0.15;
  static constexpr double kLateHideDelay = 2.0;
  static constexpr double kFloorPickerWidth = 52;
  static constexpr int kFloorPickerMaxRows = 8;

  // resources: the images, texts and fonts of the core bundle (may be null: no images).
  // needFullCopyrights: the full copyright text runs along the bottom edge (pads; the device's
  // idiom unless a test says otherwise).
  static std::shared_ptr<KRVUISettingsView> create(
      std::shared_ptr<const KRVControlResources> resources,
      bool needFullCopyrights = KRVNeedFullCopyrights());

  bool orvaneLogoButton() const { return orvaneLogoButton_; }
  void setOrvaneLogoButton(bool on);
  bool copyrightTextHidden() const { return copyrightTextHidden_; }
  void setCopyrightTextHidden(bool hidden);
  bool lightTextOnDarkBackground() const { return lightTextOnDarkBackground_; }
  void setLightTextOnDarkBackground(bool light);
  bool compassButton() const { return compassButton_; }
  void setCompassButton(bool on);
  bool compassButtonHiddenWhenNorth() const { return compassButtonHiddenWhenNorth_; }
  void setCompassButtonHiddenWhenNorth(bool hidden);
  bool myLocationButton() const { return myLocationButton_; }
  void setMyLocationButton(bool on);
  bool indoorPicker() const { return indoorPicker_; }
  void setIndoorPicker(bool on);

  std::shared_ptr<KRVUISettingsViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KRVUISettingsViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // Radians. The compass shows as soon as the map turns and fades out 2 s after the bearing
  // returns exactly to north.
  void updateBearing(double bearing);
  double bearing() const { return bearing_; }
  void updateVisibleCopyrights(const std::vector<std::string>& mapCopyrights,
                               const std::vector<std::string>& imageryCopyrights,
                               int32_t copyrightYear);
  // Puts the picker of a newly focused building in the holder, while the picker is enabled;
  // the holder fades in when no picker was shown before.
  void updateFloorPicker(std::shared_ptr<KRVUISettingsFloorPicker> picker);
  // A new picker for the building from the indoor layer's maker (nothing without one).
  void updateFocusedBuilding(const std::shared_ptr<KRVIndoorBuilding>& building,
                             const std::shared_ptr<KRVIndoorLevel>& level,
                             const std::shared_ptr<KRVMapIndoor>& indoor);
  // Fades the picker out and drops it, unless a newer one has taken its place meanwhile.
  void clearIndoorPicker();
  // The my-location button's resting elevation follows its switch.
  void updateLocationButton();
  void showView(platform::View& view);
  void hideView(platform::View& view, bool late);

  // The floor picker's background: the card of a lone item, stretching between caps of 12
  // points. Made once.
  static std::shared_ptr<const platform::Image> floorPickerBackground();
  // The kit's card piece for a section ordinal position (1 top, 2 middle, 4 bottom, 5 alone),
  // drawn by one shared style controller: shadow 2 points wide, offset (0, 1), black at 0.2,
  // corners of radius 2, a border of one pixel.
  static std::shared_ptr<const platform::Image> cardBackgroundForPosition(uint64_t position);
  // The my-location icon in grey tone 7.
  static std::shared_ptr<platform::Image> locationImage(const KRVControlResources* resources);
  // The colour wherever the image is opaque (destination-in), at the screen's scale.
  static std::shared_ptr<platform::Image> tintImage(const std::shared_ptr<platform::Image>& image,
                                                    const platform::Color& color);

  const std::shared_ptr<platform::Button>& logo() const { return logo_; }
  const std::shared_ptr<KRVCopyrightOverlay>& copyright() const { return copyright_; }
  const std::shared_ptr<KRVCompassButton>& compass() const { return compass_; }
  const std::shared_ptr<KRVx_VNTButton>& location() const { return location_; }
  const std::shared_ptr<platform::View>& floorPickerHolder() const { return floorPickerHolder_; }
  const std::shared_ptr<KRVUISettingsFloorPicker>& floorPicker() const { return floorPicker_; }
  // The insets in force: the pad ones where the full copyright text shows.
  const KRVButtonInsets& buttonInsets() const {
    return needFullCopyrights_ ? kButtonInsets_iPad : kButtonInsets;
  }

  void layoutSubviews() override;
  std::shared_ptr<platform::View> hitTest(const platform::Point& point) override;

  // Private to create().
  void commonInit(std::shared_ptr<const KRVControlResources> resources, bool needFullCopyrights);

 private:
  std::shared_ptr<const KRVControlResources> resources_;
  bool needFullCopyrights_ = false;
  std::shared_ptr<platform::Image> watermarkLight_;
  std::shared_ptr<platform::Image> watermarkDark_;
  std::shared_ptr<platform::Button> logo_;
  std::shared_ptr<KRVCopyrightOverlay> copyright_;
  std::shared_ptr<KRVCompassButton> compass_;
  std::shared_ptr<KRVx_VNTButton> location_;
  std::shared_ptr<platform::View> floorPickerHolder_;
  std::shared_ptr<KRVUISettingsFloorPicker> floorPicker_;
  double bearing_ = 0;
  bool orvaneLogoButton_ = true;
  bool copyrightTextHidden_ = false;
  bool lightTextOnDarkBackground_ = false;
  bool compassButton_ = false;
  bool compassButtonHiddenWhenNorth_ = true;
  bool myLocationButton_ = false;
  bool indoorPicker_ = true;
  std::weak_ptr<KRVUISettingsViewDelegate> delegate_;
};
