// Layout of views: the deferred layout pass, autoresizing and size fitting.
#include <algorithm>
#include <array>

#include "platform/animation/layer_animator.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace platform {

namespace {

// Views marked for layout, laid out together on the next pass of the main run loop.
struct LayoutQueue {
  std::vector<std::weak_ptr<View>> views;
  bool scheduled = false;
};

LayoutQueue& Queue() {
  static LayoutQueue* queue = new LayoutQueue();
  return *queue;
}

void RunLayoutPass() {
  auto& queue = Queue();
  queue.scheduled = false;
  auto views = std::move(queue.views);
  queue.views.clear();
  for (auto& weak : views) {
    if (auto view = weak.lock()) view->layoutIfNeeded();
  }
}

// Shares `delta` among the flexible parts of one axis (leading margin, size, trailing margin)
// in proportion to their current lengths, or evenly when they are all empty.
std::array<double, 3> Distribute(std::array<double, 3> parts, std::array<bool, 3> flexible,
                                 double delta) {
  double total = 0;
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    if (flexible[i]) {
      total += std::max(parts[i], 0.0);
      ++count;
    }
  }
  if (count == 0) {
    // Nothing flexible: the view keeps its leading margin and size; the trailing margin moves.
    parts[2] += delta;
    return parts;
  }
  for (int i = 0; i < 3; ++i) {
    if (!flexible[i]) continue;
    parts[i] += total > 0 ? delta * std::max(parts[i], 0.0) / total : delta / count;
  }
  return parts;
}

}  // namespace

void View::setNeedsLayout() {
  needsLayout_ = true;
  auto& queue = Queue();
  queue.views.push_back(weak_from_this());
  if (!queue.scheduled) {
    queue.scheduled = true;
    RunLoop::main()->performWaitingUntilDone(false, RunLayoutPass);
  }
}

void View::layoutIfNeeded() {
  auto keep = shared_from_this();
  if (needsLayout_) {
    needsLayout_ = false;
    layoutSubviews();
    if (viewController_) viewController_->viewDidLayoutSubviews();
  }
  auto subviews = subviews_;
  for (auto& subview : subviews) subview->layoutIfNeeded();
  // Then the layers the views' layout marked (a resized layer with sublayers of its own), as
  // the commit would, so that what is drawn next is laid out.
  LayerAnimator::shared().layOutLayersNeedingLayout();
}

void View::sizeToFit() {
  Rect frame = this->frame();
  frame.size = sizeThatFits(bounds().size);
  setFrame(frame);
}

void View::resizeSubviews(const Size& oldSize) {
  const Size newSize = bounds().size;
  auto subviews = subviews_;
  for (auto& subview : subviews) {
    const uint32_t mask = subview->autoresizingMask_;
    if (mask == kViewAutoresizingNone) continue;
    const Rect f = subview->frame();
    const auto x = Distribute({f.minX(), f.size.width, oldSize.width - f.maxX()},
                              {(mask & kViewAutoresizingFlexibleLeftMargin) != 0,
                               (mask & kViewAutoresizingFlexibleWidth) != 0,
                               (mask & kViewAutoresizingFlexibleRightMargin) != 0},
                              newSize.width - oldSize.width);
    const auto y = Distribute({f.minY(), f.size.height, oldSize.height - f.maxY()},
                              {(mask & kViewAutoresizingFlexibleTopMargin) != 0,
                               (mask & kViewAutoresizingFlexibleHeight) != 0,
                               (mask & kViewAutoresizingFlexibleBottomMargin) != 0},
                              newSize.height - oldSize.height);
    subview->setFrame({x[0], y[0], x[1], y[1]});
  }
}

}  // namespace platform
