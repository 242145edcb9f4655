// Springs, keyframes, transitions, the system delete animation and touches during animations,
// all read from presentation values under manual time.
#include <doctest/doctest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/animation/spring_animation.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/run_loop_test_support.h"
#include "platform/foundation/time_source.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"

namespace platform {
namespace {

using testing::Elapse;

// These helpers read the presentation layer, which is what is on screen at the manual time, while
// the model already holds the final value.
double Opacity(const View& view) { return view.layer()->presentationLayer()->opacity(); }
double CenterX(const View& view) { return view.layer()->presentationLayer()->position().x; }

TEST_CASE("A spring starts at rest or moving, obeys its equation and arrives at the end") {
  struct Case {
    double damping, velocity;
    bool overshoots;
  };
  // The damping values cover underdamped (0.3, 0.6), critical (1.0), overdamped (2.5) and undamped
  // (0). The undamped case is clamped to 0.01 below, and one case starts with a negative velocity.
  const Case cases[] = {{0.3, 0, true}, {1.0, 0, false}, {1.0, 4, false}, {2.5, 0, false},
                        {0.6, -2, true}, {0, 0, true}};
  const double duration = 0.8, h = 1e-5;
  for (const auto& c : cases) {
    CAPTURE(c.damping);
    CAPTURE(c.velocity);
    auto y = [&](double t) { return SpringProgress(t, duration, c.damping, c.velocity); };
    CHECK(y(0) == 0);
    CHECK(y(duration) == 1);
    CHECK(y(duration + 1) == 1);
    // The slope just after zero approximates the initial velocity. With scale(1) the tolerance is
    // 0.05 in absolute terms, which lets the cases with zero velocity pass.
    CHECK(y(1e-8) / 1e-8 == doctest::Approx(c.velocity).epsilon(0.05).scale(1));
    // The distance still to go, x = 1 − y, solves x'' + 2ζω x' + ω² x = 0 with the stiffness
    // whose slowest decay is down to a thousandth by the end.
    const double zeta = std::max(c.damping, 0.01);
    // The slowest decay rate, in units of ω, is ζ for ζ ≤ 1 and the slow root ζ − √(ζ² − 1) above
    // that. For ζ = 2.5 this gives about 0.209, and then ω = ln 1000 / (0.209 · 0.8) ≈ 41.3.
    const double slowest = zeta <= 1 ? zeta : zeta - std::sqrt(zeta * zeta - 1);
    const double omega = std::log(1000.0) / (slowest * duration);
    double highest = 0;
    for (double t = 0.05; t < duration; t += 0.05) {
      const double x = 1 - y(t);
      // Central differences with step h estimate x′ and x″, with the sign flipped because x = 1 −
      // y.
      const double dx = -(y(t + h) - y(t - h)) / (2 * h);
      const double ddx = -(y(t + h) - 2 * y(t) + y(t - h)) / (h * h);
      // Against the size of its terms, ω²: the rounding of the second difference stays far
      // below a thousandth of it.
      CHECK(std::abs(ddx + 2 * zeta * omega * dx + omega * omega * x) < 1e-3 * omega * omega);
      highest = std::max(highest, y(t));
    }
    // The margin of 1.0001 keeps rounding noise near 1 from counting as an overshoot.
    CHECK((highest > 1.0001) == c.overshoots);
  }
}

TEST_CASE("Spring view animations move along the spring from the presented value") {
  ManualTimeScope time;
  auto view = View::create(Rect(0, 0, 10, 10));
  bool done = false;
  // The ease-in curve option has no effect, because a spring takes no curve. The center moves from
  // 5 to 105, so x = 5 + 100 · progress.
  View::animateWithSpring(
      1.0, 0, 0.4, 0, kViewAnimationOptionCurveEaseIn, [&] { view->setCenter({105, 5}); },
      [&](bool finished) { done = finished; });
  CHECK(view->center() == Point{105, 5});
  double now = 0;
  for (double t : {0.1, 0.3, 0.6}) {
    Elapse(time, t - now);
    now = t;
    CHECK(CenterX(*view) == doctest::Approx(5 + 100 * SpringProgress(t, 1.0, 0.4, 0)));
  }
  // Time reaches 1.1, past the 1.0 duration, so the completion has reported finished and the
  // center rests at the model value.
  Elapse(time, 0.5);
  CHECK(done);
  CHECK(CenterX(*view) == 105);
}

TEST_CASE("Keyframes animate each change over their share of the duration") {
  ManualTimeScope time;
  auto view = View::create(Rect(0, 0, 10, 10));
  int completions = 0;
  // Over 2.0 seconds, opacity goes from 1 to 0 in the first second and from 0 to 0.5 in the
  // second. The center moves from 5 to 25 between 0.5 and 1.0 seconds (0.25 · 2 to 0.5 · 2), so at
  // 0.75 it is halfway, at 15. At 1.9 the opacity is 0.9 · 0.5 = 0.45.
  View::animateKeyframes(
      2.0, 0, kViewAnimationOptionCurveLinear,
      [&] {
        View::addKeyframe(0, 0.5, [&] { view->setAlpha(0); });
        View::addKeyframe(0.5, 0.5, [&] { view->setAlpha(0.5); });
        View::addKeyframe(0.25, 0.25, [&] { view->setCenter({25, 5}); });
      },
      [&](bool finished) { completions += finished ? 1 : 100; });
  CHECK(view->alpha() == 0.5);
  CHECK(view->center() == Point{25, 5});
  struct Sample {
    double at, opacity, x;
  };
  const Sample samples[] = {{0.25, 0.75, 5}, {0.5, 0.5, 5}, {0.75, 0.25, 15},
                            {1.0, 0, 25},    {1.5, 0.25, 25}, {1.9, 0.45, 25}};
  double now = 0;
  for (const auto& s : samples) {
    CAPTURE(s.at);
    Elapse(time, s.at - now);
    now = s.at;
    CHECK(Opacity(*view) == doctest::Approx(s.opacity));
    CHECK(CenterX(*view) == doctest::Approx(s.x));
  }
  CHECK(completions == 0);
  // Time reaches 2.1, past the 2.0 duration, so the single completion has fired.
  Elapse(time, 0.2);
  CHECK(completions == 1);

  // Outside a keyframe animation a keyframe's block just runs.
  View::addKeyframe(0, 1, [&] { view->setAlpha(1); });
  // The presentation value changes at once, so no animation was added.
  CHECK(Opacity(*view) == 1);
}

TEST_CASE("Transitions show the old look going into the new one") {
  struct Case {
    uint64_t transition;
    const char* turnKey;  // the flips turn the view on this key
  };
  // The dissolve and the curl fade the snapshot cover away; the two flips turn the view on a scale
  // key.
  const Case cases[] = {{kViewAnimationOptionTransitionCrossDissolve, nullptr},
                        {kViewAnimationOptionTransitionCurlUp, nullptr},
                        {kViewAnimationOptionTransitionFlipFromLeft, "transform.scale.x"},
                        {kViewAnimationOptionTransitionFlipFromBottom, "transform.scale.y"}};
  for (const auto& c : cases) {
    CAPTURE(c.transition);
    ManualTimeScope time;
    auto view = View::create(Rect(0, 0, 20, 20));
    view->setBackgroundColor(Color{1, 0, 0, 1});
    bool done = false;
    View::transitionWithView(
        view, 1.0, c.transition | kViewAnimationOptionCurveLinear,
        [&] { view->setBackgroundColor(Color{0, 0, 1, 1}); }, [&](bool finished) { done = finished; });
    // The new look is in place at once; the old one lies over it as a snapshot.
    CHECK(view->backgroundColor() == Color{0, 0, 1, 1});
    REQUIRE(view->layer()->sublayers().size() == 1);
    auto cover = view->layer()->sublayers().front();
    REQUIRE(cover->contents());
    Elapse(time, 0.25);
    const double coverOpacity = cover->presentationLayer()->opacity();
    if (c.turnKey) {
      // With a linear curve on 1.0 seconds, each flip half lasts 0.5 seconds. At 0.25 the scale is
      // halfway down, 0.5, with the cover still shown. At 0.75 the cover is hidden and the scale
      // is halfway back up, 0.5 again.
      CHECK(coverOpacity == 1);
      CHECK(view->layer()->presentationLayer()->valueForKey(c.turnKey).doubleValue() ==
            doctest::Approx(0.5));
      Elapse(time, 0.5);
      CHECK(cover->presentationLayer()->opacity() == 0);
      CHECK(view->layer()->presentationLayer()->valueForKey(c.turnKey).doubleValue() ==
            doctest::Approx(0.5));
    } else {
      // The cover's opacity falls linearly from 1 to 0, so a quarter of the way in it is 0.75.
      CHECK(coverOpacity == doctest::Approx(0.75));
      Elapse(time, 0.5);
    }
    CHECK_FALSE(done);
    // Time reaches 1.05, past the 1.0 duration, so the transition has finished and the snapshot
    // cover is removed.
    Elapse(time, 0.3);
    CHECK(done);
    CHECK(view->layer()->sublayers().empty());
  }
}

TEST_CASE("A view transition puts one view in the other's place, or shows and hides them") {
  ManualTimeScope time;
  auto container = View::create(Rect(0, 0, 50, 50));
  auto first = View::create(Rect(0, 0, 10, 10));
  auto last = View::create(Rect(0, 0, 10, 10));
  auto incoming = View::create(Rect(0, 0, 10, 10));
  container->addSubview(first);
  container->addSubview(last);
  int completions = 0;
  View::transitionFromView(first, incoming, 0.5, kViewAnimationOptionTransitionCrossDissolve,
                           [&](bool) { ++completions; });
  // The incoming view takes the outgoing view's index, before last, and the outgoing view leaves
  // its superview.
  CHECK(container->subviews() == std::vector<std::shared_ptr<View>>{incoming, last});
  CHECK(first->superview() == nullptr);

  View::transitionFromView(last, first, 0.5,
                           kViewAnimationOptionTransitionFlipFromTop |
                               kViewAnimationOptionShowHideTransitionViews,
                           [&](bool) { ++completions; });
  // With ShowHideTransitionViews the views swap their hidden flags instead of being added or
  // removed, so last stays in container.
  CHECK(last->isHidden());
  CHECK_FALSE(first->isHidden());
  CHECK(last->superview() == container);
  // Both 0.5-second transitions have ended by 0.6, so each completion has run once.
  Elapse(time, 0.6);
  CHECK(completions == 2);
}

TEST_CASE("The system delete animation fades the views away and takes them out") {
  ManualTimeScope time;
  auto container = View::create(Rect(0, 0, 50, 50));
  auto doomed = View::create(Rect(0, 0, 10, 10));
  auto alongside = View::create(Rect(20, 0, 10, 10));
  container->addSubview(doomed);
  container->addSubview(alongside);
  bool done = false;
  View::performSystemAnimation(
      SystemAnimation::kDelete, {doomed}, kViewAnimationOptionCurveLinear,
      [&] { alongside->setCenter({125, 5}); }, [&](bool finished) { done = finished; });
  Elapse(time, View::kSystemAnimationDuration / 2);
  CHECK(Opacity(*doomed) == doctest::Approx(0.5));
  // alongside's change rides on the same linear duration. Its center starts at 25 (frame x 20,
  // width 10), so halfway to 125 it is at 75.
  CHECK(CenterX(*alongside) == doctest::Approx(75));
  CHECK(doomed->superview() == container);
  Elapse(time, View::kSystemAnimationDuration);
  CHECK(done);
  CHECK(doomed->superview() == nullptr);
  // After removal the view's alpha is restored to 1, which the closing comment notes leaves it
  // ready to be shown again.
  CHECK(doomed->alpha() == 1);  // ready to be shown again
  CHECK(container->subviews() == std::vector<std::shared_ptr<View>>{alongside});
}

// Counts the touches that begin on it.
class TouchCountingView : public View, public TouchResponder {
 public:
  // Each begun touch is counted, so the test can tell which of two overlapping views got the tap.
  void touchesBegan(const TouchList&, const TouchEvent&) override { ++began; }
  int began = 0;
};

TEST_CASE("Touches reach an animating view only when its animation allows user interaction") {
  using Start = std::function<void(View&, uint64_t options)>;
  struct Case {
    const char* name;
    Start start;
  };
  const Case cases[] = {
      {"plain",
       [](View& v, uint64_t options) {
         View::animateWithOptions(1.0, 0, options, [&] { v.setAlpha(0.5); });
       }},
      {"delayed",
       [](View& v, uint64_t options) {
         View::animateWithOptions(0.5, 0.5, options, [&] { v.setAlpha(0.5); });
       }},
      {"spring",
       [](View& v, uint64_t options) {
         View::animateWithSpring(1.0, 0, 0.5, 0, options, [&] { v.setAlpha(0.5); });
       }},
      {"transition",
       [](View& v, uint64_t options) {
         v.setBackgroundColor(Color{1, 0, 0, 1});
         View::transitionWithView(v.shared_from_this(), 1.0,
                                  options | kViewAnimationOptionTransitionCrossDissolve,
                                  [&] { v.setAlpha(0.5); });
       }},
      {"keyframes",
       [](View& v, uint64_t options) {
         View::animateKeyframes(1.0, 0, options, [&] {
           View::addKeyframe(0, 0.2, [&] { v.setAlpha(0.5); });
         });
       }},
  };
  for (const auto& c : cases) {
    for (const bool allow : {false, true}) {
      CAPTURE(c.name);
      CAPTURE(allow);
      ManualTimeScope time(1'700'000'000.0, 100.0);
      auto window = Window::create({0, 0, 100, 100});
      window->setHidden(false);
      auto behind = View::make<TouchCountingView>({0, 0, 100, 100});
      auto front = View::make<TouchCountingView>({0, 0, 50, 50});
      window->addSubview(behind);
      window->addSubview(front);
      TouchInjector fingers(window);
      // A zero options value means the default curve without user interaction, so the animation
      // gets tagged as blocking touches.
      c.start(*front, allow ? uint64_t{kViewAnimationOptionAllowUserInteraction} : uint64_t{0});
      Elapse(time, 0.6);
      CHECK(Opacity(*front) < 1);
      fingers.tap({10, 10});
      CHECK(front->began == (allow ? 1 : 0));
      // A blocked tap is not dropped: it goes to the view behind.
      CHECK(behind->began == (allow ? 0 : 1));
      // Time reaches 1.2, past every case's end, so the presentation value rests at the model's
      // 0.5.
      Elapse(time, 0.6);
      CHECK(Opacity(*front) == 0.5);
      fingers.tap({10, 10});  // the animation is over: the view takes touches again
      CHECK(front->began == (allow ? 2 : 1));
    }
  }
}

}  // namespace
}  // namespace platform

namespace platform {

TEST_CASE("An animated size change runs under bounds.size, an origin change under bounds.origin") {
  ManualTimeScope time;
  auto view = View::create({0, 0, 100, 50});
  // A frame change that moves and resizes the view is animated through bounds.size and position,
  // never through bounds as a whole.
  View::animate(1.0, 0, [&] { view->setFrame({10, 10, 200, 50}); });
  auto size = view->layer()->animationForKey("bounds.size");
  REQUIRE(size);
  CHECK(size->duration() == 1.0);
  CHECK_FALSE(view->layer()->animationForKey("bounds"));
  CHECK_FALSE(view->layer()->animationForKey("bounds.origin"));
  CHECK(view->layer()->animationForKey("position"));
  CHECK(view->frame() == Rect(10, 10, 200, 50));
  // Halfway through under the default ease-in-out curve, the presented width lies strictly between
  // the old value of 100 and the new value of 200.
  time.advanceSeconds(0.5);
  const double presented = view->layer()->presentationLayer()->bounds().size.width;
  CHECK(presented > 100);
  CHECK(presented < 200);

  // Changing the bounds origin is animated under its own dotted key, bounds.origin.
  View::animate(1.0, 0, [&] { view->setBounds({5, 0, 200, 50}); });
  CHECK(view->layer()->animationForKey("bounds.origin"));
  CHECK(view->bounds() == Rect(5, 0, 200, 50));

  // Outside an animation block nothing animates.
  view->layer()->removeAllAnimations();
  // With no context open, actionForLayer returns an empty animation for view keys, so the change
  // applies at once and adds nothing.
  view->setFrame({0, 0, 60, 60});
  CHECK(view->layer()->animationKeys().empty());
  CHECK(view->frame() == Rect(0, 0, 60, 60));
}

}  // namespace platform
