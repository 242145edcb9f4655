/*
 * Turns a view's raw touch callbacks into a control that follows one finger and runs actions keyed
 * by event bit masks. touchesBegan adopts the first delivered touch when the control is enabled
 * and idle. Later callbacks act only when that same touch object is among the delivered ones. Each
 * phase calls the subclass tracking hook before the actions are sent. While the actions run,
 * sendActions exposes the touch through eventTouch_. The highlighted, enabled and selected flags
 * feed state() and the accessibility traits, and every setter ends in stateDidChange.
 */
#include "platform/ui/control.h"

#include <algorithm>

namespace platform {

uint32_t Control::state() const {
  // Normal is zero, so only set flags add bits: selected and disabled gives 2|4 = 6.
  uint32_t state = kControlStateNormal;
  if (highlighted_) state |= kControlStateHighlighted;
  if (!enabled_) state |= kControlStateDisabled;
  if (selected_) state |= kControlStateSelected;
  return state;
}

uint64_t Control::accessibilityTraits() const {
  uint64_t traits = View::accessibilityTraits();
  if (!enabled_) traits |= kAccessibilityTraitNotEnabled;
  if (selected_) traits |= kAccessibilityTraitSelected;
  return traits;
}

void Control::setEnabled(bool enabled) {
  enabled_ = enabled;
  // Clearing the highlight before stateDidChange lets the subclass see both changes in one call.
  if (!enabled) highlighted_ = false;
  stateDidChange();
  // A disabled control lets go of the finger it follows: the rest of that touch (moves that
  // would highlight it again, the lift) is ignored even if it is enabled before the lift.
  if (!enabled && tracking_) {
    // keep holds the control alive in case cancelTracking drops its last outside owner. Unlike
    // touchesCancelled, no touch-cancel actions are sent here.
    auto keep = shared_from_this();
    tracking_.reset();
    cancelTracking();
  }
}

void Control::setSelected(bool selected) {
  selected_ = selected;
  stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  stateDidChange();
}

void Control::addAction(Action action, uint32_t events) {
  // A null action or an empty mask is dropped. A duplicate is stored again, so it runs twice.
  if (action && events != 0) actions_.emplace_back(events, std::move(action));
}

void Control::sendActionsForControlEvents(uint32_t events) {
  // From a copy and with the control kept: an action may change the actions or drop the control.
  auto keep = shared_from_this();
  auto actions = actions_;
  for (const auto& [mask, action] : actions) {
    // An entry matches on any overlapping bit, so an action added for DragInside|DragOutside runs
    // once for DragInside|DragEnter.
    if ((mask & events) != 0) action(*this);
  }
}

void Control::sendActions(uint32_t events, const std::shared_ptr<Touch>& touch) {
  // An action reading eventTouch() sees this touch only during this send; afterwards the touch is
  // cleared.
  eventTouch_ = touch;
  sendActionsForControlEvents(events);
  eventTouch_.reset();
}

std::shared_ptr<Touch> Control::trackedIn(const TouchList& touches) const {
  if (!tracking_) return nullptr;
  // The match is by pointer identity, not by position.
  auto it = std::find(touches.begin(), touches.end(), tracking_);
  return it == touches.end() ? nullptr : *it;
}

bool Control::isInside(const Touch& touch) const {
  return pointInside(touch.locationInView(this));
}

void Control::touchesBegan(const TouchList& touches, const TouchEvent& /*event*/) {
  // A second finger is ignored while one is tracked, and a multi-touch begin follows only its
  // first touch.
  if (!enabled_ || tracking_ || touches.empty()) return;
  auto keep = shared_from_this();
  auto touch = touches.front();
  // The touch is set before beginTracking so the hook sees isTracking() true. A refusal undoes
  // this and sends no touch-down.
  tracking_ = touch;
  if (!beginTracking(*touch)) {
    tracking_.reset();
    return;
  }
  // The start counts as inside without a pointInside test.
  trackedInside_ = true;
  setHighlighted(true);
  sendActions(kControlEventTouchDown, touch);
}

void Control::touchesMoved(const TouchList& touches, const TouchEvent& /*event*/) {
  auto touch = trackedIn(touches);
  if (!touch) return;
  auto keep = shared_from_this();
  const bool inside = isInside(*touch);
  // crossed compares against the previous move, so enter or exit fires once per crossing.
  const bool crossed = inside != trackedInside_;
  trackedInside_ = inside;
  setHighlighted(inside);
  // A refusal ends the tracking silently with endTracking(nullptr). The later lift is then ignored
  // because trackedIn finds nothing.
  if (!continueTracking(*touch)) {
    tracking_.reset();
    setHighlighted(false);
    endTracking(nullptr);
    return;
  }
  uint32_t events = inside ? kControlEventTouchDragInside : kControlEventTouchDragOutside;
  // Leaving the control in one move sends DragOutside|DragExit together in a single send.
  if (crossed) events |= inside ? kControlEventTouchDragEnter : kControlEventTouchDragExit;
  sendActions(events, touch);
}

void Control::touchesEnded(const TouchList& touches, const TouchEvent& /*event*/) {
  auto touch = trackedIn(touches);
  if (!touch) return;
  auto keep = shared_from_this();
  // Tracking is cleared before the hook and the actions run, so they see isTracking() false.
  tracking_.reset();
  const bool inside = isInside(*touch);
  trackedInside_ = inside;
  setHighlighted(false);
  endTracking(touch.get());
  sendActions(inside ? kControlEventTouchUpInside : kControlEventTouchUpOutside, touch);
}

void Control::touchesCancelled(const TouchList& touches, const TouchEvent& /*event*/) {
  auto touch = trackedIn(touches);
  if (!touch) return;
  auto keep = shared_from_this();
  tracking_.reset();
  setHighlighted(false);
  cancelTracking();
  sendActions(kControlEventTouchCancel, touch);
}

}  // namespace platform
