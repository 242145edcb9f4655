#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "platform/animation/layer.h"
#include "platform/animation/shape_layer.h"
#include "platform/graphics/geometry.h"
#include "platform/ui/control.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/view.h"
#include "uikit/color_group.h"
#include "uikit/ink_touch_controller.h"
#include "uikit/thumb_track_geometry.h"
#include "uikit/thumb_view.h"

class KRVx_VNTThumbTrack;

// Hears a thumb track's jumps and animations. Every method is optional; whether a delegate
// answers the jump question is its capability query, and one that does not lets every tap jump.
class VNTThumbTrackDelegate {
 public:
  virtual ~VNTThumbTrackDelegate() = default;
  virtual bool respondsToShouldJumpToValue() const { return false; }
  // Whether a tap may move the thumb to the value.
  virtual bool thumbTrackShouldJumpToValue(KRVx_VNTThumbTrack& /*track*/, double /*value*/) {
    return true;
  }
  virtual void thumbTrackWillJumpToValue(KRVx_VNTThumbTrack& /*track*/, double /*value*/) {}
  virtual void thumbTrackWillAnimateToValue(KRVx_VNTThumbTrack& /*track*/, double /*value*/) {}
  virtual void thumbTrackDidAnimateToValue(KRVx_VNTThumbTrack& /*track*/, double /*value*/) {}
};

// The kit's track-and-thumb control: a horizontal track with a round thumb that is dragged or
// tapped to a value between a minimum and a maximum, continuously or in even steps. As a slider
// the track is filled from an anchor value to the thumb; as a switch (two values, on and off
// colours blended by position) a tap toggles. The thumb settles in 0.25 s, in two legs when it
// passes the anchor so the filled part shrinks to the anchor before it grows on the other side.
//
// Events: touch-down when a drag begins, value-changed (at most once per distinct value) while
// dragging when continuous events are on and when a tap or release has settled, then
// touch-up-inside, touch-up-outside or touch-cancel as the drag ends. The control's own touch
// tracking is not used: its gestures decide. A touch on the thumb shows unbounded ink from the
// thumb's ink touch controller, whose delegate the track is. Main thread only.
class KRVx_VNTThumbTrack : public platform::Control, public VNTInkTouchControllerDelegate {
 public:
  static constexpr double kSettleDuration = 0.25;
  // The least height of the band the control takes touches in.
  static constexpr double kMinimumTouchHeight = 48;

  // A group of none means the blue group.
  static std::shared_ptr<KRVx_VNTThumbTrack> initWithFrame(
      const platform::Rect& frame, std::shared_ptr<const KRVx_VNTColorGroup> colorGroup = nullptr);

  std::shared_ptr<VNTThumbTrackDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<VNTThumbTrackDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  const std::shared_ptr<const KRVx_VNTColorGroup>& colorGroup() const { return colorGroup_; }
  // Takes the on colours and the ink colour from the group (none: the blue group).
  void setColorGroup(std::shared_ptr<const KRVx_VNTColorGroup> group);
  // The off and disabled colours have no defaults: the owner sets them. One left unset blends
  // as the clear colour.
  const std::optional<platform::Color>& thumbOffColor() const { return thumbOffColor_; }
  void setThumbOffColor(std::optional<platform::Color> color);
  const std::optional<platform::Color>& trackOffColor() const { return trackOffColor_; }
  void setTrackOffColor(std::optional<platform::Color> color);
  const std::optional<platform::Color>& thumbDisabledColor() const { return thumbDisabledColor_; }
  void setThumbDisabledColor(std::optional<platform::Color> color);
  const std::optional<platform::Color>& trackDisabledColor() const { return trackDisabledColor_; }
  void setTrackDisabledColor(std::optional<platform::Color> color);
  // The colour of the thumb and of the filled track when on.
  const platform::Color& thumbOnColor() const { return thumbOnColor_; }
  const platform::Color& trackOnColor() const { return trackOnColor_; }

