/*
 * Turns the ink gesture recogniser's states into ink. A press picks the ink view (the delegate's
 * for that location, or the added default one) and queues a spread on the main queue, at once or
 * after kInkSpreadDelay. A move before the queued spread runs cancels it, a lift starts the
 * touch-ended animation, and a cancel or failure resets the ink view with animation.
 * shouldRespondToTouch_ is the pending-spread flag shared by the handler, the queued block and
 * touchBeganAtPoint, and previousLocation_ keeps the last location only while that flag is set.
 */
#include "uikit/ink_touch_controller.h"

#include <utility>

#include "platform/foundation/dispatch_queue.h"

using platform::GestureRecognizerState;

std::shared_ptr<KRVx_WKCInkTouchController> KRVx_WKCInkTouchController::initWithView(
    const std::shared_ptr<platform::View>& view) {
  // The object must be owned by a shared_ptr before setup, because weak_from_this yields an empty
  // pointer until then and the recogniser's action would never reach the controller.
  auto controller = std::make_shared<KRVx_WKCInkTouchController>();
  controller->setUpWithView(view);
  return controller;
}

void KRVx_WKCInkTouchController::setUpWithView(const std::shared_ptr<platform::View>& view) {
  std::weak_ptr<KRVx_WKCInkTouchController> weak = weak_from_this();
  // The action holds the controller weakly, since the controller owns the recogniser. Once the
  // controller is gone, gestures do nothing.
  gestureRecognizer_ = KRVx_WKCInkGestureRecognizer::initWithTarget(
      weak, [weak](platform::GestureRecognizer& recognizer) {
        if (auto controller = weak.lock()) controller->handleInkGesture(recognizer);
      });
  gestureRecognizer_->setDelegate(weak);
  view_ = view;
  // Without a view the recogniser is made but not attached, and the default ink view gets an empty
  // frame.
  if (view) platform::AddGestureRecognizer(view, gestureRecognizer_);
  defaultInkView_ = KRVx_WKCInkView::initWithFrame(view ? view->bounds() : platform::Rect());
  defaultInkView_->setAutoresizingMask(platform::kViewAutoresizingFlexibleWidth |
                                       platform::kViewAutoresizingFlexibleHeight);
}

KRVx_WKCInkTouchController::~KRVx_WKCInkTouchController() {
  // A controller that never ran setUpWithView has nothing to detach. The recogniser is removed
  // only if the view still exists.
  if (!gestureRecognizer_) return;
  if (auto view = view_.lock()) platform::RemoveGestureRecognizer(view, gestureRecognizer_);
  gestureRecognizer_->setDelegate({});
}

double KRVx_WKCInkTouchController::dragCancelDistance() const {
  return gestureRecognizer_ ? gestureRecognizer_->dragCancelDistance() : 0;
}

void KRVx_WKCInkTouchController::setDragCancelDistance(double distance) {
  if (gestureRecognizer_) gestureRecognizer_->setDragCancelDistance(distance);
}

bool KRVx_WKCInkTouchController::cancelsOnDragOut() const {
  return gestureRecognizer_ && gestureRecognizer_->cancelOnDragOut();
}

void KRVx_WKCInkTouchController::setCancelsOnDragOut(bool cancels) {
  if (gestureRecognizer_) gestureRecognizer_->setCancelOnDragOut(cancels);
}

std::optional<platform::Rect> KRVx_WKCInkTouchController::targetBounds() const {
  // Without a recogniser this returns an empty rect, not an empty optional.
  return gestureRecognizer_ ? gestureRecognizer_->targetBounds() : platform::Rect();
}

void KRVx_WKCInkTouchController::setTargetBounds(std::optional<platform::Rect> bounds) {
  if (gestureRecognizer_) gestureRecognizer_->setTargetBounds(bounds);
}

void KRVx_WKCInkTouchController::addInkView() {
  auto hooks = delegate();
  // A delegate that supplies ink views per touch leaves nothing to add here; addedInkView_ is then
  // chosen at each press.
  if (hooks && hooks->respondsToInkViewAtTouchLocation()) return;
  addedInkView_ = defaultInkView_;
  auto touchable = view();
  if (!addedInkView_) return;
  if (hooks && hooks->respondsToInsertInkView()) {
    hooks->inkTouchControllerInsertInkView(*this, addedInkView_, touchable);
  } else if (touchable) {
    touchable->addSubview(addedInkView_);
  }
}

void KRVx_WKCInkTouchController::cancelInkTouchProcessing() {
  if (addedInkView_) addedInkView_->cancelAllAnimationsAnimated(true);
}

std::shared_ptr<KRVx_WKCInkView> KRVx_WKCInkTouchController::inkViewAtTouchLocation(
    const platform::Point& location) {
  auto hooks = delegate();
  if (hooks && hooks->respondsToInkViewAtTouchLocation()) {
    return hooks->inkTouchControllerInkViewAtTouchLocation(*this, location);
  }
  if (!addedInkView_) return nullptr;
  auto touchable = view();
  // The location is in the view's coordinates, so it is converted into the ink view's coordinates
  // before the inside test.
  const platform::Point inside = addedInkView_->convertPointFromView(location, touchable.get());
  return addedInkView_->pointInside(inside) ? addedInkView_ : nullptr;
}

