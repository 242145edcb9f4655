/*
 * Scrolls by moving the bounds origin: applyOffset sets it, asks for layout and tells the
 * delegate. Offsets are clamped between the minimum (minus the leading insets) and the maximum
 * (content plus trailing inset minus the bounds size). The pan recogniser, made when the view
 * enters a window, drives dragging: Began records the start offset, Changed follows the
 * translation and Ended may start a glide. Animated scrolls and glides are both a Motion stepped
 * by a display link on the main run loop, paused when idle and invalidated on destruction;
 * stopMotion cancels either.
 */
#include "platform/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/animation/display_link.h"
#include "platform/animation/drag_coefficient.h"
#include "platform/animation/media_timing_function.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/ui/pan_gesture_recognizer.h"

namespace platform {

namespace {

// A decelerating axis stops once less than this much of its glide is left.
constexpr double kDecelerationStopDistance = 0.5;

EdgeInsets AddInsets(const EdgeInsets& a, const EdgeInsets& b) {
  return {a.top + b.top, a.left + b.left, a.bottom + b.bottom, a.right + b.right};
}

// Where a glide that starts at `velocity` (points per second) has taken an axis after `t`
// seconds, slowing by `rate` per millisecond, and how far it goes in all.
struct Glide {
  double decay;  // per second: speed(t) = v · e^(−decay · t)
  // Integral of the decaying speed from 0 to t; it tends to total as t grows.
  double distanceAt(double velocity, double t) const {
    return velocity / decay * (1 - std::exp(-decay * t));
  }
  double total(double velocity) const { return velocity / decay; }
  double remaining(double velocity, double t) const {
    // The part of the glide still ahead at t, always positive whichever way the axis moves.
    return std::fabs(velocity / decay * std::exp(-decay * t));
  }
};

Glide GlideFor(double rate) {
  // A rate outside (0, 1) would not slow down; the normal rate stands in.
  double r = rate > 0 && rate < 1 ? rate : ScrollView::kDecelerationRateNormal;
  // E.g. a rate of 0.998 gives a decay of about 2.002 per second, so a flick at 1000 points per
  // second glides about 500 points in all.
  return {-1000 * std::log(r)};
}

}  // namespace

ScrollView::~ScrollView() {
  // Stops the link from firing for a view that is going away.
  if (link_) link_->invalidate();
}

void ScrollView::setContentOffset(const Point& offset, bool animated) {
  // Any animation or glide in progress stops, even for an unanimated set.
  stopMotion();
  // An animated move to the current offset would have nothing to animate, so it applies directly.
  if (!animated || offset == contentOffset()) {
    applyOffset(offset);
    return;
  }
  Motion motion;
  motion.kind = Motion::Kind::kAnimation;
  motion.from = contentOffset();
  motion.to = offset;
  beginMotion(motion);
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
  // E.g. visible 0 to 100 and a rectangle at 150 with length 20: the far edge gives a shift of 70.
  // With length 200 the far edge gives 250, but the near edge then pulls it back to 150, aligning
  // the rectangle's start.
  Rect visible = InsetRect(bounds(), adjustedContentInset());
  Point offset = contentOffset();
  // Per axis: bring the far edge in, then the near edge (which wins for a large rectangle).
  auto axis = [](double offset, double visibleMin, double visibleLength, double min,
                 double length) {
    double shift = 0;
    if (min + length > visibleMin + visibleLength) shift = min + length - (visibleMin + visibleLength);
    if (min < visibleMin + shift) shift = min - visibleMin;
    return offset + shift;
  };
  Point target{axis(offset.x, visible.minX(), visible.size.width, rect.minX(), rect.size.width),
               axis(offset.y, visible.minY(), visible.size.height, rect.minY(), rect.size.height)};
  // Clamped so the target is a reachable offset; an unchanged result leaves any motion running.
  target = clampedContentOffset(target);
  if (target == offset) return;
  setContentOffset(target, animated);
}

void ScrollView::setContentInset(const EdgeInsets& inset) {
  // An equal inset skips the change notification.
  if (inset == contentInset_) return;
  contentInset_ = inset;
  adjustedContentInsetDidChange();
}

EdgeInsets ScrollView::adjustedContentInset() const {
  // The effective inset is the sum of the caller's and the system's insets.
  return AddInsets(contentInset_, systemContentInset_);
}

void ScrollView::setSystemContentInset(const EdgeInsets& inset) {
  if (inset == systemContentInset_) return;
  systemContentInset_ = inset;
  adjustedContentInsetDidChange();
}

Point ScrollView::minimumContentOffset() const {
  EdgeInsets insets = adjustedContentInset();
  return {-insets.left, -insets.top};
}

Point ScrollView::maximumContentOffset() const {
  EdgeInsets insets = adjustedContentInset();
  Point min = minimumContentOffset();
  Size size = bounds().size;
  // The max with the minimum keeps content smaller than the view from scrolling: 300 points of
  // content in a 500-point view give a maximum y of 0 with no insets.
  return {std::max(min.x, contentSize_.width + insets.right - size.width),
          std::max(min.y, contentSize_.height + insets.bottom - size.height)};
}

Point ScrollView::clampedContentOffset(const Point& offset) const {
  Point min = minimumContentOffset();
  Point max = maximumContentOffset();
  // std::clamp needs min ≤ max, which maximumContentOffset guarantees.
  return {std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y)};
}

