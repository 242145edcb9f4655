// The recognisers' actions of the gesture view: who owns an interaction, and what each gesture
// tells the hooks.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "mapview/gesture_handler_view.h"

using platform::GestureRecognizer;
using platform::GestureRecognizerState;
using platform::Point;

namespace {

// Pan motion is ignored this long after the number of fingers changed: the anchor is taken
// again instead, so the map never jumps to a new centroid.
constexpr double kBlockPanInterval = 0.15;
// A fling needs the fingers to leave together: one lifted longer ago than this rules it out.
constexpr double kInertiaInterval = 0.2;

// These are handed to the decelerated value that carries a pan fling, which starts at distance 0
// and moves along the release direction. A fling needs a release speed above the minimum, in the
// units of pan_->velocity(), and its distance is capped by the maximum.
constexpr float kPanFlingMinimumSpeed = 200;
constexpr float kPanFlingRunTime = 0.75f;
constexpr float kPanFlingDamping = 0.9f;
constexpr float kPanFlingMaximumDistance = 1600;

// The pinch velocity, divided by the starting scale, is clamped to [-1, 3], and only values above
// 2.95 or below -0.5 fling. For example, a velocity of 4 at a starting scale of 1 clamps to 3 and
// flings, while -0.3 does not fling.
constexpr double kPinchMinimumVelocity = -1;
constexpr double kPinchMaximumVelocity = 3;
constexpr double kPinchFlingAbove = 2.95;
constexpr double kPinchFlingBelow = -0.5;
constexpr float kPinchFlingRunTime = 0.7f;
constexpr float kPinchFlingMinimumScale = 0.05f;
constexpr float kPinchFlingMaximumScale = 4.0f;
// A pinch takes the fingers once scale over starting scale leaves (0.95, 1.05). From 210 points
// apart, 220 gives about 1.048 and decides nothing, while 221 gives about 1.052 and starts a zoom.
constexpr double kPinchStartRatioAbove = 1.05;
constexpr double kPinchStartRatioBelow = 0.95;

constexpr float kRotationFlingRunTime = 0.7f;

// The tilt recogniser's tiltAmount must pass this in absolute value before a tilt owns two
// fingers.
constexpr double kTiltThreshold = 14.0;

// The one-finger zoom doubles the scale for every kTapDragPointsPerDoubling points dragged
// down; it starts after kTapDragStartDistance points vertically and is refused once the finger
// strays kTapDragMaximumSideways points sideways or within kTapDragFlingGuard seconds of a
// fling's start.
constexpr double kTapDragPointsPerDoubling = 80;
// Each strict limit is checked against the offset from tapDragStartPoint_: the vertical start
// needs more than 3 points, and the sideways refusal needs more than 10.
constexpr double kTapDragStartDistance = 3;
constexpr double kTapDragMaximumSideways = 10;
constexpr double kTapDragFlingGuard = 0.5;

}  // namespace

// A one-finger or two-finger pan moves the map only while nothing stronger owns the fingers. On
// release it may start a fling along the velocity's direction.
void KRVGestureHandlerView::handlePanGesture(GestureRecognizer& recognizer) {
  const Point location = recognizer.locationInView(this);
  // This is measured from the last finger-count change. Inside kBlockPanInterval, a changed pan
  // re-anchors instead of moving.
  const double elapsed = now() - blockPanTimestamp_;
  switch (recognizer.state()) {
    case GestureRecognizerState::kBegan:
      if (gestureState_ == kKRVGestureStateIdle) {
        willStartPanFrom(location);
        // A finger that starts panning is no firm press any more.
        shouldBlockForceTouch_ = true;
      }
      break;
    case GestureRecognizerState::kChanged:
      if (elapsed < kBlockPanInterval) {
        willStartPanFrom(location);
        shouldBlockForceTouch_ = true;
      } else if (gestureState_ <= kKRVGestureStateTwoFingers && gesturesEnabled_) {
        didPanTo(location);
      }
      break;
    case GestureRecognizerState::kEnded: {
      // No pan fling follows an interaction that another gesture owned.
      if (gestureState_ > kKRVGestureStateTwoFingers) break;
      const Point v = pan_->velocity();
      decPanBase_ = location;
      // timerTick moves along (cos, sin) of this angle from decPanBase_. For example, a velocity
      // of (300, 400) gives a speed of 500 and an angle of about 0.927 rad.
      decPanAngle_ = std::atan2(static_cast<float>(v.y), static_cast<float>(v.x));
      const float speed = std::hypot(static_cast<float>(v.x), static_cast<float>(v.y));
      // A stamp of allowInertiaTimestamp_ within the last 0.2 s, such as the end of a one-finger
      // zoom, rules the fling out.
      if (speed > kPanFlingMinimumSpeed && now() - allowInertiaTimestamp_ > kInertiaInterval) {
        decPan_.emplace(0.0f, kPanFlingRunTime, speed, kPanFlingDamping, 0.0f,
                        kPanFlingMaximumDistance);
        startDeceleration();
      }
      break;
    }
    default:
      break;
  }
}

