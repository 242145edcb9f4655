#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "mapview/decelerated_value.h"
#include "mapview/force_touch_gesture_recognizer.h"
#include "mapview/gesture_recognizer_source.h"
#include "mapview/pan_gesture_recognizer.h"
#include "mapview/tilt_gesture_recognizer.h"
#include "mapview/touch_monitor.h"
#include "platform/foundation/timer.h"
#include "platform/ui/long_press_gesture_recognizer.h"
#include "platform/ui/pinch_gesture_recognizer.h"
#include "platform/ui/tap_gesture_recognizer.h"
#include "renderer/entity_renderer_view.h"
#include "renderer/krvx_time.h"

// The bits of a gesture mask; each switches one of the gesture view's recognisers.
enum KRVGestureMask : uint32_t {
  kKRVGesturePan = 1u << 0,
  kKRVGesturePinch = 1u << 1,
  kKRVGestureRotate = 1u << 2,
  kKRVGestureTilt = 1u << 3,
  kKRVGestureZoomIn = 1u << 4,
  kKRVGestureZoomOut = 1u << 5,
  kKRVGestureSingleTap = 1u << 6,
  kKRVGestureLongPress = 1u << 7,
  kKRVGestureTapDrag = 1u << 8,
  kKRVGestureForceTouch = 1u << 9,
};

// Who owns the current interaction.
enum KRVGestureState : int {
  kKRVGestureStateIdle = 0,        // a single finger pans
  kKRVGestureStateTwoFingers = 1,  // no two-finger gesture decided yet; the centroid pans
  kKRVGestureStateTilting = 2,
  kKRVGestureStateZooming = 3,
  kKRVGestureStateRotating = 4,  // the pinch zooms along
  kKRVGestureStateOneFingerZoom = 5,
};

inline constexpr float kRotationGestureThreshold = 0.05235988f;                  // 3°
inline constexpr float KRVx_kTriggerDecelerateRotationVelocityThreshold = 1.0471976f;  // 60°/s
inline constexpr float KRVx_kMaxAbsoluteDecelerateRotationVelocity = 6.2831855f;  // 360°/s
// How far the map's tilt may overshoot below 0 and above its maximum while the fingers hold it.
inline constexpr float kUnderTiltRadians = 0.2617994f;  // 15°
inline constexpr float kOverTiltRadians = 0.08726646f;  // 5°

// The camera keys of the map layers that gestures move.
inline constexpr std::array<std::string_view, 5> kKRVLayerCameraGestureKeys = {
    "cameraLatitude", "cameraLongitude", "cameraBearing", "cameraZoomLevel", "cameraViewingAngle"};

