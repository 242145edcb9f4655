#include "platform/ui/screen_edge_pan_gesture_recognizer.h"

#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace platform {

bool ScreenEdgePanGestureRecognizer::acceptsStart(const Touch& touch) const {
  // Touches are kept in screen coordinates, so the screen's own bounds decide; a touch whose
  // window has gone is measured against the main screen.
  std::shared_ptr<Screen> screen;
  if (auto window = touch.window()) screen = window->screen();
  if (!screen) screen = Screen::mainScreen();
  const Rect bounds = screen->bounds();
  const Point p = touch.screenLocation();
  return ((edges_ & kRectEdgeLeft) && p.x - bounds.minX() <= kEdgeMargin) ||
         ((edges_ & kRectEdgeRight) && bounds.maxX() - p.x <= kEdgeMargin) ||
         ((edges_ & kRectEdgeTop) && p.y - bounds.minY() <= kEdgeMargin) ||
         ((edges_ & kRectEdgeBottom) && bounds.maxY() - p.y <= kEdgeMargin);
}

}  // namespace platform
