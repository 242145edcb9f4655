/*
 * Checks KRVBlockingGestureRecognizer through a RecognizerTestScene, which drives simulated
 * fingers and collects reports from its recognisers in `scene.log`. The first case follows the
 * touch count while fingers go down and up. The second checks that a blocking recogniser on an
 * inner view keeps a pan recogniser on the enclosing view quiet.
 */
#include "mapview/blocking_gesture_recognizer.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "mapview/recognizer_test_scene.h"
#include "platform/ui/pan_gesture_recognizer.h"

namespace {

using Log = std::vector<std::string>;

TEST_CASE("Blocking recogniser holds every finger until the last lifts") {
  RecognizerTestScene scene;
  auto blocking = scene.add<KRVBlockingGestureRecognizer>("block");
  auto& fingers = scene.fingers;
  fingers.down(0, {100, 100});
  fingers.down(1, {200, 100});
  fingers.move(0, {110, 100});
  CHECK(blocking->touches().size() == 2);
  // With one finger still down, the recogniser keeps the other touch and has not ended.
  fingers.up(0);
  CHECK(blocking->touches().size() == 1);
  CHECK(blocking->state() == platform::GestureRecognizerState::kChanged);
  fingers.up(1);
  CHECK(scene.log == Log{"block:1", "block:2", "block:2", "block:2", "block:3"});
}

TEST_CASE("Blocking recogniser keeps an enclosing view's pan from recognising") {
  RecognizerTestScene scene;
  auto inner = platform::View::create({0, 0, 400, 400});
  scene.view->addSubview(inner);
  auto outerPan = scene.add<platform::PanGestureRecognizer>("pan");
  auto blocking = std::make_shared<KRVBlockingGestureRecognizer>();
  // The recogniser is attached to `inner` directly rather than through `scene.add`, so its own
  // reports are not in the log.
  blocking->setCancelsTouchesInView(false);
  platform::AddGestureRecognizer(inner, blocking);
  scene.fingers.drag({100, 100}, {100, 300}, 0.2, 8);
  // Only the outer pan reports into the log here, so an empty log means it never reported during
  // the whole drag.
  CHECK(scene.log.empty());
}

}  // namespace
