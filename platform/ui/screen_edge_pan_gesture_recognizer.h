#pragma once

#include <cstdint>

#include "platform/ui/pan_gesture_recognizer.h"

namespace platform {

// The edges of a rectangle, as a bit set.
enum RectEdge : uint32_t {
  kRectEdgeNone = 0,
  kRectEdgeTop = 1 << 0,
  kRectEdgeLeft = 1 << 1,
  kRectEdgeBottom = 1 << 2,
  kRectEdgeRight = 1 << 3,
  kRectEdgeAll = kRectEdgeTop | kRectEdgeLeft | kRectEdgeBottom | kRectEdgeRight,
};

// A pan that only starts from the border of the screen: every finger that begins the gesture
// must go down within kEdgeMargin points of one of the chosen screen edges. Past the start it
// behaves as a pan (hysteresis, translation, velocity). With no edges chosen it never
// recognises.
class ScreenEdgePanGestureRecognizer : public PanGestureRecognizer {
 public:
  static constexpr double kEdgeMargin = 20;

  uint32_t edges() const { return edges_; }
  void setEdges(uint32_t edges) { edges_ = edges & kRectEdgeAll; }

 protected:
  bool acceptsStart(const Touch& touch) const override;

 private:
  uint32_t edges_ = kRectEdgeNone;
};

}  // namespace platform
