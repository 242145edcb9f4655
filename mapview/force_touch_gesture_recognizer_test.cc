/*
 * Checks the firm-press threshold on force over maximum force. 6 / 10 = 0.6 just meets it, 5.99 /
 * 10 falls short, and a maximum of 0 never recognises. A recognised press logs "firm:3". A second
 * finger fails the press even at full force.
 */
#include "mapview/force_touch_gesture_recognizer.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "mapview/recognizer_test_scene.h"

namespace {

using Log = std::vector<std::string>;

TEST_CASE("Firm press needs 0.6 of the maximum force from one finger") {
  RecognizerTestScene scene;
  scene.add<KRVForceTouchGestureRecognizer>("firm");
  auto& fingers = scene.fingers;

  struct Case {
    double force;
    double maximum;
    bool recognised;
  };
  for (const Case& c : {Case{6, 10, true}, Case{5.99, 10, false}, Case{10, 10, true},
                        Case{3, 0, false}, Case{0, 0, false}}) {
    CAPTURE(c.force);
    CAPTURE(c.maximum);
    scene.log.clear();
    fingers.down(0, {100, 100}, c.force, c.maximum);
    fingers.up(0);
    fingers.wait(1);
    CHECK(scene.log == (c.recognised ? Log{"firm:3"} : Log{}));
  }

  SUBCASE("a two-finger press never counts, however hard") {
    scene.log.clear();
    fingers.down(0, {100, 100});
    fingers.down(1, {200, 100}, 10, 10);
    fingers.up(1);
    fingers.up(0);
    CHECK(scene.log.empty());
  }
}

}  // namespace
