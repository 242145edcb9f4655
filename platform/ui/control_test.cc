/*
 * Drives a ValueControl with an injected finger on a window. It checks the order of value-changed
 * and touch actions, then the state and trait bits after selecting and disabling. ValueControl
 * reports value-changed from inside its tracking hooks, so within one callback each value report
 * comes before that callback's touch-down or drag action.
 */
#include "platform/ui/control.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "platform/foundation/time_source.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"

namespace platform {
namespace {

// A control holding a value that follows the finger across its width, reporting each new
// value; the way a slider builds on the control.
class ValueControl : public Control {
 public:
  bool beginTracking(const Touch& touch) override {
    follow(touch);
    return true;
  }
  bool continueTracking(const Touch& touch) override {
    follow(touch);
    return true;
  }
  // Records state() on every setter call, including the highlight changes made during tracking.
  void stateDidChange() override { states.push_back(state()); }

  int value = 0;
  std::vector<uint32_t> states;

 private:
  void follow(const Touch& touch) {
    // Truncates x in the control's own coordinates divided by 10: 15 gives 1, 18 gives 1, 35 gives
    // 3 and 150 gives 15.
    const int next = static_cast<int>(touch.locationInView(this).x / 10);
    // An unchanged value sends nothing, which is why the move to x 18 adds only "in".
    if (next == value) return;
    value = next;
    sendActionsForControlEvents(kControlEventValueChanged);
  }
};

TEST_CASE("a control sends value-changed from its tracking and reports its states") {
  // The value-changed event is bit 12, which is 4096.
  CHECK(kControlEventValueChanged == 4096u);
  ManualTimeScope time(1'700'000'000.0, 100.0);
  auto window = Window::create({0, 0, 200, 200});
  window->setHidden(false);
  auto control = View::make<ValueControl>(Rect(0, 0, 100, 40));
  window->addSubview(control);
  std::vector<std::string> events;
  control->addAction([&](Control& c) {
    events.push_back("value " + std::to_string(static_cast<ValueControl&>(c).value));
  }, kControlEventValueChanged);
  control->addAction([&](Control&) { events.push_back("down"); }, kControlEventTouchDown);
  // isTouchInside reflects this move's inside test. x 150 lies past the 100-wide frame, so that
  // move prints "out".
  control->addAction([&](Control& c) { events.push_back(c.isTouchInside() ? "in" : "out"); },
                     kControlEventTouchDragInside | kControlEventTouchDragOutside);
  control->addAction([&](Control&) { events.push_back("up out"); }, kControlEventTouchUpOutside);
  TouchInjector fingers(window);

  fingers.down(0, {15, 20});
  fingers.move(0, {18, 20});  // the same value: no report
  fingers.move(0, {35, 20});
  fingers.move(0, {150, 20});  // outside: still followed
  fingers.up(0);
  // No drag-enter or drag-exit action was added, so crossing the edge adds no extra entry.
  CHECK(events == std::vector<std::string>{"value 1", "down", "in", "value 3", "in",
                                           "value 15", "out", "up out"});
  CHECK_FALSE(control->isTracking());
  CHECK_FALSE(control->isTouchInside());

  // Clearing drops the states recorded during tracking, so only the next two setter calls count.
  control->states.clear();
  control->setSelected(true);
  control->setEnabled(false);
  // Selecting gives 4, then disabling adds 2, giving 6. The highlight was already cleared by the
  // lift.
  CHECK(control->states == std::vector<uint32_t>{kControlStateSelected,
                                                 kControlStateSelected | kControlStateDisabled});
  CHECK((control->accessibilityTraits() & kAccessibilityTraitNotEnabled) != 0);
  CHECK((control->accessibilityTraits() & kAccessibilityTraitSelected) != 0);
}

}  // namespace
}  // namespace platform
