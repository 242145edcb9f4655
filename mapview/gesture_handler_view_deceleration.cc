// The flings of the gesture view: pan, zoom and rotation values slowing to rest on a 60 Hz
// timer after the fingers leave.

#include <cmath>

#include "mapview/gesture_handler_view.h"

namespace {

constexpr double kTickInterval = 0.016666668;
constexpr double kTickTolerance = 0.0016666667;

}  // namespace

void KRVGestureHandlerView::startDeceleration() {
  if (!gesturesEnabled_ || shouldBlockDeceleration_) {
    stopDeceleration();
    return;
  }
  if (decelerationTimer_) decelerationTimer_->invalidate();
  decelerationTimer_.reset();
  decStartTime_ = decLastTime_ = now();
  // A zoom or rotation fling turns and scales about the last centroid.
  if (panAllowedDuringRotateOrZoom() && !decPan_ && (decRotate_ || decZoom_)) {
    willStartPanFrom(decZoomRotAnchor_);
  }
  if (decPan_) willStartPanDeceleration();
  if (decZoom_) willStartZoomDeceleration();
  if (decRotate_) willStartRotationDeceleration();
  std::weak_ptr<KRVGestureHandlerView> weak =
      std::static_pointer_cast<KRVGestureHandlerView>(shared_from_this());
  decelerationTimer_ = platform::Timer::scheduledTimer(kTickInterval, true, [weak](platform::Timer&) {
    if (auto view = weak.lock()) view->timerTick();
  });
  decelerationTimer_->setTolerance(kTickTolerance);
}

void KRVGestureHandlerView::timerTick() {
  const auto delta = static_cast<float>(now() - decLastTime_);
  bool running = false;
  // Each value is dropped before its end is reported, so that a hook stopping the fling cannot
  // report the same end twice.
  if (decZoom_) {
    const bool more = decZoom_->tickWithDelta(delta);
    running |= more;
    didZoomRelative(decZoom_->value());
    if (!more && decZoom_) {
      decZoom_.reset();
      didEndZoomDeceleration();
    }
  }
  if (decRotate_) {
    const bool more = decRotate_->tickWithDelta(delta);
    running |= more;
    didRotateRelative(decRotate_->value());
    if (!more && decRotate_) {
      decRotate_.reset();
      didEndRotationDeceleration();
    }
  }
  if (decPan_) {
    const bool more = decPan_->tickWithDelta(delta);
    running |= more;
    const float d = decPan_->value();
    didPanTo({decPanBase_.x + std::cos(decPanAngle_) * d, decPanBase_.y + std::sin(decPanAngle_) * d});
    if (!more && decPan_) {
      decPan_.reset();
      didEndPanDeceleration();
    }
  }
  // The anchor stays under the centroid while the zoom or rotation turns about it.
  if (panAllowedDuringRotateOrZoom() && !decPan_ && (decRotate_ || decZoom_)) {
    didPanTo(decZoomRotAnchor_);
  }
  decLastTime_ = now();
  if (!running) stopDeceleration();
}

void KRVGestureHandlerView::stopDeceleration() {
  if (decelerationTimer_) decelerationTimer_->invalidate();
  decelerationTimer_.reset();
  // No new fling until the next finger event.
  shouldBlockDeceleration_ = true;
  if (decPan_) {
    decPan_.reset();
    didEndPanDeceleration();
  }
  if (decZoom_) {
    decZoom_.reset();
    didEndZoomDeceleration();
  }
  if (decRotate_) {
    decRotate_.reset();
    didEndRotationDeceleration();
  }
}
