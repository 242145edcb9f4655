#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/touch.h"
#include "platform/ui/view.h"

namespace platform {

// The states a control shows, as a bit set; normal is no bit at all.
enum ControlState : uint32_t {
  kControlStateNormal = 0,
  kControlStateHighlighted = 1 << 0,
  kControlStateDisabled = 1 << 1,
  kControlStateSelected = 1 << 2,
};

// What happened to a control, as a bit set; actions are added for a set. The touch events
// report the tracked finger; value-changed is sent by controls that hold a value (a slider, a
// switch) when a user's touch changes it.
enum ControlEvent : uint32_t {
  kControlEventTouchDown = 1 << 0,
  kControlEventTouchDownRepeat = 1 << 1,
  kControlEventTouchDragInside = 1 << 2,
  kControlEventTouchDragOutside = 1 << 3,
  kControlEventTouchDragEnter = 1 << 4,
  kControlEventTouchDragExit = 1 << 5,
  kControlEventTouchUpInside = 1 << 6,
  kControlEventTouchUpOutside = 1 << 7,
  kControlEventTouchCancel = 1 << 8,
  kControlEventValueChanged = 1 << 12,
  kControlEventAllTouchEvents = 0x1FF,
  kControlEventAllEvents = 0xFFFFFFFF,
};

// A view that follows a finger and runs its actions on control events: the base of buttons,
// switches and sliders. It holds the enabled, selected and highlighted states; a subclass that
// shows them follows along in stateDidChange (or overrides the setters).
//
// Tracking follows one finger: it starts when the finger goes down on an enabled control
// (beginTracking may refuse; touch-down), the control is highlighted while the finger is
// inside (pointInside; drag-inside or drag-outside on every move, drag-enter and drag-exit
// when it crosses; continueTracking may stop the tracking early), and it ends when the finger
// lifts (endTracking, then touch-up-inside or touch-up-outside) or is cancelled
// (cancelTracking, then touch-cancel). Disabling a control lets go of its finger. A control
// that must be the only one touched sets the view's exclusive touch. Main thread only.
class Control : public View, public TouchResponder {
 public:
  using Action = std::function<void(Control&)>;

  static std::shared_ptr<Control> create(const Rect& frame = {}) {
    return View::make<Control>(frame);
  }

  uint32_t state() const;
  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);
  bool isTracking() const { return tracking_ != nullptr; }
  // Whether the tracked finger was inside at its last change.
  bool isTouchInside() const { return tracking_ != nullptr && trackedInside_; }

  // Runs on each of the events, in the order added.
  void addAction(Action action, uint32_t events = kControlEventTouchUpInside);
  void removeAllActions() { actions_.clear(); }
  // Runs the actions of any of the events (a copy of the list, so actions may change it), with
  // the control kept alive meanwhile.
  void sendActionsForControlEvents(uint32_t events);
  // The touch whose change the actions being run report; null outside touch handling.
  const std::shared_ptr<Touch>& eventTouch() const { return eventTouch_; }

  // Tracking hooks; the defaults accept and do nothing else.
  virtual bool beginTracking(const Touch& /*touch*/) { return true; }
  virtual bool continueTracking(const Touch& /*touch*/) { return true; }
  // `touch` is null when continueTracking stopped the tracking.
  virtual void endTracking(const Touch* /*touch*/) {}
  virtual void cancelTracking() {}

  // The traits set, with not-enabled while disabled and selected while selected.
  uint64_t accessibilityTraits() const override;

  void touchesBegan(const TouchList& touches, const TouchEvent& event) override;
  void touchesMoved(const TouchList& touches, const TouchEvent& event) override;
  void touchesEnded(const TouchList& touches, const TouchEvent& event) override;
  void touchesCancelled(const TouchList& touches, const TouchEvent& event) override;

 protected:
  // Called after any of the three states was set (even to the same value).
  virtual void stateDidChange() {}
  // Runs the actions of the events as reported by `touch`.
  void sendActions(uint32_t events, const std::shared_ptr<Touch>& touch);

 private:
  // The tracked touch among the delivered ones, or null.
  std::shared_ptr<Touch> trackedIn(const TouchList& touches) const;
  bool isInside(const Touch& touch) const;

  std::vector<std::pair<uint32_t, Action>> actions_;
  std::shared_ptr<Touch> tracking_;
  std::shared_ptr<Touch> eventTouch_;
  bool trackedInside_ = false;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
};

}  // namespace platform
