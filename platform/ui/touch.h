#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/geometry.h"

namespace platform {

class View;
class Window;

enum class TouchPhase { kBegan, kMoved, kStationary, kEnded, kCancelled };

// One finger on the screen for the life of its contact. The touch keeps its identity from down
// to up, so recognisers and views compare touches by pointer. Locations are kept in screen
// coordinates and converted on request, because the views under a finger may move while it is
// down. Timestamps are media time in seconds.
class Touch {
 public:
  Touch(uint64_t identifier, std::shared_ptr<Window> window, const Point& screenLocation,
        double timestamp);

  uint64_t identifier() const { return identifier_; }
  TouchPhase phase() const { return phase_; }
  double timestamp() const { return timestamp_; }
  // Taps in quick succession at about the same place share a growing count.
  int tapCount() const { return tapCount_; }
  // Pressure, in the same unit as maximumPossibleForce; a device without pressure sensing
  // reports 0 for both.
  double force() const { return force_; }
  double maximumPossibleForce() const { return maximumPossibleForce_; }

  std::shared_ptr<Window> window() const { return window_.lock(); }
  // The view the touch was delivered to: the hit-test result where it went down.
  std::shared_ptr<View> view() const { return view_.lock(); }

  // In the given view's coordinates; a null view means the screen.
  Point locationInView(const View* view) const;
  Point previousLocationInView(const View* view) const;

  // Updated by the touch dispatcher and the injector as the finger moves.
  void update(TouchPhase phase, const Point& screenLocation, double timestamp);
  void setForce(double force, double maximumPossibleForce);
  void setTapCount(int count) { tapCount_ = count; }
  void setView(const std::shared_ptr<View>& view) { view_ = view; }
  Point screenLocation() const { return location_; }

 private:
  const uint64_t identifier_;
  std::weak_ptr<Window> window_;
  std::weak_ptr<View> view_;
  TouchPhase phase_ = TouchPhase::kBegan;
  Point location_;
  Point previousLocation_;
  double timestamp_;
  int tapCount_ = 1;
  double force_ = 0;
  double maximumPossibleForce_ = 0;
};

using TouchList = std::vector<std::shared_ptr<Touch>>;

// The touches that changed in one delivery, and every touch currently down.
struct TouchEvent {
  double timestamp = 0;
  TouchList allTouches;
};

// Whether a touch going down on `hit` may be delivered while `activeTouches` are down, by the
// views' exclusive touch: not when another view of the same window follows one of them and
// either that view or `hit` has exclusive touch. Touches with no view, or in other windows,
// never block. The touch dispatcher asks this before it delivers a new touch.
bool TouchAllowedByExclusiveTouch(const View& hit, const TouchList& activeTouches);

// Views that handle touches themselves derive from this as well as from View. Touches go to
// the nearest responder on the way from the hit view up to the window.
class TouchResponder {
 public:
  virtual ~TouchResponder() = default;
  virtual void touchesBegan(const TouchList& /*touches*/, const TouchEvent& /*event*/) {}
  virtual void touchesMoved(const TouchList& /*touches*/, const TouchEvent& /*event*/) {}
  virtual void touchesEnded(const TouchList& /*touches*/, const TouchEvent& /*event*/) {}
  virtual void touchesCancelled(const TouchList& /*touches*/, const TouchEvent& /*event*/) {}
};

}  // namespace platform
