/*
 * Builds the view's gesture recognizers and wires them together. Each recognizer is attached with
 * this view as its weak action target and weak delegate. A gesture bitmask enables them unless
 * gestures are switched off as a whole, and a set of exclusion pairs answers
 * simultaneous-recognition queries. Touch-monitor events track one- and two-finger state and
 * decide whether a touch that stops a fling may become a long press or a firm press.
 */
#include "mapview/gesture_handler_view.h"

#include <algorithm>

#include "platform/ui/window.h"

using platform::GestureRecognizer;

namespace {

// Seconds the finger must rest after the tap before a tap-drag starts.
constexpr double kTapDragMinimumPressDuration = 0.1;

}  // namespace

KRVGestureHandlerView::~KRVGestureHandlerView() {
  if (decelerationTimer_) decelerationTimer_->invalidate();
}

template <typename T>
std::shared_ptr<T> KRVGestureHandlerView::attach(
    KRVGestureRecognizerSource& source, const char* name,
    void (KRVGestureHandlerView::*handler)(GestureRecognizer&)) {
  // shared_from_this needs the view to be owned by a shared_ptr already, so initWithGestures must
  // not run from a constructor. The target is weak, so the recognizer never keeps the view alive.
  std::weak_ptr<void> target = shared_from_this();
  // The action runs only while the target (this view) is alive.
  auto recognizer = KRVCreateGestureRecognizer<T>(
      source, name, target, [this, handler](GestureRecognizer& r) { (this->*handler)(r); });
  auto self = std::static_pointer_cast<KRVGestureHandlerView>(shared_from_this());
  recognizer->setDelegate(std::weak_ptr<platform::GestureRecognizerDelegate>(self));
  platform::AddGestureRecognizer(self, recognizer);
  return recognizer;
}

void KRVGestureHandlerView::initWithGestures(uint32_t gestures,
                                             std::shared_ptr<KRVGestureRecognizerSource> source) {
  // A null source falls back to the default one.
  if (!source) source = KRVDefaultGestureRecognizerSource::defaultSource();
  allowPanDuringRotateOrZoom_ = true;
  gesturesEnabled_ = true;
  shouldBlockDeceleration_ = false;

  auto self = std::static_pointer_cast<KRVGestureHandlerView>(shared_from_this());
  touchMonitor_ = attach<KRVTouchMonitor>(*source, "KRVTouchMonitor",
                                          &KRVGestureHandlerView::handleTouchMonitor);
  touchMonitor_->setTouchMonitorDelegate(std::weak_ptr<KRVTouchMonitorDelegate>(self));
  forceTouch_ = attach<KRVForceTouchGestureRecognizer>(
      *source, "KRVForceTouchGestureRecognizer", &KRVGestureHandlerView::handleForceTouchGesture);
  pan_ = attach<KRVPanGestureRecognizer>(*source, "KRVPanGestureRecognizer",
                                         &KRVGestureHandlerView::handlePanGesture);
  tilt_ = attach<KRVTiltGestureRecognizer>(*source, "KRVTiltGestureRecognizer",
                                           &KRVGestureHandlerView::handleTiltGesture);
  startingTiltAmount_ = 0;
  pinch_ = attach<platform::PinchGestureRecognizer>(*source, "PinchGestureRecognizer",
                                                    &KRVGestureHandlerView::handlePinchGesture);
  rotate_ = attach<platform::RotationGestureRecognizer>(
      *source, "RotationGestureRecognizer", &KRVGestureHandlerView::handleRotateGesture);

  zoomIn_ = attach<platform::TapGestureRecognizer>(*source, "TapGestureRecognizer",
                                                   &KRVGestureHandlerView::handleZoomTapGesture);
  // Double tap zooms in; a single two-finger tap zooms out. Both report to the same handler.
  zoomIn_->setNumberOfTapsRequired(2);
  zoomOut_ = attach<platform::TapGestureRecognizer>(*source, "TapGestureRecognizer",
                                                    &KRVGestureHandlerView::handleZoomTapGesture);
  zoomOut_->setNumberOfTapsRequired(1);
  zoomOut_->setNumberOfTouchesRequired(2);

  // No target or action: this one-finger pan exists only so that singleTap can require it to fail,
  // meaning a drag is never read as a tap. It is left out of enableRecognizersWithGestures, so the
  // gesture bitmask never switches it off.
  tapBlockingPan_ = KRVCreateGestureRecognizer<platform::PanGestureRecognizer>(
      *source, "PanGestureRecognizer", {}, nullptr);
  tapBlockingPan_->setMinimumNumberOfTouches(1);
  tapBlockingPan_->setMaximumNumberOfTouches(1);
  tapBlockingPan_->setDelegate(std::weak_ptr<platform::GestureRecognizerDelegate>(self));
  platform::AddGestureRecognizer(self, tapBlockingPan_);
  singleTap_ = attach<platform::TapGestureRecognizer>(
      *source, "TapGestureRecognizer", &KRVGestureHandlerView::handleSingleTapGesture);
  // A single tap waits for the double tap to fail, so it fires only once a second tap can no
  // longer come.
  singleTap_->requireGestureRecognizerToFail(zoomIn_);
  singleTap_->requireGestureRecognizerToFail(tapBlockingPan_);

  longPress_ = attach<platform::LongPressGestureRecognizer>(
      *source, "LongPressGestureRecognizer", &KRVGestureHandlerView::handleLongPressGesture);
  tapDrag_ = attach<platform::LongPressGestureRecognizer>(
      *source, "LongPressGestureRecognizer", &KRVGestureHandlerView::handleTapDragGesture);
  tapDrag_->setNumberOfTapsRequired(1);
  // The drag that follows the tap may go anywhere on the view.
  const platform::Rect initialFrame = frame();
  // Movement allowance is the longer side of the frame at this moment; later resizes do not change
  // it.
  tapDrag_->setAllowableMovement(std::max(initialFrame.size.width, initialFrame.size.height));
  tapDrag_->setMinimumPressDuration(kTapDragMinimumPressDuration);

  setGestures(gestures);
  time_.reset(krvcore::renderer::KRVx_Time::CreateTime());
  // Pairs are unordered sets of two recognizers, so the order of a query does not matter.
  gestureExclusionPairs_ = {
      {zoomOut_.get(), pinch_.get()},     {zoomOut_.get(), rotate_.get()},
      {zoomOut_.get(), tilt_.get()},      {longPress_.get(), singleTap_.get()},
      {forceTouch_.get(), singleTap_.get()},
  };
  // A scratch set that must be empty before each simultaneity query fills it.
  currentGesturePair_.clear();
}

