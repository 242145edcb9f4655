// Recognisers held back while another must fail first: they go on following their touches, and
// whatever the other one does, they report a whole gesture (or none) and return to Possible.
#include <doctest/doctest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/time_source.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/long_press_gesture_recognizer.h"
#include "platform/ui/pan_gesture_recognizer.h"
#include "platform/ui/tap_gesture_recognizer.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"

namespace platform {
namespace {

// Begins as soon as a finger goes down and leaves ending to the platform: it has no rule of its
// own for lifted fingers.
class BeginOnTouchRecognizer : public GestureRecognizer {
 public:
  void touchesBegan(const TouchList&, const TouchEvent&) override {
    setState(GestureRecognizerState::kBegan);
  }
};

// Stays undecided until its last finger lifts, then fails.
class FailsOnLiftRecognizer : public GestureRecognizer {
 public:
  void touchesEnded(const TouchList&, const TouchEvent&) override {
    if (numberOfTouches() == 0) setState(GestureRecognizerState::kFailed);
  }
};

enum class Waiter { kLongPress, kPan, kBeginOnTouch };

std::shared_ptr<GestureRecognizer> MakeWaiter(Waiter kind) {
  switch (kind) {
    case Waiter::kLongPress:
      return std::make_shared<LongPressGestureRecognizer>();
    case Waiter::kPan:
      return std::make_shared<PanGestureRecognizer>();
    case Waiter::kBeginOnTouch:
      return std::make_shared<BeginOnTouchRecognizer>();
  }
  return nullptr;
}

TEST_CASE("gesture waiting for another to fail follows its touches and never sticks") {
  struct Case {
    const char* name;
    Waiter waiter;
    // The recogniser the waiter requires to fail: a tap of this many fingers, or with 0 one
    // that fails when its finger lifts.
    int tapTouchesRequired;
    std::function<void(TouchInjector&)> play;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      // The tap needs two fingers, so the lift that ends the press also fails the tap.
      {"long press lifted while waiting begins and ends when the tap fails",
       Waiter::kLongPress,
       2,
       [](TouchInjector& f) {
         f.down(0, {100, 100});
         f.wait(0.6);
         f.up(0);
       },
       {"waiter:1", "waiter:3"}},
      {"long press still held when the tap times out begins, changes and ends",
       Waiter::kLongPress,
       1,
       [](TouchInjector& f) {
         f.down(0, {100, 100});
         f.wait(TapGestureRecognizer::kMaximumTapDuration + 0.01);
         f.move(0, {104, 100});
         f.up(0);
       },
       {"waiter:1", "waiter:2", "waiter:3"}},
      {"long press lifted as the tap recognises fails",
       Waiter::kLongPress,
       1,
       [](TouchInjector& f) {
         f.down(0, {100, 100});
         f.wait(0.6);
         f.up(0);
       },
       {"other:3"}},
      {"pan dragged and lifted while waiting begins and ends when the tap fails",
       Waiter::kPan,
       0,
       [](TouchInjector& f) {
         f.drag({100, 100}, {100, 160}, 0.1, 6);
       },
       {"waiter:1", "waiter:3"}},
      {"recogniser without a lift rule ends once its fingers have gone",
       Waiter::kBeginOnTouch,
       0,
       [](TouchInjector& f) {
         f.down(0, {100, 100});
         f.up(0);
       },
       {"waiter:1", "waiter:3"}},
  };
  for (const auto& c : cases) {
    // Recognisers hear a touch in the order they were added; the outcome must not depend on it.
    for (const bool waiterFirst : {true, false}) {
      const std::string name = c.name;
      CAPTURE(name);
      CAPTURE(waiterFirst);
      ManualTimeScope time(1'700'000'000.0, 500.0);
      auto window = Window::create({0, 0, 400, 400});
      window->setHidden(false);
      auto view = View::create({0, 0, 400, 400});
      window->addSubview(view);
      std::vector<std::string> log;
      auto waiter = MakeWaiter(c.waiter);
      waiter->addAction([&](GestureRecognizer& g) {
        log.push_back("waiter:" + std::to_string(static_cast<int>(g.state())));
      });
      std::shared_ptr<GestureRecognizer> other;
      if (c.tapTouchesRequired > 0) {
        auto tap = std::make_shared<TapGestureRecognizer>();
        tap->setNumberOfTouchesRequired(c.tapTouchesRequired);
        other = tap;
      } else {
        other = std::make_shared<FailsOnLiftRecognizer>();
      }
      other->addAction([&](GestureRecognizer& g) {
        log.push_back("other:" + std::to_string(static_cast<int>(g.state())));
      });
      waiter->requireGestureRecognizerToFail(other);
      if (waiterFirst) AddGestureRecognizer(view, waiter);
      AddGestureRecognizer(view, other);
      if (!waiterFirst) AddGestureRecognizer(view, waiter);

      TouchInjector fingers(window);
      c.play(fingers);
      fingers.wait(1);
      std::string reported;
      for (const auto& entry : log) reported += entry + " ";
      CAPTURE(reported);
      CHECK(log == c.log);
      CHECK(waiter->state() == GestureRecognizerState::kPossible);
      CHECK(other->state() == GestureRecognizerState::kPossible);
    }
  }
}

TEST_CASE("gesture pan held back by another reports the whole drag once it may begin") {
  ManualTimeScope time(1'700'000'000.0, 500.0);
  auto window = Window::create({0, 0, 400, 400});
  window->setHidden(false);
  auto pan = std::make_shared<PanGestureRecognizer>();
  auto other = std::make_shared<FailsOnLiftRecognizer>();
  pan->requireGestureRecognizerToFail(other);
  std::vector<GestureRecognizerState> states;
  std::vector<double> translations;
  pan->addAction([&](GestureRecognizer& g) {
    states.push_back(g.state());
    translations.push_back(pan->translationInView(nullptr).x);
  });
  AddGestureRecognizer(window, pan);
  AddGestureRecognizer(window, other);
  TouchInjector fingers(window);
  // The drag passes the pan's hysteresis while the other is undecided: the pan waits, following
  // its finger.
  fingers.down(0, {100, 100});
  for (const double x : {103.0, 115.0, 130.0}) fingers.move(0, {x, 100});
  CHECK(states.empty());
  CHECK(pan->state() == GestureRecognizerState::kPossible);
  CHECK(pan->numberOfTouches() == 1);
  // Once the other gives up, the pan begins where the finger really is.
  other->setState(GestureRecognizerState::kFailed);
  REQUIRE(states == std::vector<GestureRecognizerState>{GestureRecognizerState::kBegan});
  CHECK(translations.back() == doctest::Approx(30));
  fingers.move(0, {150, 100});
  fingers.up(0);
  CHECK(states.back() == GestureRecognizerState::kEnded);
  CHECK(translations.back() == doctest::Approx(50));
  CHECK(pan->state() == GestureRecognizerState::kPossible);
}

}  // namespace
}  // namespace platform