  double value() const { return value_; }
  void setValue(double value) { setValue(value, false); }
  void setValue(double value, bool animated) { setValue(value, animated, false, nullptr); }
  // Snaps to the nearest step inside the bounds and moves the thumb. A programmatic change
  // counts as announced, so it never yields a value-changed event later.
  void setValue(double value, bool animated, bool userGenerated,
                std::function<void(bool finished)> completion);
  double minimumValue() const { return geometry_.minimumValue; }
  // Pulls the value inside the new bound without snapping or an event.
  void setMinimumValue(double minimum);
  double maximumValue() const { return geometry_.maximumValue; }
  void setMaximumValue(double maximum);
  uint64_t numDiscreteValues() const { return geometry_.numDiscreteValues; }
  // Snaps the current value to the new steps.
  void setNumDiscreteValues(uint64_t count);
  double filledTrackAnchorValue() const { return filledTrackAnchorValue_; }
  // Clamped into the bounds.
  void setFilledTrackAnchorValue(double anchor);
  double trackHeight() const { return trackHeight_; }
  // Takes effect at the next layout.
  void setTrackHeight(double height) { trackHeight_ = height; }
  double thumbRadius() const { return geometry_.thumbRadius; }
  void setThumbRadius(double radius);

  // The largest radius of the thumb's ink.
  double thumbMaxRippleRadius() const;
  void setThumbMaxRippleRadius(double radius);
  // Whether a touch on the thumb shows ink.
  bool shouldDisplayInk() const { return shouldDisplayInk_; }
  void setShouldDisplayInk(bool display) { shouldDisplayInk_ = display; }
  bool disabledTrackHasThumbGaps() const { return disabledTrackHasThumbGaps_; }
  void setDisabledTrackHasThumbGaps(bool gaps) { disabledTrackHasThumbGaps_ = gaps; }
  bool trackEndsAreRounded() const { return trackEndsAreRounded_; }
  void setTrackEndsAreRounded(bool rounded) { trackEndsAreRounded_ = rounded; }
  bool trackEndsAreInset() const { return trackEndsAreInset_; }
  void setTrackEndsAreInset(bool inset) { trackEndsAreInset_ = inset; }
  bool interpolateOnOffColors() const { return interpolateOnOffColors_; }
  void setInterpolateOnOffColors(bool interpolate);
  bool continuousUpdateEvents() const { return continuousUpdateEvents_; }
  void setContinuousUpdateEvents(bool continuous) { continuousUpdateEvents_ = continuous; }
  bool panningAllowedOnEntireControl() const { return panningAllowedOnEntireControl_; }
  void setPanningAllowedOnEntireControl(bool allowed);
  bool tapsAllowedOnThumb() const { return tapsAllowedOnThumb_; }
  void setTapsAllowedOnThumb(bool allowed) { tapsAllowedOnThumb_ = allowed; }

  const std::shared_ptr<KRVx_VNTThumbView>& thumbView() const { return thumbView_; }
  void setThumbView(std::shared_ptr<KRVx_VNTThumbView> view) { thumbView_ = std::move(view); }
  platform::Point thumbPosition() const { return thumbView_->center(); }
  // Whether a drag is going on.
  bool isTracking() const { return tracking_; }

  // Geometry of the current bounds.
  double relativeValueForValue(double value) const;
  double closestValueToTargetValue(double target) const;
  platform::Point thumbPositionForValue(double value) const;
  double valueForThumbPosition(const platform::Point& position) const;
  double thumbPanRange() const;
  double thumbPanOffset() const;
  bool isThumbAtStart() const;

  // Leaves the thumb where it is seen and stops every running animation of the track.
  void interruptAnimation();

  // Value-changed when the value differs from the last announced one; the continuous form only
  // while continuous events are on.
  void sendContinuousChangeAction();
  void sendDiscreteChangeAction();

  void setEnabled(bool enabled) override;
  void layoutSubviews() override;
  // The bounds grown to a band at least 48 points tall.
  bool pointInside(const platform::Point& point) const override;

