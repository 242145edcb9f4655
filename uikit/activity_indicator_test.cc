/*
 * Tests the activity indicator by hosting it in a window, driving a manual clock with Elapse and
 * reading back rendered pixels or layer animations. InWindow builds the window and indicator pair
 * that most cases share. ArcColor renders the presentation tree and picks its most opaque pixel,
 * and Rgb and Near compare that colour with an expected one within a per-channel tolerance. Two
 * delegate classes count finish callbacks; one of them answers only the older callback. The cases
 * cover clamping, layout direction, colour cycling, the stop fade with its delegate report,
 * pausing, and the switch to determinate mode.
 */
#include "uikit/activity_indicator.h"

#include <doctest/doctest.h>

#include <cmath>
#include <vector>

#include "platform/animation/layer_renderer.h"
#include "platform/foundation/application.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/graphics/image.h"
#include "platform/ui/interface_environment.h"
#include "uikit/elapse_test_support.h"

namespace {

using platform::Color;

// One arc cycle in seconds: 4/3 is computed in float and then widened, so it carries float
// rounding. The tests step through half and whole cycles, adding 0.01 s to land just past a cycle
// boundary.
const double kCycle = static_cast<double>(4.0f / 3.0f);

using krv_testing::Elapse;

// Holding the window keeps the indicator in a window hierarchy for as long as the case keeps this
// value.
struct Shown {
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<KRVx_VNTActivityIndicator> indicator;
};

// Places a 48×48 indicator in a 100×100 window. The default empty weak pointer leaves the
// indicator with no delegate. Laying out here gives the layers their geometry before the first
// render or animation check.
Shown InWindow(std::weak_ptr<VNTActivityIndicatorDelegate> delegate = {}) {
  Shown shown;
  shown.window = platform::Window::create(platform::Rect(0, 0, 100, 100));
  shown.indicator =
      KRVx_VNTActivityIndicator::initWithFrame(platform::Rect(0, 0, 48, 48), std::move(delegate));
  shown.window->addSubview(shown.indicator);
  shown.indicator->layoutIfNeeded();
  return shown;
}

// The colour of the arc as drawn now: the most opaque pixel's colour, or none when nothing
// shows.
std::optional<uint32_t> ArcColor(const KRVx_VNTActivityIndicator& indicator) {
  platform::LayerRenderer renderer;
  // Drawing presentation values makes in-flight animations show in the image, rather than only the
  // model values.
  renderer.setDrawsPresentation(true);
  auto image = renderer.renderImage(*indicator.layer());
  uint32_t best = 0;
  for (int y = 0; y < image->pixelHeight(); ++y) {
    for (int x = 0; x < image->pixelWidth(); ++x) {
      const uint32_t pixel = image->rgbaAt(x, y);
      // The low byte of each RGBA word is alpha, so this keeps the pixel with the highest alpha;
      // ties keep the first pixel found.
      if ((pixel & 0xFF) > (best & 0xFF)) best = pixel;
    }
  }
  // Under 200 of 255 counts as nothing shown, so faint edges or a fading arc read as empty.
  if ((best & 0xFF) < 200) return std::nullopt;
  // Dropping the alpha byte leaves 0xRRGGBB, the same layout Rgb produces.
  return best >> 8;
}

// Rounds each 0–1 component to a byte, e.g. red 1, green 0, blue 0 gives 0xFF0000.
uint32_t Rgb(const Color& c) {
  auto byte = [](double v) { return static_cast<uint32_t>(std::lround(v * 255)); };
  return byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
}

// Each of the three colour bytes may differ by at most 6. For example, 0xFF0000 and 0xF90000 pass,
// and 0xF80000 does not.
bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 6) return false;
  }
  return true;
}

// Counts the current finish callback.
class IndicatorListener : public VNTActivityIndicatorDelegate {
 public:
  void activityIndicatorAnimationDidFinish(KRVx_VNTActivityIndicator&) override { ++finished; }
  int finished = 0;
};

// Declines the current callback and accepts the older one, so the indicator has to fall back to
// loadingAnimationFinished.
class OldListener : public VNTActivityIndicatorDelegate {
 public:
  bool respondsToActivityIndicatorAnimationDidFinish() const override { return false; }
  bool respondsToLoadingAnimationFinished() const override { return true; }
  void loadingAnimationFinished(KRVx_VNTActivityIndicator&) override { ++finished; }
  int finished = 0;
};

