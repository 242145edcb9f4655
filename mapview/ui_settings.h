#pragma once

#include <cstdint>
#include <memory>

#include "mapview/blocking_gesture_recognizer.h"
#include "mapview/camera_position.h"
#include "mapview/ui_settings_padding_view.h"
#include "mapview/ui_settings_view.h"
#include "platform/ui/gesture_recognizer.h"

class KRVMapView;
class KRVVectorMapView;

// Gesture bits the public switches drive; taps, long presses and firm presses are never
// switched here.
inline constexpr uint32_t kKRVScrollGestureBits = 1;
inline constexpr uint32_t kKRVZoomGestureBits = 0x132;  // pinch, double tap, two-finger tap, tap-drag
inline constexpr uint32_t kKRVTiltGestureBits = 8;
inline constexpr uint32_t kKRVRotateGestureBits = 4;
inline constexpr uint32_t kKRVAllPublicGestureBits = 0x13F;

// A scroll view of the host: a touch on its way to the map through one that scrolls stays with
// it, so scrolling controls inside the map keep their own scrolling.
class KRVScrollingView {
 public:
  virtual ~KRVScrollingView() = default;
  virtual bool isScrollEnabled() const = 0;
};

// The public switches of a map's gestures and on-map controls, and the answers to the
// controls' taps. It keeps the internal view's gesture mask in step with the switches (or holds
// it shadowed while a marker is dragged), and consumes the map's touches so that enclosing
// scroll views do not steal them. Main thread only.
class KRVUISettings : public KRVUISettingsViewDelegate,
                      public platform::GestureRecognizerDelegate,
                      public std::enable_shared_from_this<KRVUISettings> {
 public:
  static std::shared_ptr<KRVUISettings> initWithMapView(
      const std::shared_ptr<KRVMapView>& mapView, std::shared_ptr<KRVVectorMapView> vectorMapView,
      std::shared_ptr<const KRVControlResources> resources);

  bool scrollGestures() const;
  void setScrollGestures(bool enabled);
  // True only while all four zoom bits are on.
  bool zoomGestures() const;
  void setZoomGestures(bool enabled);
  bool tiltGestures() const;
  void setTiltGestures(bool enabled);
  bool rotateGestures() const;
  void setRotateGestures(bool enabled);
  void setAllGesturesEnabled(bool enabled);
  bool consumesGesturesInView() const;
  void setConsumesGesturesInView(bool consumes);
  bool allowScrollGesturesDuringRotateOrZoom() const;
  void setAllowScrollGesturesDuringRotateOrZoom(bool allow);

  bool compassButton() const { return settingsView_->compassButton(); }
  void setCompassButton(bool on);
  bool myLocationButton() const { return settingsView_->myLocationButton(); }
  void setMyLocationButton(bool on);
  bool indoorPicker() const { return settingsView_->indoorPicker(); }
  void setIndoorPicker(bool on);
  bool compassButtonHiddenWhenNorth() const {
    return settingsView_->compassButtonHiddenWhenNorth();
  }
  void setCompassButtonHiddenWhenNorth(bool hidden) {
    settingsView_->setCompassButtonHiddenWhenNorth(hidden);
  }
  bool orvaneLogoButton() const { return orvaneLogoButton_; }
  void setOrvaneLogoButton(bool on);
  bool orvaneLogoButtonInternal() const { return orvaneLogoButtonInternal_; }
  void setOrvaneLogoButtonInternal(bool on);
  bool copyrightTextHidden() const { return copyrightTextHidden_; }
  void setCopyrightTextHidden(bool hidden);

  const std::shared_ptr<KRVUISettingsView>& settingsView() const { return settingsView_; }
  const std::shared_ptr<KRVUISettingsPaddingView>& paddingView() const { return paddingView_; }
  std::shared_ptr<KRVMapView> mapView() const { return mapView_.lock(); }
  const std::shared_ptr<KRVVectorMapView>& vectorMapView() const { return vectorMapView_; }
  const std::shared_ptr<KRVBlockingGestureRecognizer>& blockingGestureRecognizer() const {
    return blockingGestureRecognizer_;
  }
  uint32_t localGestures() const { return localGestures_; }

  // From the map view.
  void didMoveToCameraPosition(const KRVCameraPosition& camera);
  void didUpdateMapType(uint64_t mapType, bool styled);
  void didUpdateVisibleCopyrights(const std::vector<std::string>& copyrights,
                                  const std::vector<std::string>& imageryCopyrights,
                                  int32_t copyrightYear);
  // The floor picker follows the focused building (null: none).
  void didUpdateFocusedBuilding(const std::shared_ptr<KRVIndoorBuilding>& building,
                                const std::shared_ptr<KRVIndoorLevel>& level);
  const std::shared_ptr<KRVIndoorBuilding>& lastBuilding() const { return lastBuilding_; }
  // While a marker is dragged the map's own gestures are off; switches made meanwhile apply
  // when the drag ends.
  void enableShadowGestureMask();
  void disableShadowGestureMask();
  void setGestureBits(uint32_t mask, bool enabled);

  // KRVUISettingsViewDelegate.
  void didTapLogoButton() override;
  void didTapCompassButton() override;
  void didTapMyLocationButton() override;

  // platform::GestureRecognizerDelegate: which touches the blocking recogniser takes.
  bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                           const platform::Touch& touch) override;

  // Private to initWithMapView.
  KRVUISettings() = default;

 private:
  void updateGestureBlocking();

  std::shared_ptr<KRVUISettingsView> settingsView_;
  std::shared_ptr<KRVUISettingsPaddingView> paddingView_;
  std::weak_ptr<KRVMapView> mapView_;
  std::shared_ptr<KRVVectorMapView> vectorMapView_;
  uint32_t localGestures_ = 0;
  bool useShadowGestureBits_ = false;
  std::shared_ptr<KRVBlockingGestureRecognizer> blockingGestureRecognizer_;
  bool consumesGesturesInView_ = true;
  bool orvaneLogoButton_ = true;
  bool orvaneLogoButtonInternal_ = true;
  bool copyrightTextHidden_ = false;
  uint64_t mapType_ = 0;
  bool styled_ = false;
  std::shared_ptr<KRVIndoorBuilding> lastBuilding_;
};
