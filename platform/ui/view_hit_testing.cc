// Hit testing and coordinate conversion through the view tree.
#include <algorithm>

#include "platform/ui/view.h"

namespace platform {

std::shared_ptr<View> View::hitTest(const Point& point) {
  // A view squashed flat by its transform covers no area on screen.
  if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01 || !pointInside(point) ||
      !layer_->transform().inverted() || isAnimationBlockingTouches()) {
    return nullptr;
  }
  // Front-most first: later subviews are drawn above earlier ones.
  auto subviews = subviews_;
  for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
    const Point local = (*it)->convertPointFromView(point, this);
    if (auto hit = (*it)->hitTest(local)) return hit;
  }
  return shared_from_this();
}

bool View::pointInside(const Point& point) const {
  const Rect b = bounds();
  return point.x >= b.minX() && point.x < b.maxX() && point.y >= b.minY() && point.y < b.maxY();
}

Point View::pointToSuperspace(const Point& point) const {
  // Into the layer's own frame of reference about its anchor, through the transform, then out
  // to the position in the superview's bounds space.
  const Rect b = bounds();
  const Point anchor = layer_->anchorPoint();
  const Point position = layer_->position();
  const Point local{point.x - b.minX() - anchor.x * b.size.width,
                    point.y - b.minY() - anchor.y * b.size.height};
  const Point turned = layer_->transform().apply(local);
  return {turned.x + position.x, turned.y + position.y};
}

Point View::pointFromSuperspace(const Point& point) const {
  const Rect b = bounds();
  const Point anchor = layer_->anchorPoint();
  const Point position = layer_->position();
  Point local{point.x - position.x, point.y - position.y};
  // A view squashed flat has no inside: any point maps to where its anchor is.
  const auto inverse = layer_->transform().inverted();
  local = inverse ? inverse->apply(local) : Point{};
  return {local.x + b.minX() + anchor.x * b.size.width,
          local.y + b.minY() + anchor.y * b.size.height};
}

// The root's frame places it on the screen.
Point View::pointToScreen(const Point& point) const {
  Point p = point;
  for (const View* v = this; v; v = v->superview_.lock().get()) p = v->pointToSuperspace(p);
  return p;
}

Point View::pointFromScreen(const Point& point) const {
  if (auto parent = superview_.lock()) return pointFromSuperspace(parent->pointFromScreen(point));
  return pointFromSuperspace(point);
}

Point View::convertPointToView(const Point& point, const View* view) const {
  const Point screen = pointToScreen(point);
  return view ? view->pointFromScreen(screen) : screen;
}

Point View::convertPointFromView(const Point& point, const View* view) const {
  const Point screen = view ? view->pointToScreen(point) : point;
  return pointFromScreen(screen);
}

namespace {

// The smallest rectangle holding the four converted corners (the rectangle itself when no
// transform turns it).
template <typename Convert>
Rect ConvertCorners(const Rect& rect, Convert convert) {
  const Point corners[] = {convert(rect.origin), convert({rect.maxX(), rect.minY()}),
                           convert({rect.minX(), rect.maxY()}),
                           convert({rect.maxX(), rect.maxY()})};
  double minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
  for (const Point& p : corners) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  return {minX, minY, maxX - minX, maxY - minY};
}

}  // namespace

Rect View::convertRectToView(const Rect& rect, const View* view) const {
  return ConvertCorners(rect, [&](const Point& p) { return convertPointToView(p, view); });
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const {
  return ConvertCorners(rect, [&](const Point& p) { return convertPointFromView(p, view); });
}

}  // namespace platform