// A 24-point frame gives radius 12. The minimum stroke difference is 2 points over the
// circumference 2π·12. Radii clamp to 8..72 and progress to 0..1.
TEST_CASE("Indicator radius, stroke fraction and progress are clamped and kept") {
  auto indicator = KRVx_VNTActivityIndicator::initWithFrame(platform::Rect(0, 0, 24, 24));
  CHECK(indicator->radius() == 12);
  CHECK(indicator->minStrokeDifference() == doctest::Approx(2 / (24 * M_PI)));
  struct Case {
    double asked, kept;
  };
  for (const Case& c : {Case{5, 8}, Case{100, 72}, Case{30, 30}}) {
    indicator->setSpinnerRadius(c.asked);
    CHECK(indicator->radius() == c.kept);
    CHECK(indicator->spinnerRadius() == c.kept);
  }
  for (const Case& c : {Case{1.5, 1}, Case{-1, 0}, Case{0.25, 0.25}}) {
    indicator->setProgress(c.asked);
    CHECK(indicator->progress() == c.kept);
  }
  CHECK(KRVx_VNTActivityIndicator::normalizedRotationForCycle(1) == doctest::Approx(0.6));
  CHECK(KRVx_VNTActivityIndicator::normalizedRotationForCycle(3) == doctest::Approx(0.8));
  indicator->setTrackEnabled(true);
  CHECK_FALSE(indicator->trackLayer()->isHidden());
  indicator->setStrokeColor(Color{1, 0, 0, 1});
  // The track takes the stroke colour at alpha 0.3.
  CHECK(indicator->trackLayer()->strokeColor() == Color{1, 0, 0, 0.3});
}

// The layout direction is global, so the case restores it. CHECK does not end the case, so the
// restore runs even when a check fails.
TEST_CASE("The indicator spins clockwise in a right-to-left application too") {
  const auto before = platform::InterfaceEnvironment::layoutDirection();
  platform::InterfaceEnvironment::setLayoutDirection(
      platform::UserInterfaceLayoutDirection::kRightToLeft);
  auto indicator = KRVx_VNTActivityIndicator::initWithFrame(platform::Rect(0, 0, 24, 24));
  CHECK(indicator->semanticContentAttribute() ==
        platform::SemanticContentAttribute::kForceLeftToRight);
  CHECK(indicator->effectiveUserInterfaceLayoutDirection() ==
        platform::UserInterfaceLayoutDirection::kLeftToRight);
  platform::InterfaceEnvironment::setLayoutDirection(before);
}