// The pinch reports a ratio to the hooks while it zooms, or while a rotation owns the fingers. Its
// end may arm a zoom fling that starts at the last reported ratio.
void KRVGestureHandlerView::handlePinchGesture(GestureRecognizer& recognizer) {
  const GestureRecognizerState state = recognizer.state();
  if (state == GestureRecognizerState::kEnded &&
      (allowInertiaFor_ == kKRVGestureStateZooming ||
       allowInertiaFor_ == kKRVGestureStateRotating)) {
    // The ended branch always returns, so an ending pinch never reports a ratio.
    if (now() - allowInertiaTimestamp_ < kInertiaInterval) {
      const double u = std::clamp(pinch_->velocity() / startingPinchScale_, kPinchMinimumVelocity,
                                  kPinchMaximumVelocity);
      if (u > kPinchFlingAbove || u < kPinchFlingBelow) {
        decZoom_.emplace(decStartingPinchScale_, kPinchFlingRunTime, static_cast<float>(u), 1.0f,
                         kPinchFlingMinimumScale, kPinchFlingMaximumScale);
        // While rotating, the rotation's end starts the fling of both.
        if (allowInertiaFor_ == kKRVGestureStateZooming) startDeceleration();
      }
    }
    return;
  }
  const double scale = pinch_->scale();
  // When the baseline is taken again after the finger count drops below two, the ratio restarts at
  // 1 rather than jumping.
  if (state == GestureRecognizerState::kBegan || recognizer.numberOfTouches() < 2) {
    startingPinchScale_ = scale;
  }
  double ratio = scale / startingPinchScale_;
  const bool panAllowed = panAllowedDuringRotateOrZoom();
  const Point location = recognizer.locationInView(this);
  if (gestureState_ == kKRVGestureStateTwoFingers &&
      (ratio > kPinchStartRatioAbove || ratio < kPinchStartRatioBelow)) {
    startingPinchScale_ = scale;
    gestureState_ = kKRVGestureStateZooming;
    willStartZoom();
    // The first report after taking over is exactly 1, because the baseline was just reset to the
    // current scale.
    ratio = 1.0;
    if (panAllowed) willStartPanFrom(location);
  }
  if ((gestureState_ == kKRVGestureStateZooming || gestureState_ == kKRVGestureStateRotating) &&
      gesturesEnabled_) {
    didZoomRelative(ratio);
    // While rotating, only handleRotateGesture pans, so the centroid is not reported twice.
    if (panAllowed && gestureState_ == kKRVGestureStateZooming) {
      didPanTo(location);
      decZoomRotAnchor_ = location;
    }
    // This last ratio becomes the starting value of a zoom fling.
    decStartingPinchScale_ = static_cast<float>(ratio);
  }
}

// A rotation cannot take over from a zoom. Its end is ignored while zooming too, so no rotation
// fling follows a zoom.
void KRVGestureHandlerView::handleRotateGesture(GestureRecognizer& recognizer) {
  if (gestureState_ == kKRVGestureStateZooming) return;
  const GestureRecognizerState state = recognizer.state();
  if (state == GestureRecognizerState::kEnded && allowInertiaFor_ == kKRVGestureStateRotating) {
    if (now() - allowInertiaTimestamp_ < kInertiaInterval) {
      const float w = std::clamp(static_cast<float>(rotate_->velocity()),
                                 -KRVx_kMaxAbsoluteDecelerateRotationVelocity,
                                 KRVx_kMaxAbsoluteDecelerateRotationVelocity);
      if (std::fabs(w) > KRVx_kTriggerDecelerateRotationVelocityThreshold) {
        // This fling also starts any zoom fling that the pinch's end armed.
        decRotate_.emplace(decStartingRotation_, kRotationFlingRunTime, w, 1.0f, 0.0f, 0.0f);
        startDeceleration();
      }
    }
    return;
  }
  const double rotation = rotate_->rotation();
  // As with the pinch, a drop to one finger retakes the baseline, so the angle does not jump.
  if (state == GestureRecognizerState::kBegan || recognizer.numberOfTouches() <= 1) {
    startingRotation_ = rotation;
  }
  double delta = rotation - startingRotation_;
  const bool panAllowed = panAllowedDuringRotateOrZoom();
  const Point location = recognizer.locationInView(this);
  if (gestureState_ == kKRVGestureStateTwoFingers) {
    // For example, 2.9 degrees is about 0.0506 rad and decides nothing, while 3.1 degrees is about
    // 0.0541 rad and takes over.
    if (std::fabs(delta) <= kRotationGestureThreshold) return;
    startingRotation_ = rotation;
    willStartRotation();
    // The pinch zooms along with a rotation.
    if (gestureState_ == kKRVGestureStateTwoFingers && (gestures_ & kKRVGesturePinch) != 0) {
      willStartZoom();
    }
    if (panAllowed) willStartPanFrom(location);
    // The state is set only after the start hooks, so a hook still sees
    // kKRVGestureStateTwoFingers.
    gestureState_ = kKRVGestureStateRotating;
    delta = 0;
  }
  if (gestureState_ == kKRVGestureStateRotating && gesturesEnabled_) {
    didRotateRelative(delta);
    decStartingRotation_ = static_cast<float>(delta);
    if (panAllowed) {
      didPanTo(location);
      decZoomRotAnchor_ = location;
    }
  }
}

