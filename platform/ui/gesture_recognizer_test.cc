/*
 * Drives gesture recognisers end to end with synthetic touches. Most tests build a Scene, which
 * pairs a shown window with a full-size view and attaches recognisers through AddGestureRecognizer
 * with an action that logs "name:state". A TouchInjector then plays taps, drags and pinches in
 * window coordinates, and the tests check the logged state sequence, the final state and readings
 * such as translation, scale and velocity. The logged number is the integer value of
 * GestureRecognizerState. The sequences checked below pair 1, 2 and 3 with began, changed and
 * ended, and 4 with the cancel that disabling causes.
 */
#include "platform/ui/gesture_recognizer.h"

#include <doctest/doctest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/time_source.h"
#include "platform/ui/long_press_gesture_recognizer.h"
#include "platform/ui/pan_gesture_recognizer.h"
#include "platform/ui/pinch_gesture_recognizer.h"
#include "platform/ui/screen_edge_pan_gesture_recognizer.h"
#include "platform/ui/tap_gesture_recognizer.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"

namespace platform {
namespace {

// A window with one full-size view, the recognisers' home, and a log of action calls.
struct Scene {
  // The time member is declared before the others, so the time scope is set up before the window
  // and view are created.
  Scene() : time(1'700'000'000.0, 500.0) {
    window = Window::create({0, 0, 400, 400});
    window->setHidden(false);
    view = View::create({0, 0, 400, 400});
    window->addSubview(view);
  }
  // Each recogniser gets a logging action that captures this, so a Scene must not be copied or
  // moved once recognisers are added.
  template <typename R>
  std::shared_ptr<R> add(const std::string& name) {
    auto r = std::make_shared<R>();
    r->addAction([this, name](GestureRecognizer& g) {
      log.push_back(name + ":" + std::to_string(static_cast<int>(g.state())));
    });
    AddGestureRecognizer(view, r);
    return r;
  }
  ManualTimeScope time;
  std::shared_ptr<Window> window;
  std::shared_ptr<View> view;
  std::vector<std::string> log;
};

// Returns the same answer for every pair of recognisers, so one flag decides whether the pan and
// the pinch may run together.
class SimultaneousDelegate : public GestureRecognizerDelegate {
 public:
  bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&,
                                                      GestureRecognizer&) override {
    return allow;
  }
  bool allow = false;
};

TEST_CASE("gesture double tap wins over the single tap that requires it to fail") {
  Scene scene;
  auto doubleTap = scene.add<TapGestureRecognizer>("double");
  doubleTap->setNumberOfTapsRequired(2);
  auto singleTap = scene.add<TapGestureRecognizer>("single");
  // The single tap now waits until the double tap fails, so a lone tap is reported late, and a
  // double tap is never reported as a single one.
  singleTap->requireGestureRecognizerToFail(doubleTap);
  TouchInjector fingers(scene.window);

  SUBCASE("double tap") {
    fingers.tap({100, 100}, 2);
    // The wait lets any pending timeout fire, so an empty "single" entry shows the single tap was
    // suppressed rather than merely late.
    fingers.wait(1);
    CHECK(scene.log == std::vector<std::string>{"double:3"});
  }
  SUBCASE("single tap fires once the double tap has timed out") {
    fingers.tap({100, 100});
    // Right after one tap the single tap is held back because the double tap is still undecided.
    CHECK(scene.log.empty());
    // Waiting past the longest allowed gap between taps makes the double tap fail, which releases
    // the single tap.
    fingers.wait(TapGestureRecognizer::kMaximumTapInterval + 0.01);
    CHECK(scene.log == std::vector<std::string>{"single:3"});
    CHECK(singleTap->state() == GestureRecognizerState::kPossible);  // reset for the next tap
  }
  SUBCASE("a moving finger is no tap") {
    // A drag of 40 points in 4 steps over 0.1 s, which neither tap recogniser accepts.
    fingers.drag({100, 100}, {100, 140}, 0.1, 4);
    fingers.wait(1);
    CHECK(scene.log.empty());
  }
}

TEST_CASE("gesture pinch reports scale and velocity") {
  Scene scene;
  auto pinch = scene.add<PinchGestureRecognizer>("pinch");
  std::vector<double> scales;
  pinch->addAction([&](GestureRecognizer&) { scales.push_back(pinch->scale()); });
  TouchInjector fingers(scene.window);
  // 100 → 200 points over 0.5 s in 10 steps: the scale grows by 2 per second.
  fingers.pinch({200, 200}, 100, 200, 0, 0.5, 10, false);
  // The final false argument leaves both fingers down, so the pinch is still changing until up2
  // lifts them.
  CHECK(pinch->state() == GestureRecognizerState::kChanged);
  CHECK(pinch->scale() == doctest::Approx(2.0));
  CHECK(pinch->velocity() == doctest::Approx(2.0));
  fingers.up2();
  // Began (1) is logged first and ended (3) last, with changes in between.
  CHECK(scene.log.front() == "pinch:1");
  CHECK(scene.log.back() == "pinch:3");
  // The second action reads the scale during the ended call, before the recogniser resets it to 1.
  CHECK(scales.back() == doctest::Approx(2.0));
  CHECK(pinch->scale() == 1.0);  // reset after the fingers left
}

TEST_CASE("gesture pan and pinch recognise together only when the delegate allows it") {
  // Both delegate answers are tried in one test so the two outcomes are checked against the same
  // touch sequence.
  for (const bool allow : {false, true}) {
    CAPTURE(allow);
    Scene scene;
    auto delegate = std::make_shared<SimultaneousDelegate>();
    delegate->allow = allow;
    auto pan = scene.add<PanGestureRecognizer>("pan");
    auto pinch = scene.add<PinchGestureRecognizer>("pinch");
    pan->setDelegate(delegate);
    pinch->setDelegate(delegate);
    TouchInjector fingers(scene.window);
    // The fingers start 100 points apart around (200, 200). After five steps they are 200 apart
    // and their midpoint has moved 50 points straight down.
    fingers.down2({150, 200}, {250, 200});
    for (int i = 1; i <= 5; ++i) {
      fingers.wait(0.02);
      // Spread and move down together: both a pan and a pinch.
      fingers.move2({150 - 10.0 * i, 200 + 10.0 * i}, {250 + 10.0 * i, 200 + 10.0 * i});
    }
    const bool panActive = pan->state() == GestureRecognizerState::kChanged;
    const bool pinchActive = pinch->state() == GestureRecognizerState::kChanged;
    const bool both = panActive && pinchActive;
    // Without the delegate's permission at most one may be active; which one wins is not checked.
    CHECK(both == allow);
    CHECK((panActive || pinchActive));
    fingers.up2();
  }
}

TEST_CASE("gesture pan translation and velocity follow timed samples") {
  Scene scene;
  auto pan = scene.add<PanGestureRecognizer>("pan");
  Point velocityAtEnd;
  pan->addAction([&](GestureRecognizer& g) {
    // Velocity is taken in the ended call, and a null view asks for it in screen points.
    if (g.state() == GestureRecognizerState::kEnded) velocityAtEnd = pan->velocityInView(nullptr);
  });
  TouchInjector fingers(scene.window);
  // 60 points right over 0.1 s in 6 steps: 600 points per second.
  fingers.drag({100, 100}, {160, 100}, 0.1, 6, false);
  CHECK(pan->translationInView(scene.view.get()).x == doctest::Approx(60));
  // Resetting the translation to zero makes later readings count from where the finger is now, so
  // the next 10-point move reads as 10.
  pan->setTranslation({0, 0}, scene.view.get());
  fingers.move(0, {170, 100});
  CHECK(pan->translationInView(scene.view.get()).x == doctest::Approx(10));
  fingers.wait(0.05);
  // After the 0.05 s wait the finger moves 30 points, again 600 points per second, the same rate
  // as the drag.
  fingers.move(0, {200, 100});
  fingers.up(0);
  // The 2% tolerance allows for how many of the timed samples the tracker's window covers.
  CHECK(velocityAtEnd.x == doctest::Approx(600).epsilon(0.02));
  CHECK(velocityAtEnd.y == 0);
  CHECK(scene.log.front() == "pan:1");
  CHECK(scene.log.back() == "pan:3");
}

TEST_CASE("gesture pan translation and velocity follow the transforms of the view asked") {
  // A drag 60 points right on the screen, seen from a view inside a container.
  struct Case {
    const char* name;
    AffineTransform container;
    AffineTransform view;
    bool useView;  // false: asked with no view, in screen points
    Point translation;
  };
  // Each expected value is the 60-point screen drag seen in the asked view's space. Scaling by 2
  // halves it to 30, and a container scaled by 2 holding a rotated view gives (0, -30). A view
  // squashed to no width reads (0, 0).
  const Case cases[] = {
      {"screen", {}, {}, false, {60, 0}},
      {"plain view", {}, {}, true, {60, 0}},
      // Turned a quarter clockwise, the view's y axis points left on the screen.
      {"rotated view", {}, AffineTransform::rotation(M_PI / 2), true, {0, -60}},
      {"scaled view", {}, AffineTransform::scaling(2, 2), true, {30, 0}},
      {"rotated view in a scaled container",
       AffineTransform::scaling(2, 2),
       AffineTransform::rotation(M_PI / 2),
       true,
       {0, -30}},
      {"view squashed flat has no extent", {}, AffineTransform::scaling(0, 1), true, {0, 0}},
  };
  for (const auto& c : cases) {
    const std::string name = c.name;
    CAPTURE(name);
    Scene scene;
    // The container spans x 50 to 250, so the drag from x 300 starts beside the transformed views.
    auto container = View::create({50, 50, 200, 200});
    auto view = View::create({20, 30, 100, 80});
    scene.view->addSubview(container);
    container->addSubview(view);
    container->setTransform(c.container);
    view->setTransform(c.view);
    const View* asked = c.useView ? view.get() : nullptr;
    // The pan lives on the full-size view holding the container, so a drag reaches it whether
    // it starts on the transformed views or beside them.
    auto pan = scene.add<PanGestureRecognizer>("pan");
    TouchInjector fingers(scene.window);
    fingers.drag({300, 320}, {360, 320}, 0.1, 6, false);
    REQUIRE(pan->state() == GestureRecognizerState::kChanged);
    const Point translation = pan->translationInView(asked);
    CHECK(translation.x == doctest::Approx(c.translation.x));
    CHECK(translation.y == doctest::Approx(c.translation.y));
    // Velocity turns and scales the same way: the screen velocity is purely horizontal.
    const Point screenVelocity = pan->velocityInView(nullptr);
    REQUIRE(screenVelocity.x > 0);
    const Point velocity = pan->velocityInView(asked);
    // The view's velocity is the screen velocity scaled and turned like the translation. For the
    // scaled view that is 30 / 60, half the screen velocity, along x.
    CHECK(velocity.x == doctest::Approx(c.translation.x / 60 * screenVelocity.x));
    CHECK(velocity.y == doctest::Approx(c.translation.y / 60 * screenVelocity.x));
    // Setting a translation in the view's space reads back the same there, and moves the
    // screen translation by the view's own measure.
    pan->setTranslation({0, 0}, asked);
    // The extra 10 screen points are a sixth of the 60-point drag, so the view reads its case's
    // translation divided by 6.
    fingers.move(0, {370, 320});
    const Point moved = pan->translationInView(asked);
    CHECK(moved.x == doctest::Approx(c.translation.x / 6));
    CHECK(moved.y == doctest::Approx(c.translation.y / 6));
    // A view squashed flat has no extent to set a translation in, so only the cases that move can
    // read back a set value.
    if (c.translation.x != 0 || c.translation.y != 0) {
      pan->setTranslation({7, -3}, asked);
      const Point back = pan->translationInView(asked);
      CHECK(back.x == doctest::Approx(7));
      CHECK(back.y == doctest::Approx(-3));
    }
    fingers.up(0);
  }
}

TEST_CASE("gesture long press begins after its duration and fails when moved") {
  Scene scene;
  auto press = scene.add<LongPressGestureRecognizer>("press");
  TouchInjector fingers(scene.window);
  SUBCASE("held") {
    fingers.down(0, {50, 50});
    // After 0.4 s nothing is reported yet. After a further 0.11 s it has begun, so the press's
    // duration lies between 0.4 and 0.51 s.
    fingers.wait(0.4);
    CHECK(scene.log.empty());
    fingers.wait(0.11);
    // A 5-point move after the press has begun is tolerated and reported as a change.
    fingers.move(0, {55, 50});
    fingers.up(0);
    CHECK(scene.log == std::vector<std::string>{"press:1", "press:2", "press:3"});
  }
  SUBCASE("moved first") {
    fingers.down(0, {50, 50});
    // A 20-point move before the duration has passed makes the press fail, so nothing is ever
    // reported.
    fingers.move(0, {50, 70});
    fingers.wait(1);
    fingers.up(0);
    CHECK(scene.log.empty());
  }
  SUBCASE("disabled mid-press cancels") {
    fingers.down(0, {50, 50});
    fingers.wait(0.6);
    // Disabling a press that has begun reports it as cancelled (4), with no ended call.
    press->setEnabled(false);
    fingers.up(0);
    CHECK(scene.log == std::vector<std::string>{"press:1", "press:4"});
  }
}

// Recognises a one-finger touch on lifting; a touch that brings several fingers at once
// cancels it, the way the ink recogniser refuses multi-finger touches.
class OneFingerRecognizer : public GestureRecognizer {
 public:
  // Any touch event that brings more than one finger at once cancels the recogniser.
  void touchesBegan(const TouchList& touches, const TouchEvent&) override {
    if (touches.size() != 1) setState(GestureRecognizerState::kCancelled);
  }
  void touchesEnded(const TouchList&, const TouchEvent&) override {
    setState(GestureRecognizerState::kEnded);
  }
};

// Cancelling while still Possible turns into Failed with no action call. Either way the recogniser
// is back at Possible after the fingers lift.
TEST_CASE("gesture cancelled before it began fails and cannot end recognised") {
  for (const bool twoFingers : {false, true}) {
    CAPTURE(twoFingers);
    Scene scene;
    auto r = scene.add<OneFingerRecognizer>("one");
    GestureRecognizerState stateAfterDown{};
    TouchInjector fingers(scene.window);
    if (twoFingers) {
      fingers.down2({100, 100}, {200, 100});
      stateAfterDown = r->state();
      fingers.up2();
    } else {
      fingers.down(0, {100, 100});
      stateAfterDown = r->state();
      fingers.up(0);
    }
    CHECK(stateAfterDown ==
          (twoFingers ? GestureRecognizerState::kFailed : GestureRecognizerState::kPossible));
    CHECK(scene.log ==
          (twoFingers ? std::vector<std::string>{} : std::vector<std::string>{"one:3"}));
    CHECK(r->state() == GestureRecognizerState::kPossible);
  }
}

TEST_CASE("gesture screen-edge pan starts only within the margin of a chosen edge") {
  // The main screen is 375 x 667 points; the margin is 20 points.
  struct Case {
    const char* name;
    uint32_t edges;
    Point windowOrigin;
    Point from;  // window coordinates
    Point to;
    bool recognises;
  };
  // The margin counts inclusively: x 20 starts a pan from the left edge and x 21 does not. A
  // right-edge start at x 370 is 5 points from the screen's 375-point width.
  const Case cases[] = {
      {"left edge", kRectEdgeLeft, {0, 0}, {5, 300}, {105, 300}, true},
      {"left margin is inclusive", kRectEdgeLeft, {0, 0}, {20, 300}, {120, 300}, true},
      {"just past the left margin", kRectEdgeLeft, {0, 0}, {21, 300}, {121, 300}, false},
      {"right edge", kRectEdgeRight, {0, 0}, {370, 300}, {270, 300}, true},
      {"right edge not chosen", kRectEdgeLeft, {0, 0}, {370, 300}, {270, 300}, false},
      {"top edge", kRectEdgeTop, {0, 0}, {100, 10}, {100, 110}, true},
      {"bottom edge", kRectEdgeBottom, {0, 0}, {100, 660}, {100, 560}, true},
      {"either of two edges", kRectEdgeLeft | kRectEdgeRight, {0, 0}, {372, 300}, {272, 300}, true},
      {"no edges", kRectEdgeNone, {0, 0}, {5, 300}, {105, 300}, false},
      // A window placed away from the screen's border: its own left edge is not the screen's.
      {"window edge is not a screen edge", kRectEdgeLeft, {100, 0}, {5, 300}, {105, 300}, false},
  };
  for (const auto& c : cases) {
    CAPTURE(c.name);
    // Each case gets its own clock and window, so no touch or recogniser state carries over
    // between cases.
    ManualTimeScope time(1'700'000'000.0, 500.0);
    // The window's width shrinks by its x offset, so its right side stays on the screen's right
    // border.
    auto window = Window::create({c.windowOrigin.x, c.windowOrigin.y, 375 - c.windowOrigin.x, 667});
    window->setHidden(false);
    auto edgePan = std::make_shared<ScreenEdgePanGestureRecognizer>();
    edgePan->setEdges(c.edges);
    std::vector<GestureRecognizerState> states;
    edgePan->addAction([&](GestureRecognizer& g) { states.push_back(g.state()); });
    // The recogniser is attached to the window itself, so touches anywhere in it reach the
    // recogniser.
    AddGestureRecognizer(window, edgePan);
    TouchInjector fingers(window);
    // A 100-point drag over 0.2 s in 5 steps, with the finger left down so the state can be
    // checked before lifting.
    fingers.drag(c.from, c.to, 0.2, 5, false);
    if (c.recognises) {
      CHECK(edgePan->state() == GestureRecognizerState::kChanged);
      // Every drag here is purely horizontal or vertical, so the sum of the absolute components is
      // the full 100 points.
      CHECK(std::abs(edgePan->translationInView(window.get()).x) +
                std::abs(edgePan->translationInView(window.get()).y) ==
            doctest::Approx(100));
    } else {
      // A start outside the margin or on an unchosen edge fails outright, with no action call.
      CHECK(edgePan->state() == GestureRecognizerState::kFailed);
    }
    fingers.up(0);
    if (c.recognises) {
      REQUIRE_FALSE(states.empty());
      CHECK(states.front() == GestureRecognizerState::kBegan);
      CHECK(states.back() == GestureRecognizerState::kEnded);
    } else {
      CHECK(states.empty());
    }
  }
}

TEST_CASE("gesture screen-edge pan keeps the edges it understands") {
  ScreenEdgePanGestureRecognizer r;
  CHECK(r.edges() == kRectEdgeNone);
  // Setting every bit keeps only the edges it knows, which together equal kRectEdgeAll.
  r.setEdges(0xFFFF'FFFF);
  CHECK(r.edges() == kRectEdgeAll);
  r.setEdges(kRectEdgeLeft);
  // The check also fixes kRectEdgeLeft's bit value at 2.
  CHECK(r.edges() == 2u);
}

}  // namespace
}  // namespace platform