// Colours repeat every four cycles while cycle numbers wrap after five, so six cycles show colours
// 0–3, 0, 1 with numbers 0–4, 0.
TEST_CASE("The spinning arc cycles through the four colours and five cycle numbers") {
  platform::ManualTimeScope time(1'700'000'000.0, 100.0);
  auto shown = InWindow();
  auto& indicator = *shown.indicator;
  // Before startAnimating, nothing reaches the alpha threshold.
  CHECK_FALSE(ArcColor(indicator));
  indicator.startAnimating();
  const auto& colors = KRVx_VNTActivityIndicator::defaultColors();
  std::vector<int64_t> cycles;
  for (int i = 0; i < 6; ++i) {
    CAPTURE(i);
    cycles.push_back(indicator.cycleCount());
    // Half way through a cycle the arc is long and in the cycle's colour.
    Elapse(time, kCycle / 2);
    auto color = ArcColor(indicator);
    REQUIRE(color);
    CHECK(Near(*color, Rgb(colors[i % 4])));
    // The rest of the cycle plus 0.01 s steps into the next cycle before the next count is read.
    Elapse(time, kCycle / 2 + 0.01);
  }
  CHECK(cycles == std::vector<int64_t>{0, 1, 2, 3, 4, 0});

  // A colour group holds the arc in its regular colour.
  indicator.setStrokeColorGroup(KRVx_VNTColorGroup::orvaneGreenColors());
  // One full cycle lets the group's colour take over the running arc.
  Elapse(time, kCycle + 0.01);
  CHECK(indicator.strokeLayer()->strokeColor() ==
        KRVx_VNTColorGroup::orvaneGreenColors()->regularColor());
}

// A stop on an indicator that never started reports nothing.
TEST_CASE("Stopping thins the arc away and then tells the delegate; starting again cancels it") {
  platform::ManualTimeScope time(1'700'000'000.0, 100.0);
  auto listener = std::make_shared<IndicatorListener>();
  auto shown = InWindow(listener);
  auto& indicator = *shown.indicator;
  indicator.stopAnimating();
  Elapse(time, 0.2);
  CHECK(listener->finished == 0);

  indicator.startAnimating();
  Elapse(time, 0.3);
  // Stopping after 0.3 s starts the fade. At 0.05 s the line width is about 1, half of 2. By 0.11
  // s the delegate has been told once and the stroke layer holds no animations.
  indicator.stopAnimating();
  CHECK_FALSE(indicator.isAnimating());
  Elapse(time, 0.05);
  CHECK(indicator.strokeLayer()->presentationLayer()->valueForKey("lineWidth").doubleValue() ==
        doctest::Approx(1).epsilon(0.05));
  CHECK(listener->finished == 0);
  Elapse(time, 0.06);
  CHECK(listener->finished == 1);
  CHECK(indicator.strokeLayer()->animationKeys().empty());

  // A start while fading restarts, and the fade never reports.
  indicator.startAnimating();
  Elapse(time, 0.05);
  indicator.stopAnimating();
  Elapse(time, 0.05);
  indicator.startAnimating();
  Elapse(time, 0.3);
  CHECK(listener->finished == 1);
  CHECK(indicator.isAnimating());
  CHECK(ArcColor(indicator));
  CHECK(indicator.strokeLayer()->lineWidth() == 2);

  // An older delegate hears the other callback.
  auto old = std::make_shared<OldListener>();
  // The immediate stop reports at once, through the older callback, because the new delegate
  // declines the current one.
  indicator.setDelegate(old);
  indicator.stopAnimatingImmediately();
  CHECK(old->finished == 1);
  CHECK(indicator.strokeLayer()->animationKeys().empty());
}

// The cycle start is 2, so the first cycle is numbered 2 and one cycle later it is 3. Going to the
// background drops the stroke and rotation animations while isAnimating stays true. Becoming
// active again restores them and restarts from the cycle start, 2. Leaving and re-entering the
// window does the same for the stroke.
TEST_CASE("The indicator pauses in the background and off screen and restarts from its start") {
  platform::ManualTimeScope time(1'700'000'000.0, 100.0);
  auto shown = InWindow();
  auto& indicator = *shown.indicator;
  indicator.setCycleStart(2);
  indicator.startAnimating();
  CHECK(indicator.cycleCount() == 2);
  Elapse(time, kCycle + 0.01);
  CHECK(indicator.cycleCount() == 3);

  auto application = platform::Application::shared();
  application->setApplicationState(platform::ApplicationState::Background);
  CHECK(indicator.strokeLayer()->animationKeys().empty());
  CHECK(indicator.outerRotationLayer()->animationKeys().empty());
  CHECK(indicator.isAnimating());
  application->setApplicationState(platform::ApplicationState::Active);
  CHECK_FALSE(indicator.strokeLayer()->animationKeys().empty());
  CHECK(indicator.cycleCount() == 2);

  indicator.removeFromSuperview();
  CHECK(indicator.strokeLayer()->animationKeys().empty());
  shown.window->addSubview(shown.indicator);
  CHECK_FALSE(indicator.strokeLayer()->animationKeys().empty());
}

TEST_CASE("Switching to determinate jumps to the progress after cycle 4 and turns the arc first "
          "otherwise; equal progress starts one step") {
  platform::ManualTimeScope time(1'700'000'000.0, 100.0);
  struct Case {
    int64_t cycleStart;
    bool turnsFirst;
  };
  // Cycle start 4 is the last number before the wrap, so the indicator jumps straight to the
  // progress. Start 1 turns the arc first.
  for (const Case& c : {Case{4, false}, Case{1, true}}) {
    CAPTURE(c.cycleStart);
    auto shown = InWindow();
    auto& indicator = *shown.indicator;
    indicator.setCycleStart(c.cycleStart);
    indicator.setProgress(0.5);
    indicator.startAnimating();
    indicator.setIndicatorMode(1);
    // The running rotation cycle finishes first.
    Elapse(time, kCycle + 0.01);
    // The number after one more cycle: (4+1)%5 = 0 and (1+1)%5 = 2.
    const int64_t cycle = (c.cycleStart + 1) % 5;
    auto turn = std::dynamic_pointer_cast<platform::BasicAnimation>(
        indicator.strokeLayer()->animationForKey("transform.rotation.z"));
    if (c.turnsFirst) {
      CHECK(indicator.cycleCount() == cycle);
      REQUIRE(turn);
      const double rest = 1 - KRVx_VNTActivityIndicator::normalizedRotationForCycle(cycle);
      // The turn's target is cycle·π plus the rest of a full turn, 2π·(1 − normalized rotation).
      // For cycle 2 that is 2π + 2π·rest.
      CHECK(turn->toValue()->doubleValue() == doctest::Approx(cycle * M_PI + 2 * M_PI * rest));
      // Lets the turn run out before the progress is checked.
      Elapse(time, 2.0);
    } else {
      CHECK_FALSE(turn);
      CHECK(indicator.outerRotationLayer()->animationKeys().empty());
    }
    // The arc ends at the progress.
    Elapse(time, 1.0);
    CHECK(indicator.strokeLayer()->presentationLayer()->valueForKey("strokeEnd").doubleValue() ==
          doctest::Approx(0.5));

    // The same progress twice: one step.
    indicator.setProgress(1.5);
    auto first = indicator.strokeLayer()->animationForKey("strokeEnd");
    indicator.setProgress(1.5);
    CHECK(indicator.strokeLayer()->animationForKey("strokeEnd") == first);
    Elapse(time, 1.0);
    CHECK(indicator.strokeLayer()->animationForKey("strokeEnd") == first);
    CHECK(indicator.strokeLayer()->presentationLayer()->valueForKey("strokeEnd").doubleValue() ==
          doctest::Approx(1.0));
  }
}

}  // namespace