void KRVGestureHandlerView::setGestures(uint32_t gestures) {
  gestures_ = gestures;
  // While gestures are disabled, the mask is only stored, and it is applied when they are
  // re-enabled.
  if (gesturesEnabled_) enableRecognizersWithGestures(gestures);
}

void KRVGestureHandlerView::setGesturesEnabled(bool enabled) {
  gesturesEnabled_ = enabled;
  if (enabled) {
    touchMonitor_->setEnabled(true);
    enableRecognizersWithGestures(gestures_);
    return;
  }
  // The reset runs while the pan is still enabled, so its off-and-on toggle can cancel a pan in
  // progress before everything is switched off.
  resetGestureState();
  touchMonitor_->setEnabled(false);
  enableRecognizersWithGestures(0);
}

void KRVGestureHandlerView::enableRecognizersWithGestures(uint32_t gestures) {
  const std::array<std::pair<GestureRecognizer*, uint32_t>, 10> recognizers = {{
      {pan_.get(), kKRVGesturePan},
      {tilt_.get(), kKRVGestureTilt},
      {pinch_.get(), kKRVGesturePinch},
      {rotate_.get(), kKRVGestureRotate},
      {zoomIn_.get(), kKRVGestureZoomIn},
      {zoomOut_.get(), kKRVGestureZoomOut},
      {singleTap_.get(), kKRVGestureSingleTap},
      {longPress_.get(), kKRVGestureLongPress},
      {tapDrag_.get(), kKRVGestureTapDrag},
      {forceTouch_.get(), kKRVGestureForceTouch},
  }};
  // Each of the ten recognizers is enabled exactly when its bit is set; a mask of 0 disables all
  // ten. The touch monitor and the tap-blocking pan are not in this list.
  for (const auto& [recognizer, bit] : recognizers) recognizer->setEnabled((gestures & bit) != 0);
}

void KRVGestureHandlerView::resetGestureState() {
  gestureState_ = kKRVGestureStateIdle;
  stopDeceleration();
  if ((gestures_ & kKRVGesturePan) != 0) {
    // Switching the pan off and on cancels a pan in progress.
    pan_->setEnabled(false);
    pan_->setEnabled(true);
  }
  touchMonitor_->reset();
}

void KRVGestureHandlerView::didMoveToWindow() {
  KRVEntityRendererView::didMoveToWindow();
  // Leaving the window stops any fling still running.
  if (!window()) stopDeceleration();
}

bool KRVGestureHandlerView::gestureRecognizerShouldRecognizeSimultaneously(
    GestureRecognizer& recognizer, GestureRecognizer& other) {
  // If both arguments are the same recognizer, the set holds one element, matches no pair, and the
  // answer is true.
  currentGesturePair_.insert(&recognizer);
  currentGesturePair_.insert(&other);
  // Example: zoomOut with pinch is a listed pair, so simultaneous recognition is refused; zoomIn
  // with pan is not, so it is allowed.
  const bool excluded = gestureExclusionPairs_.count(currentGesturePair_) != 0;
  currentGesturePair_.clear();
  return !excluded;
}

void KRVGestureHandlerView::touchMonitor(KRVTouchMonitor& monitor, int event) {
  // Every monitor event clears the deceleration block.
  shouldBlockDeceleration_ = false;
  switch (event) {
    case kKRVTouchMonitorEventFirstDown:
      // A touch that stops a fling is not a long press or a firm press.
      shouldBlockLongPress_ = shouldBlockForceTouch_ = isDecelerating();
      didActOnForceTouch_ = false;
      shouldBlockDoubleTap_ = false;
      stopDeceleration();
      allowInertiaFor_ = kKRVGestureStateIdle;
      willStartGestures();
      break;
    case kKRVTouchMonitorEventSecondDown:
      // A second finger is ignored unless the view is idle.
      if (gestureState_ != kKRVGestureStateIdle) break;
      gestureState_ = kKRVGestureStateTwoFingers;
      willStartPanFrom(monitor.locationInView(this));
      blockPanTimestamp_ = now();
      break;
    case kKRVTouchMonitorEventBackToOne:
      // The two-finger state is remembered for inertia, and panning restarts from the location the
      // monitor now reports.
      allowInertiaFor_ = gestureState_;
      allowInertiaTimestamp_ = blockPanTimestamp_ = now();
      gestureState_ = kKRVGestureStateIdle;
      willStartPanFrom(monitor.locationInView(this));
      break;
    case kKRVTouchMonitorEventLastUp:
      didEndGestures();
      break;
    default:
      break;
  }
}

// Left empty: the monitor reports through its touchMonitor delegate method, and this handler
// exists only because attach needs an action.
void KRVGestureHandlerView::handleTouchMonitor(GestureRecognizer& /*recognizer*/) {}
