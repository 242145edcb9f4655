#pragma once

#include <memory>
#include <optional>

#include "platform/graphics/geometry.h"
#include "platform/ui/gesture_recognizer.h"

// Tracks one touch for the ink: it begins as the touch goes down (an event that brings two or
// more touches at once cancels it), changes as it moves, and cancels itself when the touch is
// dragged out of its target bounds by more than the drag cancel distance. Touches in the view
// are neither cancelled nor delayed. Main thread only.
class KRVx_WKCInkGestureRecognizer : public platform::GestureRecognizer {
 public:
  static constexpr double kDefaultDragCancelDistance = 20;

  // A recogniser whose action runs while the target lives.
  static std::shared_ptr<KRVx_WKCInkGestureRecognizer> initWithTarget(std::weak_ptr<void> target,
                                                                      Action action);
  KRVx_WKCInkGestureRecognizer();

  // Window coordinates.
  const platform::Point& touchStartLocation() const { return touchStartLocation_; }
  const platform::Point& touchCurrentLocation() const { return touchCurrentLocation_; }
  bool cancelOnDragOut() const { return cancelOnDragOut_; }
  void setCancelOnDragOut(bool cancels) { cancelOnDragOut_ = cancels; }
  double dragCancelDistance() const { return dragCancelDistance_; }
  void setDragCancelDistance(double distance) { dragCancelDistance_ = distance; }
  // In the view's coordinates; none (the null rectangle) means the view's bounds.
  const std::optional<platform::Rect>& targetBounds() const { return targetBounds_; }
  void setTargetBounds(std::optional<platform::Rect> bounds) { targetBounds_ = bounds; }

  // The start location in the view's coordinates.
  platform::Point touchStartLocationInView(const platform::View* view) const;
  // The target bounds, else the view's bounds (a zero rectangle without a view).
  platform::Rect effectiveTargetBounds() const;
  // Whether the current location lies within the target bounds, in window coordinates, grown
  // by the drag cancel distance on every side.
  bool isTouchWithinTargetBounds() const;

  void touchesBegan(const platform::TouchList& touches, const platform::TouchEvent& event) override;
  void touchesMoved(const platform::TouchList& touches, const platform::TouchEvent& event) override;
  void touchesEnded(const platform::TouchList& touches, const platform::TouchEvent& event) override;
  void touchesCancelled(const platform::TouchList& touches,
                        const platform::TouchEvent& event) override;

 private:
  platform::Point touchStartLocation_;
  platform::Point touchCurrentLocation_;
  bool cancelOnDragOut_ = true;
  double dragCancelDistance_ = kDefaultDragCancelDistance;
  std::optional<platform::Rect> targetBounds_;
};

// The kit's name for the same recogniser.
class KRVx_VNTInkGestureRecognizer : public KRVx_WKCInkGestureRecognizer {
 public:
  static std::shared_ptr<KRVx_VNTInkGestureRecognizer> initWithTarget(std::weak_ptr<void> target,
                                                                      Action action);
};
