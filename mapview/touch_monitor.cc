/*
 * Follows up to two fingers on a view and tells a weakly held delegate when a finger goes down or
 * lifts. The recognizer begins with the first finger and is cancelled when the last finger lifts.
 * Its location is the centroid of the followed touches.
 */
#include "mapview/touch_monitor.h"

void KRVTouchMonitor::report(int event) {
  lastEvent_ = event;
  // The event is stored as the last event even when it is None, but None is never sent to the
  // delegate.
  if (event == kKRVTouchMonitorEventNone) return;
  if (auto delegate = delegate_.lock()) delegate->touchMonitor(*this, event);
}

void KRVTouchMonitor::touchDown(const std::shared_ptr<platform::Touch>& /*touch*/) {
  switch (touches().size()) {
    case 2:
      report(kKRVTouchMonitorEventSecondDown);
      break;
    case 1:
      report(kKRVTouchMonitorEventFirstDown);
      // Beginning here is what keeps the monitor receiving the rest of the touches.
      setState(platform::GestureRecognizerState::kBegan);
      break;
    default:
      report(kKRVTouchMonitorEventNone);
  }
}

void KRVTouchMonitor::touchUp(const std::shared_ptr<platform::Touch>& /*touch*/) {
  switch (touches().size()) {
    case 0:
      setState(platform::GestureRecognizerState::kCancelled);
      report(kKRVTouchMonitorEventLastUp);
      break;
    case 1:
      report(kKRVTouchMonitorEventBackToOne);
      break;
    default:
      report(kKRVTouchMonitorEventNone);
  }
}

platform::Point KRVTouchMonitor::locationInView(const platform::View* view) const {
  const auto& tracked = touches();
  // With no touches there is no centroid, so this falls back to the base recognizer's location.
  if (tracked.empty()) return GestureRecognizer::locationInView(view);
  float x = 0;
  float y = 0;
  for (const auto& touch : tracked) {
    const platform::Point p = touch->locationInView(view);
    x += static_cast<float>(p.x);
    y += static_cast<float>(p.y);
  }
  const auto n = static_cast<float>(tracked.size());
  // Example: touches at (100, 200) and (200, 300) give (150, 250).
  return {x / n, y / n};
}
