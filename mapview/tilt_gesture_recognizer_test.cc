/*
 * Drives the tilt recognizer with scripted two-finger touches in a recognizer test scene. Each
 * case checks the scene's log of state entries named "tilt:N" and the tilt amount. The cases cover
 * the start threshold, the same-direction rule, the vertical start separation limit and a third
 * finger. At the end of each case the amount must be back to 0.
 */
#include "mapview/tilt_gesture_recognizer.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "mapview/recognizer_test_scene.h"

namespace {

using Log = std::vector<std::string>;

TEST_CASE("Tilt begins when both fingers move more than 5 points the same way") {
  RecognizerTestScene scene;
  auto tilt = scene.add<KRVTiltGestureRecognizer>("tilt");
  auto& fingers = scene.fingers;
  // The start points are 30 points apart vertically, well inside the 100 point limit.
  fingers.down2({100, 200}, {200, 230});

  SUBCASE("the amount counts from the second finger's touch-down, first 5 points included") {
    // Each finger moves up 6 points, just past the 5 point threshold. This begins the tilt, but
    // the amount is not measured on that move.
    fingers.move2({100, 194}, {200, 224});
    CHECK(scene.log == Log{"tilt:1"});
    CHECK(tilt->tiltAmount() == 0);
    fingers.move2({100, 180}, {200, 216});
    CHECK(scene.log == Log{"tilt:1", "tilt:2"});
    CHECK(tilt->tiltAmount() == doctest::Approx(-17));
    fingers.move2({100, 210}, {200, 236});
    CHECK(tilt->tiltAmount() == doctest::Approx(8));
    // Lifting either finger ends the tilt, and the amount starts from zero again.
    fingers.up(1);
    CHECK(scene.log.back() == "tilt:3");
    CHECK(tilt->tiltAmount() == 0);
    fingers.up(0);
  }
  SUBCASE("fingers moving apart vertically never begin") {
    // The first finger rises 6 points while the second drops 6, so their vertical movements have
    // opposite signs and the product test rejects them.
    fingers.move2({100, 194}, {200, 236});
    fingers.move2({100, 150}, {200, 280});
    fingers.up2();
    CHECK(scene.log.empty());
  }
  SUBCASE("one finger moving alone never begins") {
    fingers.move(0, {100, 150});
    fingers.up2();
    CHECK(scene.log.empty());
  }
  SUBCASE("exactly 5 points is not enough") {
    // Exactly 5 points fails the strict greater-than comparison against kStartThreshold.
    fingers.move2({100, 195}, {200, 225});
    CHECK(scene.log.empty());
    fingers.up2();
  }
  CHECK(tilt->tiltAmount() == 0);
}

TEST_CASE("Tilt fails for fingers more than 100 points apart vertically") {
  RecognizerTestScene scene;
  auto tilt = scene.add<KRVTiltGestureRecognizer>("tilt");
  auto& fingers = scene.fingers;
  SUBCASE("101 points") {
    // The fingers start 101 points apart vertically, which is over the 100 point limit, so the
    // recognizer fails on the second touch-down.
    fingers.down2({100, 100}, {120, 201});
    CHECK(tilt->state() == platform::GestureRecognizerState::kFailed);
    fingers.move2({100, 50}, {120, 150});
    CHECK(scene.log.empty());
  }
  SUBCASE("100 points still tilt") {
    fingers.down2({100, 100}, {120, 200});
    fingers.move2({100, 90}, {120, 190});
    CHECK(scene.log == Log{"tilt:1"});
  }
  fingers.up2();
}

TEST_CASE("Tilt ignores a third finger") {
  RecognizerTestScene scene;
  auto tilt = scene.add<KRVTiltGestureRecognizer>("tilt");
  auto& fingers = scene.fingers;
  fingers.down2({100, 200}, {200, 200});
  // A third finger does not change the two fingers that are followed, and the start points stay as
  // they were.
  fingers.down(2, {300, 200});
  CHECK(tilt->touches().size() == 2);
  fingers.up(2);
  CHECK(tilt->state() == platform::GestureRecognizerState::kPossible);
  fingers.move2({100, 190}, {200, 190});
  CHECK(scene.log == Log{"tilt:1"});
  fingers.up2();
}

}  // namespace
