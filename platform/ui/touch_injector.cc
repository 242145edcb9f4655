/*
 * Plays finger steps into one window through the shared TouchDispatcher. Each step creates or
 * updates Touch objects at screen points converted from window points, sends them, then runs the
 * main run loop until idle, while wait moves manual time forward. fingers_ maps finger numbers to
 * touches from down until up or cancel. The last single-finger up is remembered so that a down
 * close to it in time and place continues its tap count. Composite gestures are sequences of these
 * steps with waits between them.
 */
#include "platform/ui/touch_injector.h"

#include <cmath>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/ui/touch_dispatcher.h"
#include "platform/ui/window.h"

namespace platform {
namespace {

// A down continues the tap count when it comes at most this many seconds after the last up and at
// most kTapCountDistance points from it.
constexpr double kTapCountInterval = 0.35;
constexpr double kTapCountDistance = 45;

}  // namespace

TouchInjector::TouchInjector(std::shared_ptr<Window> window) : window_(std::move(window)) {}

Point TouchInjector::toScreen(const Point& point) const {
  return window_->convertPointToView(point, nullptr);
}

std::shared_ptr<Touch> TouchInjector::touchFor(int finger) const {
  auto it = fingers_.find(finger);
  return it == fingers_.end() ? nullptr : it->second;
}

void TouchInjector::send(TouchPhase phase, const TouchList& touches) {
  TouchDispatcher::shared().sendTouches(window_, phase, touches);
  // Pumping after each delivery lets work the touch scheduled on the main run loop finish before
  // the next step.
  RunLoop::main()->runUntilIdle();
}

void TouchInjector::down(int finger, const Point& point, double force, double maximumForce) {
  const double now = TimeSource::mediaTimeSeconds();
  auto touch = std::make_shared<Touch>(nextIdentifier_++, window_, toScreen(point), now);
  touch->setForce(force, maximumForce);
  // lastTapTime_ starts at -1, so the first down always counts 1. In tap(p, 2) the second down
  // comes 0.15 s after the first up at the same point, within 0.35 s and 45 points, so its tap
  // count is 2.
  const bool continues =
      lastTapTime_ >= 0 && now - lastTapTime_ <= kTapCountInterval &&
      std::hypot(point.x - lastTapPoint_.x, point.y - lastTapPoint_.y) <= kTapCountDistance;
  touch->setTapCount(continues ? lastTapCount_ + 1 : 1);
  fingers_[finger] = touch;
  send(TouchPhase::kBegan, {touch});
}

void TouchInjector::move(int finger, const Point& point) {
  auto touch = touchFor(finger);
  if (!touch) return;
  touch->update(TouchPhase::kMoved, toScreen(point), TimeSource::mediaTimeSeconds());
  send(TouchPhase::kMoved, {touch});
}

void TouchInjector::up(int finger) {
  auto touch = touchFor(finger);
  if (!touch) return;
  const double now = TimeSource::mediaTimeSeconds();
  // An up keeps the touch's last location. The tap point is stored back in window coordinates to
  // match the points down receives.
  touch->update(TouchPhase::kEnded, touch->screenLocation(), now);
  fingers_.erase(finger);
  lastTapPoint_ = window_->convertPointFromView(touch->screenLocation(), nullptr);
  lastTapTime_ = now;
  lastTapCount_ = touch->tapCount();
  send(TouchPhase::kEnded, {touch});
}

void TouchInjector::cancel(int finger) {
  auto touch = touchFor(finger);
  if (!touch) return;
  touch->update(TouchPhase::kCancelled, touch->screenLocation(), TimeSource::mediaTimeSeconds());
  fingers_.erase(finger);
  send(TouchPhase::kCancelled, {touch});
}

// Two-finger steps use fingers 0 and 1, replacing any single-finger touches held there. They set
// no tap count and record no tap for counting.
void TouchInjector::down2(const Point& a, const Point& b) {
  const double now = TimeSource::mediaTimeSeconds();
  auto ta = std::make_shared<Touch>(nextIdentifier_++, window_, toScreen(a), now);
  auto tb = std::make_shared<Touch>(nextIdentifier_++, window_, toScreen(b), now);
  fingers_[0] = ta;
  fingers_[1] = tb;
  send(TouchPhase::kBegan, {ta, tb});
}

void TouchInjector::move2(const Point& a, const Point& b) {
  auto ta = touchFor(0);
  auto tb = touchFor(1);
  if (!ta || !tb) return;
  const double now = TimeSource::mediaTimeSeconds();
  ta->update(TouchPhase::kMoved, toScreen(a), now);
  tb->update(TouchPhase::kMoved, toScreen(b), now);
  send(TouchPhase::kMoved, {ta, tb});
}

void TouchInjector::up2() {
  auto ta = touchFor(0);
  auto tb = touchFor(1);
  if (!ta || !tb) return;
  const double now = TimeSource::mediaTimeSeconds();
  ta->update(TouchPhase::kEnded, ta->screenLocation(), now);
  tb->update(TouchPhase::kEnded, tb->screenLocation(), now);
  fingers_.erase(0);
  fingers_.erase(1);
  send(TouchPhase::kEnded, {ta, tb});
}

void TouchInjector::wait(double seconds) {
  // Time moves only for a positive interval, but the run loop is pumped in every case.
  if (seconds > 0) TimeSource::advanceSeconds(seconds);
  RunLoop::main()->runUntilIdle();
}

void TouchInjector::tap(const Point& point, int taps) {
  for (int i = 0; i < taps; ++i) {
    if (i > 0) wait(0.15);
    down(0, point);
    wait(0.05);
    up(0);
  }
}

void TouchInjector::twoFingerTap(const Point& a, const Point& b) {
  down2(a, b);
  wait(0.05);
  up2();
}

void TouchInjector::drag(const Point& from, const Point& to, double duration, int steps,
                         bool lift) {
  down(0, from);
  // f = i/steps spaces the moves evenly: from 0,0 to 100,0 in 4 steps gives x = 25, 50, 75 and
  // 100. With no steps the finger goes down and, when lifting, up at the start point.
  for (int i = 1; i <= steps; ++i) {
    wait(duration / steps);
    const double f = static_cast<double>(i) / steps;
    move(0, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
  }
  if (lift) up(0);
}

void TouchInjector::pinch(const Point& center, double fromDistance, double toDistance,
                          double radians, double duration, int steps, bool lift) {
  // Places the fingers distance apart, symmetric about the centre along the angle. Distance 40 at
  // angle 0 around 100,100 gives 80,100 and 120,100.
  auto fingersAt = [&](double distance, double angle) {
    const double dx = std::cos(angle) * distance / 2;
    const double dy = std::sin(angle) * distance / 2;
    return std::pair<Point, Point>{{center.x - dx, center.y - dy}, {center.x + dx, center.y + dy}};
  };
  auto [a0, b0] = fingersAt(fromDistance, 0);
  down2(a0, b0);
  for (int i = 1; i <= steps; ++i) {
    wait(duration / steps);
    const double f = static_cast<double>(i) / steps;
    // Distance and angle move linearly together, so the last step reaches toDistance turned by the
    // full radians.
    auto [a, b] = fingersAt(fromDistance + (toDistance - fromDistance) * f, radians * f);
    move2(a, b);
  }
  if (lift) up2();
}

}  // namespace platform
