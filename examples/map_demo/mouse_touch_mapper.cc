#include "examples/map_demo/mouse_touch_mapper.h"

#include <algorithm>
#include <cmath>

namespace map_demo {

void MouseTouchMapper::buttonDown(const platform::Point& point) {
  if (dragging_) return;
  dragging_ = true;
  sink_.down(point);
}

void MouseTouchMapper::pointerMoved(const platform::Point& point) {
  if (dragging_) sink_.move(point);
}

void MouseTouchMapper::buttonUp(const platform::Point& point) {
  if (!dragging_) return;
  sink_.move(point);
  sink_.up();
  dragging_ = false;
}

void MouseTouchMapper::wheel(const platform::Point& pointer, double steps) {
  // A pinch while a finger is down would be a third finger: the drag ends first.
  if (dragging_ || !std::isfinite(steps) || steps == 0) return;
  steps = std::clamp(steps, -kMaxStepsPerEvent, kMaxStepsPerEvent);
  const double to = kPinchHalfSpan * std::pow(kPinchFactorPerStep, steps);
  auto fingers = [&](double half, platform::Point* a, platform::Point* b) {
    *a = {pointer.x - half, pointer.y};
    *b = {pointer.x + half, pointer.y};
  };
  platform::Point a, b;
  fingers(kPinchHalfSpan, &a, &b);
  sink_.down2(a, b);
  // Two moves, so that the recognisers see a pinch in progress before it ends.
  fingers((kPinchHalfSpan + to) / 2, &a, &b);
  sink_.move2(a, b);
  fingers(to, &a, &b);
  sink_.move2(a, b);
  sink_.up2();
}

}  // namespace map_demo