// The GL view that turns touches into camera intentions. It decides which gesture owns an
// interaction of two fingers, keeps a pan anchored while fingers come and go, and continues a
// pan, zoom or rotation after the fingers leave (a fling slowing to rest on a 60 Hz timer). It
// never moves a camera itself: it calls the hooks below, which do nothing here and which the
// map and panorama views override. Points are the view's own, in points. Main thread only.
class KRVGestureHandlerView : public KRVEntityRendererView,
                              public platform::GestureRecognizerDelegate,
                              public KRVTouchMonitorDelegate {
 public:
  // A view of class T (this class or a subclass) with its recognisers made by the source (the
  // default source when null) and switched by the mask; null when the renderer view cannot be
  // made.
  template <typename T = KRVGestureHandlerView, typename... Args>
  static std::shared_ptr<T> create(const platform::Rect& frame,
                                   std::shared_ptr<KRVDisplayLink> displayLink,
                                   std::shared_ptr<KRVEntityRendererViewOffscreenSink> sink,
                                   uint32_t gestures,
                                   std::shared_ptr<KRVGestureRecognizerSource> source,
                                   Args&&... args) {
    auto view = KRVEntityRendererView::create<T>(frame, std::move(displayLink), std::move(sink),
                                                 std::forward<Args>(args)...);
    if (view) view->initWithGestures(gestures, std::move(source));
    return view;
  }
  template <typename T = KRVGestureHandlerView>
  static std::shared_ptr<T> create(const platform::Rect& frame,
                                   std::shared_ptr<KRVDisplayLink> displayLink,
                                   std::shared_ptr<KRVEntityRendererViewOffscreenSink> sink,
                                   uint32_t gestures = 0) {
    return create<T>(frame, std::move(displayLink), std::move(sink), gestures, nullptr);
  }

  KRVGestureHandlerView() = default;
  ~KRVGestureHandlerView() override;

  uint32_t gestures() const { return gestures_; }
  // Applied to the recognisers at once while gestures are enabled.
  void setGestures(uint32_t gestures);
  bool gesturesEnabled() const { return gesturesEnabled_; }
  // Off resets the gesture state first, then switches off every recogniser and the monitor.
  void setGesturesEnabled(bool enabled);
  bool allowPanDuringRotateOrZoom() const { return allowPanDuringRotateOrZoom_; }
  void setAllowPanDuringRotateOrZoom(bool allow) { allowPanDuringRotateOrZoom_ = allow; }
  int gestureState() const { return gestureState_; }
  void setGestureState(int state) { gestureState_ = state; }

  // Back to idle: stops any fling, cancels a pan in progress and forgets the fingers.
  virtual void resetGestureState();
  void startDeceleration();
  // Ends every fling (reporting each one's end) and refuses new ones until the next finger
  // event.
  void stopDeceleration();
  bool isDecelerating() const { return decelerationTimer_ != nullptr; }

  // Leaving the window also stops a fling.
  void didMoveToWindow() override;

  // Hooks, empty here.
  virtual void willStartGestures() {}
  virtual void didEndGestures() {}
  virtual void willStartPanFrom(const platform::Point& /*point*/) {}
  virtual void didPanTo(const platform::Point& /*point*/) {}
  virtual void willStartPanDeceleration() {}
  virtual void didEndPanDeceleration() {}
  virtual void willStartZoom() {}
  // The scale ratio since willStartZoom (1 at the start).
  virtual void didZoomRelative(double /*scale*/) {}
  virtual void willStartZoomDeceleration() {}
  virtual void didEndZoomDeceleration() {}
  virtual void willStartRotation() {}
  // Radians since willStartRotation (0 at the start).
  virtual void didRotateRelative(double /*radians*/) {}
  virtual void willStartRotationDeceleration() {}
  virtual void didEndRotationDeceleration() {}
  virtual void willStartTilt() {}
  // The tilt amount at the start minus the current one, in points (positive: fingers moved up).
  virtual void didTiltRelative(double /*points*/) {}
  virtual void didZoomStepAt(const platform::Point& /*point*/, bool /*zoomingIn*/) {}
  virtual void didTapAt(const platform::Point& /*point*/) {}
  virtual void didStartLongPressAt(const platform::Point& /*point*/) {}
  // Whether the firm press was acted on (a long press then does not follow).
  virtual bool didStartForceTouchAt(const platform::Point& /*point*/) { return true; }

  // platform::GestureRecognizerDelegate: everything recognises together but the exclusion
  // pairs.
  bool gestureRecognizerShouldRecognizeSimultaneously(platform::GestureRecognizer& recognizer,
                                                      platform::GestureRecognizer& other) override;
  // KRVTouchMonitorDelegate.
  void touchMonitor(KRVTouchMonitor& monitor, int event) override;

  const std::shared_ptr<KRVTouchMonitor>& touchMonitor() const { return touchMonitor_; }
  const std::shared_ptr<KRVPanGestureRecognizer>& pan() const { return pan_; }
  const std::shared_ptr<KRVTiltGestureRecognizer>& tilt() const { return tilt_; }
  const std::shared_ptr<platform::PinchGestureRecognizer>& pinch() const { return pinch_; }
  const std::shared_ptr<platform::RotationGestureRecognizer>& rotate() const { return rotate_; }
  const std::shared_ptr<platform::LongPressGestureRecognizer>& longPress() const {
    return longPress_;
  }
  const std::shared_ptr<platform::LongPressGestureRecognizer>& tapDrag() const { return tapDrag_; }
  const std::shared_ptr<platform::TapGestureRecognizer>& zoomIn() const { return zoomIn_; }
  const std::shared_ptr<platform::TapGestureRecognizer>& zoomOut() const { return zoomOut_; }
  const std::shared_ptr<platform::TapGestureRecognizer>& singleTap() const { return singleTap_; }
  const std::shared_ptr<KRVForceTouchGestureRecognizer>& forceTouch() const { return forceTouch_; }

 protected:
  // The second half of creation: the recognisers, the mask and the clock.
  void initWithGestures(uint32_t gestures, std::shared_ptr<KRVGestureRecognizerSource> source);

 private:
  template <typename T>
  std::shared_ptr<T> attach(KRVGestureRecognizerSource& source, const char* name,
                            void (KRVGestureHandlerView::*handler)(platform::GestureRecognizer&));
  void enableRecognizersWithGestures(uint32_t gestures);
  double now() const { return time_->CurrentUpTime(); }
  bool panAllowedDuringRotateOrZoom() const {
    return (gestures_ & kKRVGesturePan) != 0 && allowPanDuringRotateOrZoom_;
  }

  // Recogniser actions.
  void handleTouchMonitor(platform::GestureRecognizer& recognizer);
  void handlePanGesture(platform::GestureRecognizer& recognizer);
  void handlePinchGesture(platform::GestureRecognizer& recognizer);
  void handleRotateGesture(platform::GestureRecognizer& recognizer);
  void handleTiltGesture(platform::GestureRecognizer& recognizer);
  void handleZoomTapGesture(platform::GestureRecognizer& recognizer);
  void handleSingleTapGesture(platform::GestureRecognizer& recognizer);
  void handleLongPressGesture(platform::GestureRecognizer& recognizer);
  void handleForceTouchGesture(platform::GestureRecognizer& recognizer);
  void handleTapDragGesture(platform::GestureRecognizer& recognizer);

  void timerTick();

  std::shared_ptr<KRVTouchMonitor> touchMonitor_;
  std::shared_ptr<KRVPanGestureRecognizer> pan_;
  std::shared_ptr<KRVTiltGestureRecognizer> tilt_;
  std::shared_ptr<platform::PinchGestureRecognizer> pinch_;
  std::shared_ptr<platform::RotationGestureRecognizer> rotate_;
  std::shared_ptr<platform::LongPressGestureRecognizer> longPress_;
  std::shared_ptr<platform::LongPressGestureRecognizer> tapDrag_;
  std::shared_ptr<platform::TapGestureRecognizer> zoomIn_;
  std::shared_ptr<platform::TapGestureRecognizer> zoomOut_;
  std::shared_ptr<platform::TapGestureRecognizer> singleTap_;
  std::shared_ptr<KRVForceTouchGestureRecognizer> forceTouch_;
  // A one-finger pan with no action that the single tap waits for, so that a touch that moves
  // is no tap.
  std::shared_ptr<platform::PanGestureRecognizer> tapBlockingPan_;

  using GesturePair = std::set<const platform::GestureRecognizer*>;
  std::set<GesturePair> gestureExclusionPairs_;
  GesturePair currentGesturePair_;

  double startingRotation_ = 0;
  double startingTiltAmount_ = 0;
  double startingPinchScale_ = 1;
  platform::Point tapDragStartPoint_;
  bool shouldBlockTapDrag_ = false;
  bool shouldBlockLongPress_ = false;
  bool shouldBlockForceTouch_ = false;
  bool didActOnForceTouch_ = false;
  bool shouldBlockDoubleTap_ = false;
  bool shouldBlockDeceleration_ = false;
  double blockPanTimestamp_ = 0;
  int allowInertiaFor_ = kKRVGestureStateIdle;
  double allowInertiaTimestamp_ = 0;

  std::shared_ptr<platform::Timer> decelerationTimer_;
  double decStartTime_ = 0;
  double decLastTime_ = 0;
  std::optional<KRVDeceleratedValue> decZoom_;
  std::optional<KRVDeceleratedValue> decRotate_;
  std::optional<KRVDeceleratedValue> decPan_;
  platform::Point decPanBase_;
  float decPanAngle_ = 0;
  float decStartingRotation_ = 0;
  float decStartingPinchScale_ = 1;
  platform::Point decZoomRotAnchor_;

  std::unique_ptr<krvcore::renderer::KRVx_Time> time_;
  bool allowPanDuringRotateOrZoom_ = true;
  bool gesturesEnabled_ = true;
  uint32_t gestures_ = 0;
  int gestureState_ = kKRVGestureStateIdle;
};
