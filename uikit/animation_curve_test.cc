/*
 * Checks the curve helpers against independent math. ReferenceCubic evaluates a cubic Bézier
 * timing curve by bisection, so timing functions and presented opacities can be compared with the
 * expected progress. OnSegment tests collinearity for the straight-chord case. The cases cover
 * curve lookup, the geometry helpers, arc control points including a worked 30° chord, committing
 * end values, and the wrapped view animation calls driven by a manual clock.
 */
#include "uikit/animation_curve.h"

#include <doctest/doctest.h>

#include <cmath>

#include "platform/animation/spring_animation.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/time_source.h"

namespace {

using platform::Point;

// The progress of a cubic Bézier timing curve at an elapsed fraction, solved by bisection on x.
double ReferenceCubic(double c1x, double c1y, double c2x, double c2y, double x) {
  // One coordinate of the Bézier with end values 0 and 1: 3u²t·p1 + 3ut²·p2 + t³.
  auto coordinate = [](double p1, double p2, double t) {
    const double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
  };
  double lo = 0, hi = 1;
  // Sixty halvings shrink [0,1] below double resolution. This relies on x rising with t, which
  // holds when both control x values lie in [0,1].
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2;
    (coordinate(c1x, c2x, mid) < x ? lo : hi) = mid;
  }
  // The y value at the t found for the target x.
  return coordinate(c1y, c2y, (lo + hi) / 2);
}

TEST_CASE("Curve numbers name their timing functions") {
  // 7 is one past the last enumerator.
  CHECK(KRVx_VNTAnimationCurve::animationTimingFunctionForCurve(7) == nullptr);
  struct Case {
    uint64_t curve;
    double c1x, c1y, c2x, c2y;
  };
  const Case cases[] = {
      {KRVx_VNTAnimationCurveLinear, 0, 0, 1, 1},
      {KRVx_VNTAnimationCurveVintrelEaseInOut, 0.4, 0, 0.2, 1},
      {KRVx_VNTAnimationCurveVintrelEaseOut, 0, 0, 0.2, 1},
      {KRVx_VNTAnimationCurveVintrelEaseIn, 0.4, 0, 1, 1},
  };
  for (const auto& c : cases) {
    CAPTURE(c.curve);
    auto timing = KRVx_VNTAnimationCurve::animationTimingFunctionForCurve(c.curve);
    REQUIRE(timing);
    for (double x : {0.1, 0.35, 0.5, 0.8}) {
      CHECK(timing->evaluate(x) ==
            doctest::Approx(ReferenceCubic(c.c1x, c.c1y, c.c2x, c.c2y, x)).epsilon(1e-3));
    }
  }
  // 3 << 16 = 0x30000.
  CHECK(KRVx_ZOVAnimationOptionsFromAnimationCurve(3) == 0x30000);
  CHECK(KRVx_ZOVAnimationOptionsFromAnimationCurve(1) == platform::kViewAnimationOptionCurveEaseIn);
}

TEST_CASE("Point and rectangle helpers") {
  const platform::Rect rect(0, 0, 3, 4);
  // From (0,0) the farthest corner is (3,4), at distance 5.
  CHECK(KRVx_VNTRadiusToCoverRectFromOrigin(rect, {0, 0}) == 5);
  CHECK(KRVx_VNTRadiusToCoverRectFromOrigin(rect, {1, 1}) == 4);  // ⌈√13⌉
  CHECK(KRVx_VNTRadiusToCoverRectFromOrigin(rect, {-1, 0}) == 6);  // ⌈√32⌉, from outside
  CHECK(KRVx_VNTHypotenuseFromRect(platform::Rect(7, 9, 3, 4)) == 5);
  CHECK(KRVx_VNTCenterPointInRect(platform::Rect(10, 20, 4, 6)) == Point{12, 23});
  CHECK(KRVx_VNTDistanceFromPointToPoint({1, 1}, {4, 5}) == 5);
}

// Zero cross product means p lies on the line through a and b; whether it lies between them is not
// checked.
bool OnSegment(Point p, Point a, Point b) {
  const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
  return std::fabs(cross) < 1e-9;
}