// Once the two fingers pass the threshold, each change reports the tilt taken at takeover minus
// the current tilt.
void KRVGestureHandlerView::handleTiltGesture(GestureRecognizer& /*recognizer*/) {
  const double t = tilt_->tiltAmount();
  if (gestureState_ == kKRVGestureStateTwoFingers) {
    if (std::fabs(t) > kTiltThreshold) {
      willStartTilt();
      gestureState_ = kKRVGestureStateTilting;
      startingTiltAmount_ = t;
    }
    return;
  }
  if (gestureState_ == kKRVGestureStateTilting && gesturesEnabled_) {
    didTiltRelative(startingTiltAmount_ - t);
  }
}

// The zoom-in and zoom-out tap recognisers share this action, and the recogniser's identity picks
// the direction.
void KRVGestureHandlerView::handleZoomTapGesture(GestureRecognizer& recognizer) {
  if (recognizer.state() != GestureRecognizerState::kEnded) return;
  const bool zoomingIn = &recognizer == zoomIn_.get();
  // The double tap whose second tap became a one-finger zoom does not also zoom in.
  if (zoomingIn && shouldBlockDoubleTap_) return;
  didZoomStepAt(recognizer.locationInView(this), zoomingIn);
}

void KRVGestureHandlerView::handleSingleTapGesture(GestureRecognizer& recognizer) {
  if (recognizer.state() != GestureRecognizerState::kEnded) return;
  // A tap while any gesture owns the fingers is dropped.
  if (gestureState_ == kKRVGestureStateIdle) didTapAt(recognizer.locationInView(this));
}

// This is reported when the press begins, unless a gesture owns the fingers, a firm press was
// acted on, or the long press is blocked. It then stops a later firm press.
void KRVGestureHandlerView::handleLongPressGesture(GestureRecognizer& recognizer) {
  if (recognizer.state() != GestureRecognizerState::kBegan) return;
  if (gestureState_ != kKRVGestureStateIdle || didActOnForceTouch_ || shouldBlockLongPress_) {
    return;
  }
  didStartLongPressAt(recognizer.locationInView(this));
  shouldBlockForceTouch_ = true;
}

void KRVGestureHandlerView::handleForceTouchGesture(GestureRecognizer& recognizer) {
  if (recognizer.state() != GestureRecognizerState::kEnded) return;
  if (gestureState_ != kKRVGestureStateIdle || shouldBlockForceTouch_) return;
  // The hook's answer is kept, so a firm press that was acted on keeps the long press out.
  didActOnForceTouch_ = didStartForceTouchAt(recognizer.locationInView(this));
}

// The offsets are taken from the previous start point before kBegan replaces it, so they carry no
// meaning in that state.
void KRVGestureHandlerView::handleTapDragGesture(GestureRecognizer& recognizer) {
  const Point location = recognizer.locationInView(this);
  const double dx = location.x - tapDragStartPoint_.x;
  const double dy = location.y - tapDragStartPoint_.y;
  switch (recognizer.state()) {
    case GestureRecognizerState::kBegan:
      tapDragStartPoint_ = location;
      // A press that lands during a fling never becomes a one-finger zoom.
      shouldBlockTapDrag_ = isDecelerating();
      break;
    case GestureRecognizerState::kChanged:
      if (gestureState_ == kKRVGestureStateOneFingerZoom) {
        // The scale is 2^(dy/80), with dy measured from where the zoom started. Dragging 80 points
        // down gives 2, 80 up gives 0.5, and no movement gives 1.
        didZoomRelative(std::exp(dy / kTapDragPointsPerDoubling * std::numbers::ln2));
      } else if (gestureState_ == kKRVGestureStateIdle) {
        // Once set, the block holds for the rest of this press, so a later vertical drag cannot
        // start the zoom.
        if (std::fabs(dx) > kTapDragMaximumSideways || now() - decStartTime_ < kTapDragFlingGuard) {
          shouldBlockTapDrag_ = true;
        } else if (!shouldBlockTapDrag_ && std::fabs(dy) > kTapDragStartDistance) {
          tapDragStartPoint_ = location;
          gestureState_ = kKRVGestureStateOneFingerZoom;
          shouldBlockDoubleTap_ = true;
          willStartZoom();
        }
      } else {
        // Any other owner of the fingers refuses the tap-drag.
        shouldBlockTapDrag_ = true;
      }
      break;
    case GestureRecognizerState::kEnded:
    case GestureRecognizerState::kCancelled:
      // A one-finger zoom has no fling.
      if (gestureState_ == kKRVGestureStateOneFingerZoom) {
        // handlePanGesture's end flings only more than kInertiaInterval after this stamp, so the
        // same finger's pan does not fling.
        allowInertiaTimestamp_ = now();
        gestureState_ = kKRVGestureStateIdle;
      }
      break;
    default:
      break;
  }
}