  // The control's own tracking is left out: its gestures send the events.
  void touchesBegan(const platform::TouchList&, const platform::TouchEvent&) override {}
  void touchesMoved(const platform::TouchList&, const platform::TouchEvent&) override {}
  void touchesEnded(const platform::TouchList&, const platform::TouchEvent&) override {}
  void touchesCancelled(const platform::TouchList&, const platform::TouchEvent&) override {}

  // The ink touch controller's question: whether to show ink, as shouldDisplayInk says.
  bool respondsToShouldProcessInkTouchesAtTouchLocation() const override { return true; }
  bool inkTouchControllerShouldProcessInkTouchesAtTouchLocation(
      KRVx_WKCInkTouchController& controller, const platform::Point& location) override;

  // Parts the tests look at.
  const std::shared_ptr<KRVx_WKCInkTouchController>& inkTouchController() const {
    return inkTouchController_;
  }
  const std::shared_ptr<platform::View>& trackView() const { return trackView_; }
  const std::shared_ptr<platform::Layer>& onLayer() const { return onLayer_; }
  const std::shared_ptr<platform::ShapeLayer>& trackMaskLayer() const { return trackMaskLayer_; }
  // The shape the track was last cut to.
  const KRVx_VNTThumbTrackMaskShape& trackMaskShape() const { return trackMaskShape_; }

 private:
  void commonInit(std::shared_ptr<const KRVx_VNTColorGroup> group);
  KRVx_VNTThumbTrackGeometry geometry() const;
  void updateThumbTrackAnimated(bool animated, double previousValue,
                                std::function<void(bool finished)> completion);
  void updateViewsAnimated(bool animated, double duration);
  void updateColorsAnimated(bool animated, double duration);
  void updateTrackMask();
  void updatePanRecognizerTarget();
  void handleTapGesture(platform::GestureRecognizer& recognizer);
  void handlePanGesture(platform::GestureRecognizer& recognizer);
  void setValueFromThumbPosition(const platform::Point& position, bool isTap);
  std::weak_ptr<KRVx_VNTThumbTrack> weakSelf();

  std::weak_ptr<VNTThumbTrackDelegate> delegate_;
  std::shared_ptr<const KRVx_VNTColorGroup> colorGroup_;
  std::optional<platform::Color> thumbOffColor_;
  std::optional<platform::Color> trackOffColor_;
  std::optional<platform::Color> thumbDisabledColor_;
  std::optional<platform::Color> trackDisabledColor_;
  platform::Color thumbOnColor_;
  platform::Color trackOnColor_;
  platform::Color clearColor_ = platform::Color::white(0, 0);

  // Bounds, steps and the thumb radius; the sizes are filled in from the bounds when asked.
  KRVx_VNTThumbTrackGeometry geometry_;
  double value_ = 0;
  double lastDispatchedValue_ = 0;
  double filledTrackAnchorValue_ = -std::numeric_limits<double>::max();
  double trackHeight_ = 2;
  bool shouldDisplayInk_ = true;
  bool disabledTrackHasThumbGaps_ = false;
  bool trackEndsAreRounded_ = false;
  bool trackEndsAreInset_ = false;
  bool interpolateOnOffColors_ = false;
  bool continuousUpdateEvents_ = true;
  bool panningAllowedOnEntireControl_ = false;
  bool tapsAllowedOnThumb_ = false;

  bool tracking_ = false;
  double panGrabOffset_ = 0;
  // Bumped by every move of the thumb, so that the second leg of a superseded settle does not
  // run.
  uint64_t settleGeneration_ = 0;

  std::shared_ptr<KRVx_VNTThumbView> thumbView_;
  std::shared_ptr<platform::View> trackView_;
  std::shared_ptr<platform::ShapeLayer> trackMaskLayer_;
  std::shared_ptr<platform::Layer> onLayer_;
  KRVx_VNTThumbTrackMaskShape trackMaskShape_;
  std::shared_ptr<platform::GestureRecognizer> tapRecognizer_;
  std::shared_ptr<platform::GestureRecognizer> panRecognizer_;
  std::shared_ptr<KRVx_WKCInkTouchController> inkTouchController_;
};
