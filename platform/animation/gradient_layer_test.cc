/*
 * Checks a gradient layer's default points and empty-colour result, then its interpolation with
 * stops spread evenly, with explicit locations, and with a locations list of the wrong length. It
 * then animates the colours key with a basic animation on manual time and checks that the
 * presented layer is a GradientLayer holding the halfway colours.
 */
#include "platform/animation/gradient_layer.h"

#include <doctest/doctest.h>

#include "platform/animation/transaction.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"

namespace platform {
namespace {

TEST_CASE("layer gradient stops and animated colours") {
  ManualTimeScope time;
  auto gradient = GradientLayer::create();
  CHECK(gradient->colorAt(0.5) == Color{0, 0, 0, 0});
  CHECK(gradient->startPoint() == Point{0.5, 0});
  CHECK(gradient->endPoint() == Point{0.5, 1});

  const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1}, clear{0, 0, 1, 0};
  gradient->setColors({red, blue, clear});
  CHECK(gradient->colorAt(-1) == red);
  // Three stops sit at 0, 0.5 and 1, so 0.25 is halfway from red to blue.
  CHECK(gradient->colorAt(0.25).red == doctest::Approx(0.5));
  // 0.75 is halfway from blue (alpha 1) to clear (alpha 0).
  CHECK(gradient->colorAt(0.75).alpha == doctest::Approx(0.5));
  CHECK(gradient->colorAt(2) == clear);
  gradient->setLocations({0.2, 0.4, 1});
  CHECK(gradient->colorAt(0.1) == red);
  // 0.3 lies halfway between the locations 0.2 and 0.4, so the blue component is halfway from
  // red's 0 to blue's 1.
  CHECK(gradient->colorAt(0.3).blue == doctest::Approx(0.5));
  gradient->setLocations({0.5});  // not one per colour: spread evenly again
  CHECK(gradient->colorAt(0.5) == blue);

  // The colours animate like any key, and the presentation copy is a gradient layer too.
  auto fade = BasicAnimation::withKeyPath(kGradientLayerColorsKey);
  // The target is read before the colours change and the start after, so the first colour runs
  // from blue back to red and is their even blend at 0.5 seconds.
  fade->setToValue(gradient->valueForKey(kGradientLayerColorsKey));
  gradient->setColors({blue, red, clear});
  fade->setFromValue(gradient->valueForKey(kGradientLayerColorsKey));
  fade->setDuration(1);
  gradient->addAnimation(fade, "fade");
  time.advanceSeconds(0.5);
  // REQUIRE stops the test if the presented layer is not a GradientLayer.
  auto presented = std::dynamic_pointer_cast<GradientLayer>(gradient->presentationLayer());
  REQUIRE(presented);
  CHECK(presented->colors()[0] == Color{0.5, 0, 0.5, 1});
  // Removes the animation and drains the main run loop before the test's manual time scope ends.
  gradient->removeAllAnimations();
  RunLoop::main()->runUntilIdle();
}

}  // namespace
}  // namespace platform
