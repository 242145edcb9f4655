/*
 * Keeps a touch's current and previous screen locations, its phase and its timestamp, and converts
 * locations into a view's coordinates on request. It also decides whether exclusive touch lets a
 * new touch go down while others are active.
 */
#include "platform/ui/touch.h"

#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace platform {

Touch::Touch(uint64_t identifier, std::shared_ptr<Window> window, const Point& screenLocation,
             double timestamp)
    : identifier_(identifier),
      window_(window),
      location_(screenLocation),
      previousLocation_(screenLocation),
      timestamp_(timestamp) {}

Point Touch::locationInView(const View* view) const {
  if (!view) return location_;
  return view->convertPointFromView(location_, nullptr);
}

Point Touch::previousLocationInView(const View* view) const {
  if (!view) return previousLocation_;
  return view->convertPointFromView(previousLocation_, nullptr);
}

void Touch::update(TouchPhase phase, const Point& screenLocation, double timestamp) {
  // The old location is saved before the update, so previousLocationInView gives the last step.
  previousLocation_ = location_;
  location_ = screenLocation;
  phase_ = phase;
  timestamp_ = timestamp;
}

void Touch::setForce(double force, double maximumPossibleForce) {
  force_ = force;
  maximumPossibleForce_ = maximumPossibleForce;
}

bool TouchAllowedByExclusiveTouch(const View& hit, const TouchList& activeTouches) {
  const std::shared_ptr<Window> window = hit.window();
  for (const auto& touch : activeTouches) {
    if (!touch) continue;
    const std::shared_ptr<View> other = touch->view();
    // Null touches, touches on the same view, touches with no view and touches in other windows
    // are skipped.
    if (!other || other.get() == &hit || other->window() != window) continue;
    if (hit.isExclusiveTouch() || other->isExclusiveTouch()) return false;
  }
  return true;
}

}  // namespace platform
