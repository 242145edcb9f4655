#pragma once

#include <memory>
#include <optional>

#include "platform/graphics/geometry.h"
#include "platform/ui/view.h"

namespace platform {

class DisplayLink;
class GestureRecognizer;
class PanGestureRecognizer;
class ScrollView;

// What a scroll view tells about its scrolling; every call is optional. Held weakly.
class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  // After every change of the content offset, whatever made it.
  virtual void scrollViewDidScroll(ScrollView& /*view*/) {}
  virtual void scrollViewWillBeginDragging(ScrollView& /*view*/) {}
  // The finger lifted; with willDecelerate the content carries on moving.
  virtual void scrollViewDidEndDragging(ScrollView& /*view*/, bool /*willDecelerate*/) {}
  virtual void scrollViewDidEndDecelerating(ScrollView& /*view*/) {}
  // An animated setContentOffset or scrollRectToVisible reached its end.
  virtual void scrollViewDidEndScrollingAnimation(ScrollView& /*view*/) {}
};

// A view whose bounds show a window onto a larger content area: the bounds' origin is the
// content offset, so subviews placed in content coordinates move as it scrolls. A pan over the
// view (or its subviews) drags the content; lifted with speed, the content slows down along the
// normal deceleration curve. Dragging and decelerating keep the offset within the content plus
// the adjusted insets (there is no bounce); an offset set by a program is taken as given.
// Animations and deceleration follow the media clock (a display link on the main run loop), so
// they move only as manual time advances. Main thread only.
class ScrollView : public View {
 public:
  // How long an animated setContentOffset or scrollRectToVisible takes (ease in and out).
  static constexpr double kScrollAnimationDuration = 0.3;
  // The fraction of its speed the content keeps per millisecond while decelerating.
  static constexpr double kDecelerationRateNormal = 0.998;
  // Lifting slower than this (points per second) ends a drag without deceleration.
  static constexpr double kMinimumDecelerationVelocity = 20;

  static std::shared_ptr<ScrollView> create(const Rect& frame = {}) {
    return View::make<ScrollView>(frame);
  }
  ScrollView() = default;
  ~ScrollView() override;

  std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }

  Size contentSize() const { return contentSize_; }
  void setContentSize(const Size& size) { contentSize_ = size; }
  // The content offset is the bounds' origin: the content point at the view's top left corner.
  Point contentOffset() const { return bounds().origin; }
  // Sets it at once, stopping any scrolling animation or deceleration.
  void setContentOffset(const Point& offset) { setContentOffset(offset, false); }
  // Animated, the offset moves there over kScrollAnimationDuration and the delegate hears
  // didEndScrollingAnimation at the end (not when a drag or another offset interrupts it).
  void setContentOffset(const Point& offset, bool animated);
  // Scrolls the least distance that shows the rectangle (content coordinates) within the
  // bounds less the adjusted insets, within the scrolling range; a rectangle larger than that
  // area shows its top left part. Nothing happens when it is already visible.
  void scrollRectToVisible(const Rect& rect, bool animated);

  // Extra room around the content, as the app sets it. A change keeps the content offset.
  EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(const EdgeInsets& inset);
  // The insets scrolling respects: the content inset plus what the system adds (its safe-area
  // share, set by setSystemContentInset; zero unless a container sets it).
  EdgeInsets adjustedContentInset() const;
  void setSystemContentInset(const EdgeInsets& inset);
  // Called when the adjusted inset changes.
  virtual void adjustedContentInsetDidChange() {}
  // Where the scroll indicators keep away from the edges.
  EdgeInsets scrollIndicatorInsets() const { return scrollIndicatorInsets_; }
  void setScrollIndicatorInsets(const EdgeInsets& insets) { scrollIndicatorInsets_ = insets; }

  // The offsets dragging and decelerating stay between: from minus the top left adjusted
  // insets to the content's far edge plus the bottom right ones less the bounds size (never
  // below the minimum).
  Point minimumContentOffset() const;
  Point maximumContentOffset() const;
  Point clampedContentOffset(const Point& offset) const;

  // The view's layer tree drawn for a rectangle of content coordinates (model values) into a
  // new transparent image of the rectangle's size at the scale (0 means the screen's): content
  // outside the visible bounds shows too, as far as the tree holds views there, because the
  // view's own clipping is left out. The view is not changed. Null for an empty rectangle.
  std::shared_ptr<Image> contentImageInRect(const Rect& rect, double scale = 0) const;

  bool isScrollEnabled() const { return scrollEnabled_; }
  // Disabling stops a drag in progress.
  void setScrollEnabled(bool enabled);
  double decelerationRate() const { return decelerationRate_; }
  void setDecelerationRate(double rate) { decelerationRate_ = rate; }
  const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer();

  // A finger has begun moving the content and is still down.
  bool isTracking() const { return tracking_; }
  // The content is following a finger (true from the drag's start to the lift).
  bool isDragging() const { return dragging_; }
  // The content is slowing down after a lift.
  bool isDecelerating() const { return decelerating_; }

  void didMoveToWindow() override;

 protected:
  // Called after every offset change, before the delegate hears didScroll; a subclass lays out
  // what became visible here or in layoutSubviews (the view is marked for layout too).
  virtual void contentOffsetDidChange() {}

 private:
  // The motion the display link drives: an animation to a target, or a deceleration.
  struct Motion {
    enum class Kind { kAnimation, kDeceleration } kind = Kind::kAnimation;
    double startTime = 0;
    Point from;
    Point to;        // animation target
    Point velocity;  // deceleration start speed, points per second
  };

  void applyOffset(const Point& offset);
  void handlePan(GestureRecognizer& recognizer);
  void beginMotion(const Motion& motion);
  void stopMotion();
  void step();
  // Ends a finished motion and tells the delegate.
  void finishMotion();

  std::weak_ptr<ScrollViewDelegate> delegate_;
  Size contentSize_;
  EdgeInsets contentInset_;
  EdgeInsets systemContentInset_;
  EdgeInsets scrollIndicatorInsets_;
  bool scrollEnabled_ = true;
  double decelerationRate_ = kDecelerationRateNormal;
  bool tracking_ = false;
  bool dragging_ = false;
  bool decelerating_ = false;
  Point dragStartOffset_;
  std::shared_ptr<PanGestureRecognizer> pan_;
  std::optional<Motion> motion_;
  std::shared_ptr<DisplayLink> link_;
};

}  // namespace platform
