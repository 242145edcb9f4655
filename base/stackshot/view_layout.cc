/*
 * Places views along one axis by computing a new origin and writing it through setOriginValue, the
 * single place that changes frames. The helpers pick the x origin and width for orientation 0 and
 * y and height otherwise, so an unknown orientation is only refused when the frame is written.
 * Centring uses container-local numbers when the container is the view's superview and adds the
 * container's origin when it is not. centerAlignViews first settles a separation, either the given
 * one or one spread from the free space, then walks the views in order, placing each after the far
 * edge of the one before.
 */
#include "base/stackshot/view_layout.h"

#include <algorithm>
#include <cmath>

namespace {

// The extent and origin of a rectangle along the axis; other orientations read as vertical,
// and setting them is refused where frames change.
double Extent(const platform::Rect& rect, int32_t orientation) {
  return orientation == 0 ? rect.size.width : rect.size.height;
}
double Origin(const platform::Rect& rect, int32_t orientation) {
  return orientation == 0 ? rect.origin.x : rect.origin.y;
}
double MaxEdge(const platform::Rect& rect, int32_t orientation) {
  return orientation == 0 ? rect.maxX() : rect.maxY();
}

}  // namespace

void KRVx_TVCSViewLayout::setOriginValue(double value, platform::View* forView,
                                         int32_t orientation) {
  // A null view changes nothing; the frame is read only after this check.
  if (forView == nullptr) return;
  platform::Rect frame = forView->frame();
  if (orientation == 0) {
    frame.origin.x = value;
  } else if (orientation == 1) {
    frame.origin.y = value;
  } else {
    // Orientations other than 0 and 1 return before setFrame, so frames stay as they were.
    return;
  }
  forView->setFrame(frame);
}

void KRVx_TVCSViewLayout::centerView(platform::View* view, const platform::View* withinView,
                                     int32_t orientation) {
  if (view == nullptr || withinView == nullptr) return;
  const platform::Rect frame = view->frame();
  const platform::Rect container = withinView->frame();
  double value = 0;
  // For a superview, the result is in its own coordinates and starts at 0: width 101 and view 50
  // give floor(51 * 0.5) = 25.
  if (view->superview().get() == withinView) {
    value = std::floor((Extent(container, orientation) - Extent(frame, orientation)) * 0.5);
  } else {
    // For a sibling, the container's origin is added: origin 20, width 101, view 50 give 20 +
    // floor(50.5 - 25) = 45.
    value = Origin(container, orientation) +
            std::floor(Extent(container, orientation) * 0.5 - Extent(frame, orientation) * 0.5);
  }
  setOriginValue(value, view, orientation);
}

void KRVx_TVCSViewLayout::centerViewHorizontallyWithinView(
    platform::View* view, const platform::View* horizontallyWithinView) {
  centerView(view, horizontallyWithinView, 0);
}

void KRVx_TVCSViewLayout::centerViewVerticallyWithinView(
    platform::View* view, const platform::View* verticallyWithinView) {
  centerView(view, verticallyWithinView, 1);
}

// The vertical pass reads the frame again, so it keeps the x set by the horizontal pass.
void KRVx_TVCSViewLayout::centerView(platform::View* view, const platform::View* withinView) {
  centerView(view, withinView, 0);
  centerView(view, withinView, 1);
}

void KRVx_TVCSViewLayout::centerAlignViews(
    const std::vector<std::shared_ptr<platform::View>>& views, const platform::View* withinView,
    double separated, double offset, int32_t orientation) {
  if (views.empty() || withinView == nullptr) return;
  // A negative separation is clamped to 0, which then asks for automatic spreading below.
  double separation = std::max(0.0, separated);
  double total = 0;
  for (const auto& view : views) {
    // Null entries add nothing to the total, but the count below still includes them.
    if (view) total += Extent(view->frame(), orientation);
  }
  offset = std::max(0.0, offset);
  const double containerSize = Extent(withinView->frame(), orientation);
  const double count = static_cast<double>(views.size());
  if (separation == 0) {
    // With no offset, three 50-wide views in 300 leave 150, spread over 4 gaps: floor(37.5) = 37,
    // giving origins 37, 124 and 211.
    const double space = std::floor(containerSize - total - 2 * offset);
    // With an offset the gaps are only between the views; a single view has none to spread.
    if (offset > 0) {
      // With offset 10, the space is floor(300 - 150 - 20) = 130, split over 2 gaps: 65. A single
      // view gets 0 and is placed by the offset branch instead.
      separation = views.size() > 1 ? std::floor(space / (count - 1)) : 0;
    } else {
      separation = std::floor(space / (count + 1));
    }
  }
  double position = 0;
  // The first view decides for all of them: when it is null or not a child of the container,
  // placement starts from the container's origin.
  if (!views.front() || views.front()->superview().get() != withinView) {
    position = Origin(withinView->frame(), orientation);
  }
  for (size_t i = 0; i < views.size(); ++i) {
    platform::View* view = views[i].get();
    if (view == nullptr) continue;
    // With an offset, the first and last views are placed from the container's start and end by
    // the offset alone, without adding position.
    if (offset > 0 && i == 0) {
      setOriginValue(offset, view, orientation);
    } else if (offset > 0 && i == views.size() - 1) {
      setOriginValue(containerSize - offset - Extent(view->frame(), orientation), view,
                     orientation);
    } else {
      setOriginValue(position + separation, view, orientation);
    }
    // Every placed view, including the end views, moves position to its far edge, so the next view
    // starts after it: 10 + 50 = 60, then 60 + 65 = 125.
    position = MaxEdge(view->frame(), orientation);
  }
}

void KRVx_TVCSViewLayout::centerAlignViewsAlongView(
    const std::vector<std::shared_ptr<platform::View>>& views, const platform::View* alongView,
    double separated, double offset) {
  centerAlignViews(views, alongView, separated, offset, 0);
}

void KRVx_TVCSViewLayout::centerAlignViewsDownView(
    const std::vector<std::shared_ptr<platform::View>>& views, const platform::View* downView,
    double separated, double offset) {
  centerAlignViews(views, downView, separated, offset, 1);
}

void KRVx_TVCSViewLayout::centerAlignViewsAlongView(
    const std::vector<std::shared_ptr<platform::View>>& views, const platform::View* alongView,
    double offset) {
  // A separation of 0 asks for automatic spreading, with gaps only between the views when offset
  // is above 0.
  centerAlignViews(views, alongView, 0, offset, 0);
}

void KRVx_TVCSViewLayout::centerAlignViewsDownView(
    const std::vector<std::shared_ptr<platform::View>>& views, const platform::View* downView,
    double offset) {
  centerAlignViews(views, downView, 0, offset, 1);
}

void KRVx_TVCSViewLayout::centerAlignViewsAlongView(
    const std::vector<std::shared_ptr<platform::View>>& views, const platform::View* alongView) {
  // No separation and no offset: even gaps before, between and after the views.
  centerAlignViews(views, alongView, 0, 0, 0);
}

void KRVx_TVCSViewLayout::centerAlignViewsDownView(
    const std::vector<std::shared_ptr<platform::View>>& views, const platform::View* downView) {
  centerAlignViews(views, downView, 0, 0, 1);
}
