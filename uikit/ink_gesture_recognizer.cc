/*
 * Drives the ink's touch recogniser from the platform's touch callbacks, following one finger.
 * Both factories share one helper that builds the recogniser and registers the target's action.
 * touchesBegan stores the finger's window location as both start and current location.
 * touchesMoved refreshes the current one and, when drag-out cancelling is on, tests it against the
 * target bounds converted into window coordinates, so both sides of the test share one space.
 */
#include "uikit/ink_gesture_recognizer.h"

#include <utility>

#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace {

using platform::GestureRecognizerState;

// A touch's location in the coordinates of the window it belongs to.
platform::Point WindowLocation(const platform::Touch& touch) {
  // Passing the touch's own window yields window coordinates, the one space both stored locations
  // use.
  return touch.locationInView(touch.window().get());
}

template <typename T>
std::shared_ptr<T> MakeInkRecognizer(std::weak_ptr<void> target,
                                     platform::GestureRecognizer::Action action) {
  auto recognizer = std::make_shared<T>();
  recognizer->addTarget(std::move(target), std::move(action));
  return recognizer;
}

}  // namespace

std::shared_ptr<KRVx_WKCInkGestureRecognizer> KRVx_WKCInkGestureRecognizer::initWithTarget(
    std::weak_ptr<void> target, Action action) {
  return MakeInkRecognizer<KRVx_WKCInkGestureRecognizer>(std::move(target), std::move(action));
}

std::shared_ptr<KRVx_VNTInkGestureRecognizer> KRVx_VNTInkGestureRecognizer::initWithTarget(
    std::weak_ptr<void> target, Action action) {
  return MakeInkRecognizer<KRVx_VNTInkGestureRecognizer>(std::move(target), std::move(action));
}

// Touches reach the view without delay or cancellation while the ink tracks them.
KRVx_WKCInkGestureRecognizer::KRVx_WKCInkGestureRecognizer() {
  setCancelsTouchesInView(false);
  setDelaysTouchesEnded(false);
}

platform::Point KRVx_WKCInkGestureRecognizer::touchStartLocationInView(
    const platform::View* view) const {
  if (!view) return touchStartLocation_;
  auto window = view->window();
  // Converts from the view's window into the view: for an untransformed view whose origin sits at
  // (80, 40) in the window, a start at (100, 60) gives (20, 20).
  return view->convertPointFromView(touchStartLocation_, window.get());
}

platform::Rect KRVx_WKCInkGestureRecognizer::effectiveTargetBounds() const {
  if (targetBounds_) return *targetBounds_;
  auto owner = view();
  return owner ? owner->bounds() : platform::Rect();
}

bool KRVx_WKCInkGestureRecognizer::isTouchWithinTargetBounds() const {
  // With no view the bounds stay a zero rectangle, so only touches within the drag distance of the
  // window origin count as inside.
  platform::Rect bounds;
  if (auto owner = view()) {
    auto window = owner->window();
    bounds = owner->convertRectToView(effectiveTargetBounds(), window.get());
  }
  const double d = dragCancelDistance_;
  const platform::Point& p = touchCurrentLocation_;
  // Minimum edges are inclusive and maximum edges exclusive: for bounds spanning x 0 to 100 and a
  // distance of 20, x = -20 is inside but x = 120 is not.
  return p.x >= bounds.minX() - d && p.x < bounds.maxX() + d && p.y >= bounds.minY() - d &&
         p.y < bounds.maxY() + d;
}

void KRVx_WKCInkGestureRecognizer::touchesBegan(const platform::TouchList& touches,
                                                const platform::TouchEvent& event) {
  GestureRecognizer::touchesBegan(touches, event);
  // This check runs before the state check, so an event bringing several touches cancels even a
  // gesture already under way.
  if (touches.size() != 1) {
    setState(GestureRecognizerState::kCancelled);
    return;
  }
  // A finger joining a gesture already under way leaves it alone: the ink follows the first.
  if (state() != GestureRecognizerState::kPossible) return;
  touchStartLocation_ = touchCurrentLocation_ = WindowLocation(*touches.front());
  setState(GestureRecognizerState::kBegan);
}

void KRVx_WKCInkGestureRecognizer::touchesMoved(const platform::TouchList& touches,
                                                const platform::TouchEvent& event) {
  GestureRecognizer::touchesMoved(touches, event);
  const GestureRecognizerState current = state();
  if (touches.empty() ||
      (current != GestureRecognizerState::kBegan && current != GestureRecognizerState::kChanged)) {
    return;
  }
  touchCurrentLocation_ = WindowLocation(*touches.front());
  // With drag-out cancelling off every move reports changed; with it on, leaving the grown bounds
  // cancels.
  setState(!cancelOnDragOut_ || isTouchWithinTargetBounds() ? GestureRecognizerState::kChanged
                                                            : GestureRecognizerState::kCancelled);
}

void KRVx_WKCInkGestureRecognizer::touchesEnded(const platform::TouchList& touches,
                                                const platform::TouchEvent& event) {
  GestureRecognizer::touchesEnded(touches, event);
  setState(GestureRecognizerState::kEnded);
}

void KRVx_WKCInkGestureRecognizer::touchesCancelled(const platform::TouchList& touches,
                                                    const platform::TouchEvent& event) {
  GestureRecognizer::touchesCancelled(touches, event);
  setState(GestureRecognizerState::kCancelled);
}
