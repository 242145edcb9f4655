/*
 * Checks how view animation options choose a timing curve, how changes made without animation take
 * effect at once inside an animation block, and how actions sent to no target reach the first
 * responder. Each test moves time with a ManualTimeScope, so presentation values are read at
 * chosen moments after the animation began.
 */
#include <doctest/doctest.h>

#include "platform/animation/transaction.h"
#include "platform/foundation/time_source.h"
#include "platform/ui/interface_environment.h"
#include "platform/ui/view.h"

namespace platform {
namespace {

// Advances the manual clock and then reads the presented opacity. Calls add up: reading at 0.3 and
// then at 0.4 means the second read is taken 0.7 s after the start.
double OpacityAfter(View& view, ManualTimeScope& time, double seconds) {
  time.advanceSeconds(seconds);
  return view.layer()->presentationLayer()->opacity();
}

TEST_CASE("View animation options pick the curve, and a linear one yields to the transaction") {
  ManualTimeScope time;
  struct Case {
    uint64_t options;
    std::shared_ptr<const MediaTimingFunction> enclosing;
    const char* expected;
  };
  const auto custom = MediaTimingFunction::withControlPoints(0.9, 0, 1, 0.1);
  // A null expectation means the enclosing transaction's custom curve. A linear option gives way
  // to that curve, while ease-out keeps its own curve even under the same transaction.
  const Case cases[] = {
      {kViewAnimationOptionCurveLinear, nullptr, kMediaTimingFunctionLinear},
      {kViewAnimationOptionCurveEaseIn | kViewAnimationOptionAllowUserInteraction, nullptr,
       kMediaTimingFunctionEaseIn},
      {kViewAnimationOptionCurveEaseOut, custom, kMediaTimingFunctionEaseOut},
      {kViewAnimationOptionCurveEaseInOut | kViewAnimationOptionBeginFromCurrentState, nullptr,
       kMediaTimingFunctionEaseInEaseOut},
      {kViewAnimationOptionCurveLinear | kViewAnimationOptionBeginFromCurrentState, custom, nullptr},
  };
  for (const auto& c : cases) {
    CAPTURE(c.options);
    auto view = View::create(Rect(0, 0, 10, 10));
    view->setAlpha(0);
    {
      TransactionScope enclosing;
      if (c.enclosing) Transaction::setAnimationTimingFunction(c.enclosing);
      View::animateWithOptions(1.0, 0, c.options, [&] { view->setAlpha(1); });
    }
    const auto timing = c.expected ? MediaTimingFunction::named(c.expected) : custom;
    // With a 1 s duration and alpha going from 0 to 1, the opacity equals the curve's value at the
    // elapsed fraction. The second check evaluates at 0.7 because the clock advances cumulatively.
    CHECK(OpacityAfter(*view, time, 0.3) == doctest::Approx(timing->evaluate(0.3)));
    CHECK(OpacityAfter(*view, time, 0.4) == doctest::Approx(timing->evaluate(0.7)));
  }
}

TEST_CASE("Changes made without animation apply at once, also inside an animation block") {
  ManualTimeScope time;
  auto view = View::create(Rect(0, 0, 10, 10));
  View::animate(1.0, 0, [&] {
    view->setAlpha(0.5);
    View::performWithoutAnimation([&] { view->setCenter({40, 40}); });
  });
  time.advanceSeconds(0.5);
  CHECK(view->layer()->presentationLayer()->position() == Point{40, 40});
  CHECK(view->layer()->presentationLayer()->opacity() > 0.5);
  // Only opacity is animated; the center change made in performWithoutAnimation added no position
  // animation.
  CHECK(view->layer()->animationKeys() == std::vector<std::string>{"opacity"});
}

TEST_CASE("The first responder receives actions sent to no particular target") {
  auto view = View::create();
  int received = 0;
  // With no first responder, the action reaches no one and the call returns false.
  CHECK_FALSE(InterfaceEnvironment::sendActionToFirstResponder([&](View&) { ++received; }));
  InterfaceEnvironment::becomeFirstResponder(view);
  CHECK(InterfaceEnvironment::sendActionToFirstResponder([&](View& responder) {
    CHECK(&responder == view.get());
    ++received;
  }));
  CHECK(received == 1);
  auto other = View::create();
  InterfaceEnvironment::resignFirstResponder(*other);  // not the responder: nothing changes
  CHECK(InterfaceEnvironment::firstResponder() == view);
  view.reset();
  CHECK(InterfaceEnvironment::firstResponder() == nullptr);  // gone with its view
}

}  // namespace
}  // namespace platform
