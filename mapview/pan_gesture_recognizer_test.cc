/*
 * Checks that the map's pan wrappers report translation and velocity in the coordinates of the
 * view they are attached to, and that the left-edge pan starts only from the left edge while a tap
 * waits for it to fail. Each case drives simulated fingers through a fresh recogniser test scene
 * and reads either the gesture's values or the scene's log.
 */
#include "mapview/pan_gesture_recognizer.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "mapview/recognizer_test_scene.h"
#include "platform/ui/tap_gesture_recognizer.h"

namespace {

using Log = std::vector<std::string>;

TEST_CASE("Pan wrappers read translation and velocity in their own view") {
  RecognizerTestScene scene;
  // A view scaled by 2: the drag reads half as long in its own points.
  auto scaled = platform::View::create({100, 100, 200, 200});
  // A scale of 2 halves every screen distance in this view's points, so the 80-point drag reads as
  // 40 and its 400 points per second as 200.
  scaled->setTransform(platform::AffineTransform::scaling(2, 2));
  scene.view->addSubview(scaled);
  auto pan = std::make_shared<KRVPanGestureRecognizer>();
  platform::AddGestureRecognizer(scaled, pan);
  KRVPanGesture& gesture = *pan;

  // The drag runs from y 200 to y 280 in 0.2 seconds over 8 steps: 80 points over 0.2 s is 400
  // points per second on screen.
  scene.fingers.drag({200, 200}, {200, 280}, 0.2, 8, false);
  CHECK(gesture.translation().y == doctest::Approx(40));
  CHECK(gesture.velocity().y == doctest::Approx(200));
  // Resetting to zero makes the next reading count only from here: the 20 screen points from 280
  // to 300 read as 10.
  gesture.setTranslation({0, 0});
  scene.fingers.move(0, {200, 300});
  CHECK(gesture.translation().y == doctest::Approx(10));
  scene.fingers.up(0);
}

TEST_CASE("Left-edge pan starts only at the left edge and every recogniser waits for it") {
  RecognizerTestScene scene;
  auto edge = scene.add<KRVScreenLeftEdgePanGestureRecognizer>("edge");
  auto tap = scene.add<platform::TapGestureRecognizer>("tap");
  CHECK(edge->maximumNumberOfTouches() == 1);

  SUBCASE("from the left edge") {
    scene.fingers.drag({5, 200}, {120, 200}, 0.2, 8);
    // The first log entry is the edge pan's, so it began before any other recogniser.
    CHECK(scene.log.front() == "edge:1");
  }
  SUBCASE("elsewhere it fails, and a tap waiting for it goes ahead") {
    scene.fingers.drag({200, 200}, {300, 200}, 0.2, 8);
    scene.fingers.tap({200, 200});
    scene.fingers.wait(1);
    // Only the tap shows in the log: the edge pan failed on the drag away from the edge, so the
    // tap that was waiting for it could go ahead.
    CHECK(scene.log == Log{"tap:3"});
  }
  SUBCASE("a tap at the edge waits until the edge pan has failed") {
    scene.fingers.down(0, {5, 200});
    scene.fingers.wait(0.05);
    scene.fingers.up(0);
    scene.fingers.wait(1);
    // The tap shows only after the finger lifts and the edge pan fails, so it still gets through.
    CHECK(scene.log == Log{"tap:3"});
  }
}

}  // namespace