TEST_CASE("Curved paths bow the chord into an arc") {
  // Equal points give the point itself.
  auto same = KRVx_VNTAnimationCurve::vintrelArcFromPoint({5, 5}, {5, 5}, 10, 90);
  CHECK(same.first == Point{5, 5});
  CHECK(same.second == Point{5, 5});

  // A horizontal chord bulges towards larger y, both ways round, by the height of the
  // 10-degree arc over it.
  for (auto [a, b] : {std::pair{Point{0, 0}, Point{100, 0}}, std::pair{Point{100, 0}, Point{0, 0}}}) {
    auto path = KRVx_VNTAnimationCurve::curvedPathFromPoint(a, b);
    CHECK(path.start == a);
    CHECK(path.end == b);
    CHECK(path.control1.y > 0);
    CHECK(path.control2.y > 0);
    CHECK(path.control1.y == doctest::Approx(path.control2.y));
  }

  // A vertical chord stays straight: the control points lie on it.
  for (auto [a, b] : {std::pair{Point{3, 0}, Point{3, 80}}, std::pair{Point{3, 80}, Point{3, -10}}}) {
    auto path = KRVx_VNTAnimationCurve::curvedPathFromPoint(a, b);
    CHECK(OnSegment(path.control1, a, b));
    CHECK(OnSegment(path.control2, a, b));
  }

  // A chord at 30 degrees to the x axis: the apex of the isosceles triangle with 30-degree base
  // angles lies h·tan 30° from the midpoint, on the x axis's side; the arms run towards it with
  // the quarter-circle constant scaled for a 30-degree half-angle: h / cos 60° · k · 60/90.
  const double length = 120;
  const double pi = std::acos(-1.0);
  // At 30°, m/D = cos 30°, so a = 30° and the doubled arc of 60° stays inside 10..90.
  const double c = std::cos(pi / 6), s = std::sin(pi / 6);
  const Point p1{10, 20};
  const Point p2{10 + length * c, 20 + length * s};
  const double h = length / 2;
  const Point mid{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
  const double rise = h * std::tan(pi / 6);
  // For this rising chord, (sin, −cos) is the unit normal that points towards the x axis.
  const Point apex{mid.x + rise * s, mid.y - rise * c};  // the normal towards the x axis
  const double arm = h / std::cos(pi / 3) * 0.5522847771644592 * (60.0 / 90.0);
  auto toward = [arm](Point from, Point to) {
    const double d = std::hypot(to.x - from.x, to.y - from.y);
    return Point{from.x + arm * (to.x - from.x) / d, from.y + arm * (to.y - from.y) / d};
  };
  const Point expected1 = toward(p1, apex);
  const Point expected2 = toward(p2, apex);
  auto path = KRVx_VNTAnimationCurve::curvedPathFromPoint(p1, p2);
  CHECK(path.control1.x == doctest::Approx(expected1.x));
  CHECK(path.control1.y == doctest::Approx(expected1.y));
  CHECK(path.control2.x == doctest::Approx(expected2.x));
  CHECK(path.control2.y == doctest::Approx(expected2.y));
}

TEST_CASE("Committing an animation writes its end values into the layer model") {
  auto layer = platform::Layer::create();
  // The setup runs without actions, so the layer starts with no animations.
  KRVx_VNTAnimation::applyPropertiesWithoutAnimation([&] {
    layer->setPosition({10, 10});
    layer->setOpacity(1);
  });
  REQUIRE(layer->animationKeys().empty());

  auto opacity = platform::BasicAnimation::withKeyPath(platform::kLayerOpacityKey);
  opacity->setToValue(platform::Value(0.5));
  auto position = platform::BasicAnimation::withKeyPath(platform::kLayerPositionKey);
  position->setToValue(platform::Value(platform::Value::Array{5.0, 5.0}));
  position->setAdditive(true);
  auto frames = platform::KeyframeAnimation::withKeyPath(platform::kLayerPositionKey);
  frames->setValues({platform::Value::Array{0.0, 0.0}, platform::Value::Array{40.0, 30.0}});
  auto group = platform::AnimationGroup::create();
  // The group holds a plain opacity animation and an additive position animation. The keyframe
  // animation is committed on its own later.
  group->setAnimations({opacity, position});

  KRVx_VNTAnimation::commitAnimation(group, *layer);
  CHECK(layer->opacity() == 0.5);
  CHECK(layer->position() == Point{10, 10});
  CHECK(layer->animationKeys().empty());

  KRVx_VNTAnimation::commitAnimation(frames, *layer);
  CHECK(layer->position() == Point{40, 30});
  // After a flush there are still no animations, so the writes scheduled no implicit ones.
  platform::Transaction::flush();
  CHECK(layer->animationKeys().empty());
}

TEST_CASE("View animations run on the kit curve through the enclosing transaction") {
  platform::ManualTimeScope time;
  auto view = platform::View::create(platform::Rect(0, 0, 10, 10));
  view->setAlpha(0);
  KRVx_vnt_animateWithDuration(1.0, KRVx_VNTAnimationCurveVintrelEaseInOut,
                               [&] { view->setAlpha(1); });
  // The model value is the end value at once; only the presentation follows the curve.
  CHECK(view->alpha() == 1);
  double elapsed = 0;
  for (double x : {0.2, 0.5, 0.8}) {
    // Steps by the difference, so the time is cumulative: 0.2, then 0.5, then 0.8.
    time.advanceSeconds(x - elapsed);
    elapsed = x;
    CAPTURE(x);
    CHECK(view->layer()->presentationLayer()->opacity() ==
          doctest::Approx(ReferenceCubic(0.4, 0, 0.2, 1, x)).epsilon(1e-3));
  }

  // With no kit curve (number 7) the block runs on the linear curve.
  auto other = platform::View::create(platform::Rect(0, 0, 10, 10));
  other->setAlpha(0);
  // Curve 7 has no timing function. The begin-from-current-state bit passes through, and at 0.25 s
  // the opacity is 0.25, as on a linear curve.
  KRVx_vnt_animateWithDuration(1.0, 0, 7, platform::kViewAnimationOptionBeginFromCurrentState,
                               [&] { other->setAlpha(1); });
  time.advanceSeconds(0.25);
  CHECK(other->layer()->presentationLayer()->opacity() == doctest::Approx(0.25));
}

TEST_CASE("Springs, transitions, system animations and keyframes run under the kit curve") {
  // Each case starts its animation of one second on a fresh view inside a container with the
  // caller's options (an ease-in curve and user interaction allowed), and answers the progress
  // the view presents, from 0 to 1, after 0.4 s.
  using Progress = std::function<double()>;
  using Start = std::function<Progress(const std::shared_ptr<platform::View>& view,
                                       const std::shared_ptr<platform::View>& container,
                                       uint64_t options)>;
  constexpr uint64_t kCurve = KRVx_VNTAnimationCurveVintrelEaseOut;
  // The kit ease-out's progress 0.4 s into a one-second animation.
  const double eased = ReferenceCubic(0, 0, 0.2, 1, 0.4);
  auto coverOpacity = [](const std::shared_ptr<platform::View>& view) -> Progress {
    // The old look lies over everything else of the view.
    return [view] {
      return 1 - view->layer()->sublayers().back()->presentationLayer()->opacity();
    };
  };
  struct Case {
    const char* name;
    Start start;
    double expected;
  };
  const Case cases[] = {
      {"spring",
       [](auto view, auto, uint64_t options) -> Progress {
         KRVx_vnt_animateWithSpring(1.0, 0, kCurve, 0.5, 1, options, [&] { view->setAlpha(0); });
         return [view] { return 1 - view->layer()->presentationLayer()->opacity(); };
       },
       platform::SpringProgress(0.4, 1.0, 0.5, 1)},  // a spring keeps its own motion
      {"transition",
       [&](auto view, auto, uint64_t options) {
         KRVx_vnt_transitionWithView(view, 1.0, kCurve,
                                     options | platform::kViewAnimationOptionTransitionCurlDown,
                                     [&] { view->setBackgroundColor(platform::Color{0, 1, 0, 1}); });
         return coverOpacity(view);
       },
       eased},
      {"transition between views",
       [&](auto view, auto container, uint64_t options) {
         auto incoming = platform::View::create(platform::Rect(0, 0, 10, 10));
         KRVx_vnt_transitionFromView(
             view, incoming, 1.0, kCurve,
             options | platform::kViewAnimationOptionTransitionCrossDissolve);
         return coverOpacity(container);
       },
       eased},
      {"system delete",
       [](auto view, auto, uint64_t options) -> Progress {
         KRVx_vnt_performSystemAnimation(platform::SystemAnimation::kDelete, {view}, kCurve,
                                         options, nullptr);
         return [view] { return 1 - view->layer()->presentationLayer()->opacity(); };
       },
       ReferenceCubic(0, 0, 0.2, 1, 0.4 / platform::View::kSystemAnimationDuration)},
      {"keyframe",
       [](auto view, auto, uint64_t options) -> Progress {
         // The keyframe takes the first half of the duration on the kit curve.
         platform::View::animateKeyframes(1.0, 0, options, [&] {
           KRVx_vnt_addKeyframe(0, 0.5, kCurve, [&] { view->setAlpha(0); });
         });
         return [view] { return 1 - view->layer()->presentationLayer()->opacity(); };
       },
       ReferenceCubic(0, 0, 0.2, 1, 0.8)},
  };
  for (const auto& c : cases) {
    CAPTURE(std::string(c.name));
    platform::ManualTimeScope time;
    auto container = platform::View::create(platform::Rect(0, 0, 40, 40));
    auto view = platform::View::create(platform::Rect(0, 0, 10, 10));
    view->setBackgroundColor(platform::Color{1, 0, 0, 1});
    container->setBackgroundColor(platform::Color{0, 0, 0, 1});
    container->addSubview(view);
    const auto progress =
        c.start(view, container,
                platform::kViewAnimationOptionCurveEaseIn |
                    platform::kViewAnimationOptionAllowUserInteraction);
    // Every case is read at the same moment, 0.4 s after it starts.
    time.advanceSeconds(0.4);
    CHECK(progress() == doctest::Approx(c.expected).epsilon(1e-3));
    // The caller's other bits stay: the animating view still takes touches.
    CHECK_FALSE(view->isAnimationBlockingTouches());
  }
}

}  // namespace