void ScrollView::setScrollEnabled(bool enabled) {
  scrollEnabled_ = enabled;
  // Kept in scrollEnabled_ so a pan made later starts with the same setting.
  if (pan_) pan_->setEnabled(enabled);
}

const std::shared_ptr<PanGestureRecognizer>& ScrollView::panGestureRecognizer() {
  if (!pan_) {
    pan_ = std::make_shared<PanGestureRecognizer>();
    pan_->setEnabled(scrollEnabled_);
    // shared_from_this needs the scroll view to be owned by a shared_ptr already.
    std::weak_ptr<View> weak = shared_from_this();
    pan_->addTarget(weak, [this](GestureRecognizer& recognizer) { handlePan(recognizer); });
    AddGestureRecognizer(shared_from_this(), pan_);
  }
  return pan_;
}

// Leaving the window stops any animation or glide.
void ScrollView::didMoveToWindow() {
  // Touches arrive only through a window, so the pan is in place by the time one can.
  if (window()) panGestureRecognizer();
  else stopMotion();
}

void ScrollView::applyOffset(const Point& offset) {
  // An unchanged offset sends no layout or delegate calls.
  if (offset == contentOffset()) return;
  Rect b = bounds();
  // The offset is the bounds origin; the size stays as it is.
  setBounds(Rect(offset.x, offset.y, b.size.width, b.size.height));
  setNeedsLayout();
  contentOffsetDidChange();
  if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::handlePan(GestureRecognizer& recognizer) {
  auto& pan = static_cast<PanGestureRecognizer&>(recognizer);
  switch (pan.state()) {
    case GestureRecognizerState::kBegan: {
      stopMotion();
      // The content follows the finger from here on, without the jump of the start distance.
      pan.setTranslation({0, 0}, this);
      // Every later translation is applied relative to the offset at the start of the drag.
      dragStartOffset_ = contentOffset();
      tracking_ = true;
      dragging_ = true;
      if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
      break;
    }
    case GestureRecognizerState::kChanged: {
      Point t = pan.translationInView(this);
      // Content moves against the finger: start (0, 200), finger up 50 points (translation (0,
      // −50)) gives offset (0, 250).
      applyOffset(clampedContentOffset({dragStartOffset_.x - t.x, dragStartOffset_.y - t.y}));
      break;
    }
    case GestureRecognizerState::kEnded:
    case GestureRecognizerState::kCancelled: {
      Point v = pan.velocityInView(this);
      // Negated for the same reason: a finger flicked upward sends the offset up, that is,
      // positive.
      Point velocity{-v.x, -v.y};
      Point min = minimumContentOffset();
      Point max = maximumContentOffset();
      Point offset = contentOffset();
      // An axis without room to move, or already at the edge it heads for, does not glide.
      auto glides = [](double speed, double at, double lo, double hi) {
        // Below the minimum speed, or on an axis with no range, no glide.
        if (std::fabs(speed) < kMinimumDecelerationVelocity || hi <= lo) return false;
        // At the edge it heads for, e.g. already at the maximum and moving positive, the axis does
        // not glide.
        return speed < 0 ? at > lo : at < hi;
      };
      // A cancelled drag never glides.
      if (pan.state() == GestureRecognizerState::kCancelled ||
          !glides(velocity.x, offset.x, min.x, max.x)) {
        velocity.x = 0;
      }
      if (pan.state() == GestureRecognizerState::kCancelled ||
          !glides(velocity.y, offset.y, min.y, max.y)) {
        velocity.y = 0;
      }
      bool decelerate = velocity.x != 0 || velocity.y != 0;
      tracking_ = false;
      dragging_ = false;
      // The delegate hears whether a glide follows before it begins.
      if (auto d = delegate()) d->scrollViewDidEndDragging(*this, decelerate);
      if (decelerate) {
        Motion motion;
        motion.kind = Motion::Kind::kDeceleration;
        motion.from = offset;
        motion.velocity = velocity;
        beginMotion(motion);
      }
      break;
    }
    default:
      break;
  }
}

void ScrollView::beginMotion(const Motion& motion) {
  motion_ = motion;
  // Times are measured from now, the step functions' t = 0.
  motion_->startTime = TimeSource::mediaTimeSeconds();
  decelerating_ = motion.kind == Motion::Kind::kDeceleration;
  if (!link_) {
    std::weak_ptr<View> weak = shared_from_this();
    // Captures the view weakly, so the link does not keep it alive.
    link_ = DisplayLink::create([weak](DisplayLink&) {
      if (auto self = std::static_pointer_cast<ScrollView>(weak.lock())) self->step();
    });
    // Common modes keep it ticking while the run loop runs in other modes.
    link_->addToRunLoop(RunLoop::main(), kRunLoopCommonModes);
  }
  link_->setPaused(false);
}

void ScrollView::stopMotion() {
  motion_.reset();
  decelerating_ = false;
  if (link_) link_->setPaused(true);
}

void ScrollView::step() {
  if (!motion_) return;
  double t = TimeSource::mediaTimeSeconds() - motion_->startTime;
  if (motion_->kind == Motion::Kind::kAnimation) {
    double duration = CalculateAnimationDuration(kScrollAnimationDuration);
    // A zero duration finishes on the first step.
    double fraction = duration > 0 ? t / duration : 1;
    if (fraction >= 1) {
      applyOffset(motion_->to);
      finishMotion();
      return;
    }
    static const auto curve = MediaTimingFunction::named(kMediaTimingFunctionEaseInEaseOut);
    double p = curve->evaluate(fraction);
    const Point& a = motion_->from;
    const Point& b = motion_->to;
    applyOffset({a.x + (b.x - a.x) * p, a.y + (b.y - a.y) * p});
    return;
  }
  // The rate is read at each step, so changing it mid-glide reshapes the rest of it.
  Glide glide = GlideFor(decelerationRate_);
  const Point& v = motion_->velocity;
  const Point& from = motion_->from;
  // Done once both axes have less than half a point left; the offset then jumps to the glide's
  // full distance.
  bool done = glide.remaining(v.x, t) < kDecelerationStopDistance &&
              glide.remaining(v.y, t) < kDecelerationStopDistance;
  Point target = done ? Point{from.x + glide.total(v.x), from.y + glide.total(v.y)}
                      : Point{from.x + glide.distanceAt(v.x, t), from.y + glide.distanceAt(v.y, t)};
  Point clamped = clampedContentOffset(target);
  // Reaching the edge of the range ends the glide there (no bounce).
  bool stopped = done || (clamped.x != target.x && v.y == 0) ||
                 (clamped.y != target.y && v.x == 0) ||
                 (clamped.x != target.x && clamped.y != target.y);
  // A glide on one axis stops when that axis is clamped; a two-axis glide stops only when both
  // are, e.g. (300, 800) hitting the bottom keeps gliding in x.
  applyOffset(clamped);
  if (stopped) finishMotion();
}

void ScrollView::finishMotion() {
  // A second finish with no motion is ignored.
  if (!motion_) return;
  Motion::Kind kind = motion_->kind;
  // Stops first, so a delegate that starts a new motion from its callback is not cancelled
  // afterwards.
  stopMotion();
  if (auto d = delegate()) {
    if (kind == Motion::Kind::kAnimation) d->scrollViewDidEndScrollingAnimation(*this);
    else d->scrollViewDidEndDecelerating(*this);
  }
}

}  // namespace platform