void KRVx_WKCInkTouchController::cancelInkGestureWithRecognizer(
    platform::GestureRecognizer& recognizer) {
  recognizer.setEnabled(false);
  recognizer.setEnabled(true);
}

void KRVx_WKCInkTouchController::touchBeganAtPoint(const platform::Point& point,
                                                   const platform::Point& location) {
  // This runs once per press: the flag is cleared at the end, and a move or lift clears it earlier
  // and drops the spread. The delegate is told even when addedInkView_ is empty.
  if (!shouldRespondToTouch_) return;
  if (addedInkView_) addedInkView_->startTouchBeganAnimationAtPoint(point, nullptr);
  auto hooks = delegate();
  if (hooks && hooks->respondsToDidProcessInkView()) {
    hooks->inkTouchControllerDidProcessInkView(*this, addedInkView_, location);
  }
  shouldRespondToTouch_ = false;
}

void KRVx_WKCInkTouchController::handleInkGesture(platform::GestureRecognizer& recognizer) {
  auto touchable = view();
  const platform::Point location = recognizer.locationInView(touchable.get());
  switch (recognizer.state()) {
    case GestureRecognizerState::kBegan: {
      auto hooks = delegate();
      if (hooks && hooks->respondsToInkViewAtTouchLocation()) {
        addedInkView_ = hooks->inkTouchControllerInkViewAtTouchLocation(*this, location);
        // No ink view from the delegate cancels the gesture and returns before previousLocation_
        // is updated.
        if (!addedInkView_) {
          cancelInkGestureWithRecognizer(recognizer);
          return;
        }
        // Only touches inside that ink view, expressed in the view's coordinates, count for this
        // gesture.
        gestureRecognizer_->setTargetBounds(
            addedInkView_->convertRectToView(addedInkView_->bounds(), touchable.get()));
      }
      shouldRespondToTouch_ = true;
      // Even without the delay the spread runs after this handler returns, from the main queue.
      std::weak_ptr<KRVx_WKCInkTouchController> weak = weak_from_this();
      std::weak_ptr<platform::GestureRecognizer> weakRecognizer = recognizer.weak_from_this();
      // The point is recomputed when the block runs, so a delayed spread uses the touch's current
      // position in the ink view. The delegate still gets the location the press began at.
      auto spread = [weak, weakRecognizer, location] {
        auto controller = weak.lock();
        auto pressed = weakRecognizer.lock();
        if (!controller || !pressed) return;
        const auto& ink = controller->addedInkView_;
        controller->touchBeganAtPoint(pressed->locationInView(ink.get()), location);
      };
      if (delaysInkSpread_) {
        platform::DispatchQueue::main()->after(kInkSpreadDelay, std::move(spread));
      } else {
        platform::DispatchQueue::main()->async(std::move(spread));
      }
      break;
    }
    case GestureRecognizerState::kChanged:
      // A touch that moves before the pending spread ran cancels the spread.
      if (shouldRespondToTouch_ &&
          (location.x != previousLocation_.x || location.y != previousLocation_.y)) {
        shouldRespondToTouch_ = false;
      }
      break;
    case GestureRecognizerState::kEnded:
      if (addedInkView_) addedInkView_->startTouchEndedAnimationAtPoint(location, nullptr);
      shouldRespondToTouch_ = false;
      break;
    case GestureRecognizerState::kCancelled:
    case GestureRecognizerState::kFailed:
      if (addedInkView_) addedInkView_->cancelAllAnimationsAnimated(true);
      shouldRespondToTouch_ = false;
      break;
    case GestureRecognizerState::kPossible:
      break;
  }
  // A zero location once nothing is pending means a later comparison can't match by accident
  // against a stale press.
  previousLocation_ = shouldRespondToTouch_ ? location : platform::Point{};
}

bool KRVx_WKCInkTouchController::gestureRecognizerShouldBegin(
    platform::GestureRecognizer& recognizer) {
  auto hooks = delegate();
  // The location hook is asked first, then the kit hook, found through dynamic_cast. No delegate,
  // or no hook, lets the touch begin.
  if (!hooks) return true;
  if (hooks->respondsToShouldProcessInkTouchesAtTouchLocation()) {
    auto touchable = view();
    return hooks->inkTouchControllerShouldProcessInkTouchesAtTouchLocation(
        *this, recognizer.locationInView(touchable.get()));
  }
  auto* kit = dynamic_cast<VNTInkTouchControllerDelegate*>(hooks.get());
  if (kit && kit->respondsToShouldInkTouchControllerProcessInkTouches()) {
    return kit->shouldInkTouchControllerProcessInkTouches(*this);
  }
  return true;
}

bool KRVx_WKCInkTouchController::gestureRecognizerShouldRecognizeSimultaneously(
    platform::GestureRecognizer& /*recognizer*/, platform::GestureRecognizer& /*other*/) {
  // Always true, so ink tracking never blocks the view's other recognisers.
  return true;
}
