// Hit testing and coordinate conversion through the view tree.
#include "platform/ui/view.h"

namespace platform {

std::shared_ptr<View> View::hitTest(const Point& point) {
  if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01 || !pointInside(point)) {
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

// Views carry no transforms, so a step up the tree is a translation: the bounds origin out, the
// frame origin in. The root's frame places it on the screen.
Point View::pointToScreen(const Point& point) const {
  Point p = point;
  for (const View* v = this; v; v = v->superview_.lock().get()) {
    const Rect b = v->bounds();
    const Rect f = v->frame();
    p = {p.x - b.minX() + f.minX(), p.y - b.minY() + f.minY()};
  }
  return p;
}

Point View::pointFromScreen(const Point& point) const {
  const Point origin = pointToScreen({0, 0});
  return {point.x - origin.x, point.y - origin.y};
}

Point View::convertPointToView(const Point& point, const View* view) const {
  const Point screen = pointToScreen(point);
  return view ? view->pointFromScreen(screen) : screen;
}

Point View::convertPointFromView(const Point& point, const View* view) const {
  const Point screen = view ? view->pointToScreen(point) : point;
  return pointFromScreen(screen);
}

Rect View::convertRectToView(const Rect& rect, const View* view) const {
  const Point origin = convertPointToView(rect.origin, view);
  return {origin.x, origin.y, rect.size.width, rect.size.height};
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const {
  const Point origin = convertPointFromView(rect.origin, view);
  return {origin.x, origin.y, rect.size.width, rect.size.height};
}

}  // namespace platform
