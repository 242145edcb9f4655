/*
 * Exercises the ink layer and its ripples through their public calls under a manual clock: the
 * circle's layout, what a spread renders, the radius draw, the enter and exit animations, the
 * order of completion blocks and the exit timing helpers. Each timed case builds a layer with
 * InkLayer, spreads or evaporates, advances time with Elapse and reads the presentation layer
 * through Presented or PresentedPosition, so the checks see what is drawn at that moment. Most
 * expected numbers come from a 100 × 40 layer, whose ripple radius is half its diagonal,
 * 53.851648, and whose points shift by (3.851648, 33.851648) into the composite circle.
 */
#include "uikit/ink_layer.h"

#include <doctest/doctest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/animation/layer_renderer.h"
#include "platform/foundation/time_source.h"
#include "platform/graphics/image.h"
#include "uikit/elapse_test_support.h"

namespace ink_layer_cases {

using krv_testing::Elapse;
using platform::Point;
using platform::Rect;

// Opaque red: when rendered it reads back as 0xFF0000FF, with red in the top byte and alpha in the
// bottom byte.
constexpr platform::Color kRed{1, 0, 0, 1};

// Bounded layers also mask to their bounds. Unbounded ones let the foreground disc spill past the
// layer, so only the composite circle's own mask clips it.
std::shared_ptr<KRVx_WKCInkLayer> InkLayer(const Rect& frame, bool bounded = true) {
  auto layer = KRVx_WKCInkLayer::create();
  layer->setFrame(frame);
  layer->setBounded(bounded);
  layer->setMasksToBounds(bounded);
  layer->setInkColor(kRed);
  return layer;
}

// Position is a two-component value. This reads the x and y that the presentation layer shows at
// the current clock time, not the model value.
Point PresentedPosition(const platform::Layer& layer) {
  const platform::Value value = layer.presentationLayer()->valueForKey(platform::kLayerPositionKey);
  return {value.at(0).doubleValue(), value.at(1).doubleValue()};
}

double Presented(const platform::Layer& layer, const char* key) {
  return layer.presentationLayer()->valueForKey(key).doubleValue();
}

TEST_CASE("The ink circle is centred on the bounds and masked round") {
  struct Case {
    Rect frame;
    double maxRadius;
    double radius;
    Rect composite;
  };
  // A maximum of 0 or -4 leaves the half-diagonal, and the frame origin (5, 7) changes nothing
  // because the circle is laid out in bounds coordinates. With 30 the square sits at (50 − 30, 20
  // − 30) = (20, -10), 60 across. For 40 × 300 the diagonal is √91600 ≈ 302.65.
  const Case cases[] = {
      // Half the diagonal of 100 × 40.
      {{0, 0, 100, 40}, 0, 53.851648, {-3.851648, -33.851648, 107.703296, 107.703296}},
      {{5, 7, 100, 40}, -4, 53.851648, {-3.851648, -33.851648, 107.703296, 107.703296}},
      {{0, 0, 100, 40}, 30, 30, {20, -10, 60, 60}},
      {{0, 0, 40, 300}, 0, 151.327460, {-131.327460, -1.327460, 302.654919, 302.654919}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.frame.size.width);
    CAPTURE(c.maxRadius);
    auto layer = InkLayer(c.frame);
    layer->setMaxRippleRadius(c.maxRadius);
    CHECK(layer->rippleRadius() == doctest::Approx(c.radius));
    const Rect composite = layer->compositeRipple()->frame();
    CHECK(composite.origin.x == doctest::Approx(c.composite.origin.x));
    CHECK(composite.origin.y == doctest::Approx(c.composite.origin.y));
    CHECK(composite.size.width == doctest::Approx(c.composite.size.width));
    CHECK(composite.size.height == doctest::Approx(c.composite.size.height));
    REQUIRE(layer->compositeRipple()->mask());
    // No implicit animation moves the circle into place.
    CHECK(layer->compositeRipple()->animationKeys().empty());
  }

  // New bounds of 60 × 80 have a diagonal of 100, so the radius is 50 around (30, 40): origin x =
  // 30 − 50 = -20, width 100.
  SUBCASE("a size change lays the circle out again") {
    auto layer = InkLayer({0, 0, 100, 40});
    layer->setBounds({0, 0, 60, 80});
    CHECK(layer->compositeRipple()->frame().origin.x == doctest::Approx(-20));
    CHECK(layer->compositeRipple()->frame().size.width == doctest::Approx(100));
  }
}

TEST_CASE("A spread shows ink only inside the round composite circle") {
  platform::ManualTimeScope time(1'700'000'000.0, 50.0);
  // Unbounded, so that the grown foreground disc (over 300 points) covers the whole circle and
  // only the circle's mask keeps it round.
  auto layer = InkLayer({0, 0, 100, 40}, false);
  // With radius 15 the circle's square spans x 35..65 and y 5..35 around (50, 20). The probes test
  // a point inside the disc, (36, 6) inside the square but √(14² + 14²) ≈ 19.8 from the centre,
  // and a point outside both.
  layer->setMaxRippleRadius(15);
  layer->spreadFromPoint({50, 20}, nullptr);
  Elapse(time, 0.7);  // both ripples have grown and faded in
  platform::LayerRenderer renderer;
  renderer.setDrawsPresentation(true);
  auto image = renderer.renderImage(*layer);
  REQUIRE(image);
  CHECK(image->rgbaAt(50, 20) == 0xFF0000FF);
  CHECK(image->rgbaAt(50, 7) == 0xFF0000FF);   // 13 points from the centre
  CHECK((image->rgbaAt(36, 6) & 0xFF) == 0);   // a corner of the circle's square, outside it
  CHECK((image->rgbaAt(10, 20) & 0xFF) == 0);  // beyond the radius
}

TEST_CASE("The foreground radius is drawn uniformly from 315 to 350 points") {
  CHECK(KRVx_WKCInkLayerForegroundRipple::radiusForDraw(0) == doctest::Approx(315));
  CHECK(KRVx_WKCInkLayerForegroundRipple::radiusForDraw(5000) == doctest::Approx(332.5));
  CHECK(KRVx_WKCInkLayerForegroundRipple::radiusForDraw(10000) == doctest::Approx(350));
  // Single-precision constants widened: 0.9f is a little below 0.9.
  CHECK(KRVx_WKCInkLayerForegroundRipple::radiusForDraw(0) == double(0.9f) * 350);

  // Seeding the shared generator makes the draw repeatable. The preset radius of 10 is replaced,
  // because the foreground setup draws its own.
  auto draw = [](uint32_t seed) {
    KRVx_WKCInkLayerForegroundRipple::radiusGenerator().seed(seed);
    auto ripple = KRVx_WKCInkLayerForegroundRipple::create();
    ripple->setRadius(10);
    ripple->setupRipple();
    return ripple->radius();
  };
  for (uint32_t seed : {1u, 2u, 77u}) {
    const double radius = draw(seed);
    CHECK(radius >= 315);
    CHECK(radius <= 350);
    // The same seed twice gives the same radius, so the draw depends only on the generator's
    // state.
    CHECK(draw(seed) == radius);
  }
  // The disc is a square frame of twice the radius with the circle in it.
  auto ripple = KRVx_WKCInkLayerBackgroundRipple::create();
  ripple->setRadius(20);
  ripple->setColor(kRed);
  ripple->setupRipple();
  // Radius 20 gives a 40 × 40 square at the origin. An empty key list shows that the setup added
  // no implicit animations.
  CHECK(ripple->frame() == Rect(0, 0, 40, 40));
  CHECK(ripple->fillColor() == kRed);
  CHECK(ripple->animationKeys().empty());
}

TEST_CASE("Ripples enter: the background fades in, the foreground travels to the centre") {
  platform::ManualTimeScope time(1'700'000'000.0, 50.0);

  SUBCASE("bounded: the foreground stays hidden while the finger is down") {
    auto layer = InkLayer({0, 0, 100, 40});
    layer->spreadFromPoint({10, 10}, nullptr);
    auto background = layer->backgroundRipple();
    auto foreground = layer->foregroundRipple();
    REQUIRE(background);
    REQUIRE(foreground);
    CHECK(background->rippleState() == KRVx_WKCInkLayerRippleStateEntered);
    CHECK(background->superlayer() == layer->compositeRipple());
    CHECK(foreground->superlayer() == layer->compositeRipple());
    // The background takes the layer's own radius, so it covers the whole composite circle.
    CHECK(background->radius() == doctest::Approx(53.851648));
    // The background opacity is half way at 0.3 s and full by 0.7 s. The bounded foreground keeps
    // opacity and scale at 0 until the touch ends.
    Elapse(time, 0.3);
    CHECK(Presented(*background, platform::kLayerOpacityKey) == doctest::Approx(0.5));
    CHECK(Presented(*foreground, platform::kLayerOpacityKey) == 0);
    CHECK(Presented(*foreground, "transform.scale") == 0);
    Elapse(time, 0.4);
    CHECK(Presented(*background, platform::kLayerOpacityKey) == doctest::Approx(1));
  }

  SUBCASE("unbounded: from the touch point to the centre, or the custom centre") {
    struct Case {
      bool custom;
      Point end;  // composite-circle coordinates
    };
    // The default end is the layer's centre (50, 20) shifted into the circle. The custom centre
    // (80, 10) becomes (83.85, 43.85) the same way.
    for (const Case& c :
         {Case{false, {53.851648, 53.851648}}, Case{true, {83.851648, 43.851648}}}) {
      CAPTURE(c.custom);
      auto layer = InkLayer({0, 0, 100, 40}, false);
      layer->setUseCustomInkCenter(c.custom);
      layer->setCustomInkCenter({80, 10});
      layer->spreadFromPoint({10, 10}, nullptr);
      auto foreground = layer->foregroundRipple();
      // The growth lasts √(R / 1024) s, which for R between 315 and 350 is about 0.55 to 0.58 s.
      // The fade-in is a fixed 0.12 s.
      const double d = std::sqrt(foreground->radius() / 1024);
      CHECK(foreground->foregroundScaleAnim()->duration() == doctest::Approx(d));
      CHECK(foreground->foregroundPositionAnim()->duration() == doctest::Approx(d));
      CHECK(foreground->foregroundOpacityAnim()->duration() == doctest::Approx(0.12));
      // Before the key time 0.08 the disc waits at the touch point, converted into the circle.
      Elapse(time, 0.02);
      CHECK(PresentedPosition(*foreground).x == doctest::Approx(13.851648));
      CHECK(PresentedPosition(*foreground).y == doctest::Approx(43.851648));
      // After 0.72 s in total every enter animation has ended and, because they fill forwards,
      // each holds its last value.
      Elapse(time, 0.7);
      CHECK(PresentedPosition(*foreground).x == doctest::Approx(c.end.x));
      CHECK(PresentedPosition(*foreground).y == doctest::Approx(c.end.y));
      CHECK(Presented(*foreground, "transform.scale") == doctest::Approx(1));
      CHECK(Presented(*foreground, platform::kLayerOpacityKey) == doctest::Approx(1));
    }
  }
}

TEST_CASE("Completion blocks run in order when the foreground exit finishes") {
  platform::ManualTimeScope time(1'700'000'000.0, 50.0);
  auto layer = InkLayer({0, 0, 100, 40});
  std::string runs;
  auto record = [&runs](char c) { return [&runs, c] { runs += c; }; };

  // The X block never runs: after the first press the runs read only AB, so the later evaporate's
  // block took its place.
  layer->evaporateWithCompletion(record('X'));  // nothing to evaporate: stored, not run
  Elapse(time, 1);
  CHECK(runs.empty());

  layer->spreadFromPoint({10, 10}, record('A'));
  Elapse(time, 0.2);
  layer->evaporateWithCompletion(record('B'));
  // Evaporating detaches both ripples from the layer at once. They keep animating inside the
  // circle until they remove themselves.
  CHECK_FALSE(layer->foregroundRipple());
  CHECK_FALSE(layer->backgroundRipple());
  // Bounded: the opacity (0.4 s) ends before the scale (0.8 s), which reports.
  Elapse(time, 0.79);
  CHECK(runs.empty());
  // 0.79 + 0.02 = 0.81 s passes the 0.8 s scale exit. The spread's block runs before the
  // evaporate's, and the finished ripples have left the circle.
  Elapse(time, 0.02);
  CHECK(runs == "AB");
  CHECK(layer->compositeRipple()->sublayers().empty());

  // The blocks stay stored: a second press runs its own, then the evaporate block kept from the
  // first press, then its evaporate-to-point block.
  runs.clear();
  layer->spreadFromPoint({90, 30}, record('C'));
  Elapse(time, 0.1);
  layer->evaporateToPoint({50, 20}, record('D'));
  // 0.1 + 0.81 s again covers the 0.8 s bounded exit, so all three stored blocks have run.
  Elapse(time, 0.81);
  CHECK(runs == "CBD");

  SUBCASE("an unanimated reset runs none and leaves the ripples hidden in the circle") {
    runs.clear();
    layer->spreadFromPoint({10, 10}, record('E'));
    auto background = layer->backgroundRipple();
    auto foreground = layer->foregroundRipple();
    Elapse(time, 0.1);
    // reset(false) exits without animation. The animations stop, the ripples are hidden in place
    // and stay sublayers, and no completion block runs even 2 s later.
    layer->reset(false);
    Elapse(time, 2);
    CHECK(runs.empty());
    CHECK(foreground->superlayer() == layer->compositeRipple());
    CHECK(background->superlayer() == layer->compositeRipple());
    CHECK(foreground->animationKeys().empty());
    CHECK(Presented(*background, platform::kLayerOpacityKey) == 0);
    CHECK(Presented(*foreground, platform::kLayerOpacityKey) == 0);
    CHECK(foreground->rippleState() == KRVx_WKCInkLayerRippleStateExited);
  }
}

TEST_CASE("Exit timings") {
  SUBCASE("unbounded foreground: the longer of scale and opacity reports") {
    struct Case {
      double radius, opacity, scale;
      double opacityDuration, scaleDuration;
      bool scaleReports;
    };
    // Opacity 0.1 gives 1/3 s and full opacity 0.633 s, while a fully grown disc of 315 still
    // scales for 0.3 s. In the first case the scale (0.574 s) outlasts the opacity, so it reports;
    // in the others the opacity does.
    const Case cases[] = {
        {350, 0.1, 0.05, 0.333333, 0.574150, true},  // right after the press began
        {315, 1, 1, 0.633333, 0.3, false},           // fully grown
        {350, 1, 0.5, 0.633333, 0.498889, false},
    };
    for (const Case& c : cases) {
      CAPTURE(c.opacity);
      CAPTURE(c.scale);
      const auto exit =
          KRVx_WKCInkLayerForegroundRipple::unboundedExit(c.radius, c.opacity, c.scale);
      CHECK(exit.opacityDuration == doctest::Approx(c.opacityDuration).epsilon(1e-5));
      CHECK(exit.scaleDuration == doctest::Approx(c.scaleDuration).epsilon(1e-5));
      CHECK(exit.scaleReports == c.scaleReports);
    }
  }

  SUBCASE("background: bounded rises to full before it fades") {
    struct Case {
      double opacity;
      bool bounded;
      std::vector<double> values, keyTimes;
      double duration;
    };
    // The rise takes 0.12 s per unit of missing opacity. From 0.5 it lasts 0.06 s, giving 0.48 +
    // 0.06 = 0.54 s with the peak at key time 0.06 / 0.54. From full there is no rise, and an
    // unbounded exit fades straight over 0.48 s.
    const Case cases[] = {
        {0.5, true, {0.5, 1, 0}, {0, 0.06 / 0.54, 1}, 0.54},
        {1, true, {1, 1, 0}, {0, 0, 1}, 0.48},
        {0, true, {0, 1, 0}, {0, 0.12 / 0.6, 1}, 0.6},
        {0.3, false, {0.3, 0}, {0, 1}, 0.48},
    };
    for (const Case& c : cases) {
      CAPTURE(c.opacity);
      CAPTURE(c.bounded);
      const auto exit = KRVx_WKCInkLayerBackgroundRipple::exitForOpacity(c.opacity, c.bounded);
      REQUIRE(exit.values.size() == c.values.size());
      for (size_t i = 0; i < c.values.size(); ++i) {
        CHECK(exit.values[i] == doctest::Approx(c.values[i]));
        CHECK(exit.keyTimes[i] == doctest::Approx(c.keyTimes[i]));
      }
      CHECK(exit.duration == doctest::Approx(c.duration));
    }
  }

  SUBCASE("a running unbounded press exits from what it shows") {
    platform::ManualTimeScope time(1'700'000'000.0, 50.0);
    auto layer = InkLayer({0, 0, 100, 40}, false);
    int done = 0;
    layer->spreadFromPoint({10, 10}, [&done] { ++done; });
    auto foreground = layer->foregroundRipple();
    // At 0.06 s the 0.12 s fade-in is half way, so the exit starts from opacity 0.5 and a small
    // scale.
    Elapse(time, 0.06);
    const double opacity = Presented(*foreground, platform::kLayerOpacityKey);
    const double scale = Presented(*foreground, "transform.scale");
    CHECK(opacity == doctest::Approx(0.5));
    layer->evaporateWithCompletion(nullptr);
    const auto expected =
        KRVx_WKCInkLayerForegroundRipple::unboundedExit(foreground->radius(), opacity, scale);
    CHECK(foreground->animationForKey("foregroundOpacityAnim")->duration() ==
          doctest::Approx(expected.opacityDuration));
    CHECK(foreground->animationForKey("foregroundScaleAnim")->duration() ==
          doctest::Approx(expected.scaleDuration));
    CHECK(foreground->animationForKey("foregroundPositionAnim")->duration() ==
          doctest::Approx(expected.scaleDuration));
    // The disc fades from where it was rather than jumping.
    CHECK(Presented(*foreground, platform::kLayerOpacityKey) == doctest::Approx(opacity));
    // The completion waits for the scale exit, the longer part here. Checking 0.01 s either side
    // of its end tells "not yet run" from "run exactly once".
    Elapse(time, expected.scaleDuration - 0.01);
    CHECK(done == 0);
    Elapse(time, 0.02);
    CHECK(done == 1);
    // Once the exit finishes, the disc removes itself from the circle.
    CHECK_FALSE(foreground->superlayer());
  }

  SUBCASE("a bounded exit travels 30 % of the way to the centre") {
    platform::ManualTimeScope time(1'700'000'000.0, 50.0);
    auto layer = InkLayer({0, 0, 100, 40});
    layer->spreadFromPoint({10, 10}, nullptr);
    auto foreground = layer->foregroundRipple();
    Elapse(time, 0.2);
    layer->evaporateToPoint({90, 30}, nullptr);
    // From the evaporate point (93.85, 63.85) towards the centre (53.85, 53.85).
    CHECK(PresentedPosition(*foreground).x == doctest::Approx(93.851648));
    // After 0.35 s the move has ended. 30 % of the gap (-40, -10) to the centre is (-12, -3).
    Elapse(time, 0.35);
    CHECK(PresentedPosition(*foreground).x == doctest::Approx(93.851648 - 0.3 * 40).epsilon(1e-4));
    CHECK(PresentedPosition(*foreground).y == doctest::Approx(63.851648 - 0.3 * 10).epsilon(1e-4));
  }
}

TEST_CASE("The ink deceleration curve") {
  auto curve = KRVx_WKCInkLayerRipple::logDecelerateEasing();
  // The checks compare against widened single-precision constants, so exact equality holds.
  CHECK(curve->controlPointX(1) == double(0.157f));
  CHECK(curve->controlPointY(1) == double(0.72f));
  CHECK(curve->controlPointX(2) == double(0.386f));
  CHECK(curve->controlPointY(2) == double(0.987f));
  // Fast at first: well past half way at a quarter of the time.
  CHECK(curve->evaluate(0.25) > 0.6);
}

}  // namespace ink_layer_cases
