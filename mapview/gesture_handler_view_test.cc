/*
 * Builds gesture views through a fixture, drives them with injected touches and waits, and checks
 * the hooks they call. GestureViewFixture's view records each hook in log, and the values it gets
 * in offset, scales, rotations, tilts, taps, zoomSteps and longPresses. f.fingers injects finger
 * down, move and up events, with waits that advance time. f.settle() is called where a recogniser
 * still has to give up over time, such as a single tap waiting on the double tap.
 */
#include "mapview/gesture_handler_view.h"

#include <doctest/doctest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "mapview/gesture_view_test_fixture.h"

namespace {

using platform::Point;
using Log = std::vector<std::string>;

constexpr double kDegree = std::numbers::pi / 180;

// Two fingers 200 points apart about (160, 240), turned by `degrees` and spread to `distance`.
std::pair<Point, Point> FingersAt(double degrees, double distance = 200) {
  // For example, FingersAt(0) gives (60, 240) and (260, 240), and FingersAt(90) gives (160, 140)
  // and (160, 340).
  const double dx = std::cos(degrees * kDegree) * distance / 2;
  const double dy = std::sin(degrees * kDegree) * distance / 2;
  return {{160 - dx, 240 - dy}, {160 + dx, 240 + dy}};
}

void MoveFingers(platform::TouchInjector& fingers, double degrees, double distance = 200) {
  auto [a, b] = FingersAt(degrees, distance);
  // Each move comes 0.2 s after the previous event, then both fingers jump to their new places at
  // once.
  fingers.wait(0.2);
  fingers.move2(a, b);
}

// Answers each request with the class asked for, except the pan, for which it makes a host
// subclass; remembers what it was asked for.
class HostSource : public KRVGestureRecognizerSource {
 public:
  // This subclass adds nothing, but dynamic_cast on view->pan() can then show that the view kept
  // the object the source made.
  class HostPan : public KRVPanGestureRecognizer {};

  std::shared_ptr<platform::GestureRecognizer> createGestureRecognizerWithType(
      const KRVGestureRecognizerClass& type, std::weak_ptr<void> target,
      platform::GestureRecognizer::Action action) override {
    requested.push_back(type.name);
    // With wrongTilt set, the tilt request gets an object of the wrong class, which view creation
    // has to reject by throwing.
    if (wrongTilt && type.type == typeid(KRVTiltGestureRecognizer)) {
      return std::make_shared<KRVTouchMonitor>();
    }
    if (type.type == typeid(KRVPanGestureRecognizer)) {
      auto pan = std::make_shared<HostPan>();
      // The view's target and action are attached by hand, so this pan still drives
      // handlePanGesture.
      pan->addTarget(std::move(target), std::move(action));
      return pan;
    }
    return KRVDefaultGestureRecognizerSource::defaultSource()->createGestureRecognizerWithType(
        type, std::move(target), std::move(action));
  }

  std::vector<std::string> requested;
  bool wrongTilt = false;
};

TEST_CASE("Gesture view makes its recognisers through the source, in order") {
  platform::ManualTimeScope time(1'700'000'000.0, 500.0);
  auto link = KRVDisplayLink::initWithRenderingThread(platform::RunLoop::main());
  auto source = std::make_shared<HostSource>();
  auto view =
      KRVGestureHandlerView::create({0, 0, 320, 480}, link, nullptr, 511, source);
  REQUIRE(view != nullptr);
  // The bare PanGestureRecognizer in this list is the tap-blocking pan, made between the zoom-out
  // tap and the single tap.
  CHECK(source->requested ==
        Log{"KRVTouchMonitor", "KRVForceTouchGestureRecognizer", "KRVPanGestureRecognizer",
            "KRVTiltGestureRecognizer", "PinchGestureRecognizer", "RotationGestureRecognizer",
            "TapGestureRecognizer", "TapGestureRecognizer", "PanGestureRecognizer",
            "TapGestureRecognizer", "LongPressGestureRecognizer", "LongPressGestureRecognizer"});
  CHECK(dynamic_cast<HostSource::HostPan*>(view->pan().get()) != nullptr);
  // That is twelve recognisers: the touch monitor, the ten mask recognisers and the tap-blocking
  // pan.
  CHECK(platform::GestureRecognizers(*view).size() == 12);
  CHECK(view->tapDrag()->allowableMovement() == 480);
  CHECK(view->tapDrag()->minimumPressDuration() == doctest::Approx(0.1));

  SUBCASE("a source making the wrong class is refused") {
    auto wrong = std::make_shared<HostSource>();
    wrong->wrongTilt = true;
    CHECK_THROWS_AS(KRVGestureHandlerView::create({0, 0, 320, 480}, link, nullptr, 511, wrong),
                    platform::Exception);
  }
}

TEST_CASE("Gesture mask switches one recogniser per bit") {
  GestureViewFixture f;
  auto& view = *f.view;
  // The order follows the mask bits 0 to 9, so byBit[bit] is switched by 1u << bit.
  const std::vector<platform::GestureRecognizer*> byBit = {
      view.pan().get(),     view.pinch().get(),     view.rotate().get(),  view.tilt().get(),
      view.zoomIn().get(),  view.zoomOut().get(),   view.singleTap().get(),
      view.longPress().get(), view.tapDrag().get(), view.forceTouch().get()};
  for (int bit = 0; bit < 10; ++bit) {
    CAPTURE(bit);
    // 511 sets bits 0 to 8, which leaves only the firm press (bit 9) off.
    CHECK(byBit[bit]->isEnabled() == (bit != 9));  // the map starts with 511
  }
  for (int bit = 0; bit < 10; ++bit) {
    // A mask with a single bit must enable exactly that one recogniser.
    view.setGestures(1u << bit);
    for (int other = 0; other < 10; ++other) CHECK(byBit[other]->isEnabled() == (other == bit));
  }

  // 1023 sets all ten bits.
  view.setGestures(1023);
  view.setGesturesEnabled(false);
  CHECK_FALSE(view.touchMonitor()->isEnabled());
  for (auto* r : byBit) CHECK_FALSE(r->isEnabled());
  // The mask is kept while gestures are off, and applied when they come back.
  view.setGestures(kKRVGesturePan | kKRVGestureTilt);
  CHECK_FALSE(view.pan()->isEnabled());
  view.setGesturesEnabled(true);
  CHECK(view.touchMonitor()->isEnabled());
  CHECK(view.pan()->isEnabled());
  CHECK(view.tilt()->isEnabled());
  CHECK_FALSE(view.pinch()->isEnabled());

  // With gestures off, fingers do nothing at all.
  view.setGesturesEnabled(false);
  // The drag goes through no recogniser, so the view records no hook at all.
  f.fingers.drag({100, 100}, {100, 300}, 0.1, 5);
  f.settle();
  CHECK(view.log.empty());
}

TEST_CASE("Lifting one of two fingers moves the map by nothing") {
  GestureViewFixture f;
  auto& view = *f.view;
  auto& fingers = f.fingers;
  // Two fingers down, with no gesture decided yet, put the view in the two-finger state.
  fingers.down2({100, 200}, {200, 200});
  CHECK(view.gestureState() == kKRVGestureStateTwoFingers);
  fingers.wait(0.2);
  // Sideways: two fingers moving up or down together would tilt.
  for (int x : {10, 20, 30}) {
    fingers.wait(0.05);
    fingers.move2({100.0 + x, 200}, {200.0 + x, 200});
  }
  // The centroid pans.
  CHECK(view.offset.x == doctest::Approx(30));
  CHECK(view.offset.y == doctest::Approx(0));
  const Point before = view.offset;

  // Lifting the second finger returns the view to idle without any pan.
  fingers.up(1);
  CHECK(view.gestureState() == kKRVGestureStateIdle);
  CHECK(view.offset.x == doctest::Approx(before.x));
  CHECK(view.offset.y == doctest::Approx(before.y));
  // Within 0.15 s the remaining finger only takes the anchor again.
  fingers.wait(0.1);
  // The move from (130, 200) to (134, 206) comes 0.1 s after the lift, which is inside
  // kBlockPanInterval, so the map only re-anchors.
  fingers.move(0, {134, 206});
  CHECK(view.offset.x == doctest::Approx(before.x));
  CHECK(view.offset.y == doctest::Approx(before.y));
  // Afterwards it pans by exactly its own motion.
  fingers.wait(0.1);
  // From the anchor (134, 206), the move to (144, 226) pans by (10, 20).
  fingers.move(0, {144, 226});
  CHECK(view.offset.x == doctest::Approx(before.x + 10));
  CHECK(view.offset.y == doctest::Approx(before.y + 20));
  fingers.up(0);
  // A single interaction ends once, even though the finger count changed in the middle.
  CHECK(view.count("didEndGestures") == 1);
}

TEST_CASE("A rotation owns two fingers once it passes 3 degrees") {
  GestureViewFixture f;
  auto& view = *f.view;
  auto& fingers = f.fingers;
  auto [a, b] = FingersAt(0);
  fingers.down2(a, b);
  // The rotation recogniser begins here; the 3 degrees count from where it began.
  MoveFingers(fingers, 2.5);
  REQUIRE(view.rotate()->state() == platform::GestureRecognizerState::kBegan);

  SUBCASE("2.9 degrees decide nothing, 3.1 start rotating and zooming") {
    MoveFingers(fingers, 2.5 + 2.9);
    CHECK(view.gestureState() == kKRVGestureStateTwoFingers);
    CHECK(view.count("willStartRotation") == 0);
    MoveFingers(fingers, 2.5 + 3.1);
    CHECK(view.gestureState() == kKRVGestureStateRotating);
    CHECK(view.count("willStartRotation") == 1);
    CHECK(view.count("willStartZoom") == 1);
    REQUIRE(view.rotations.size() == 1);
    // The first rotation report is 0, because the start angle is retaken when the rotation takes
    // over.
    CHECK(view.rotations.back() == 0);
    MoveFingers(fingers, 2.5 + 3.1 + 10);
    // The angle counts from 5.6 degrees, where the rotation took over, so the report is 10 degrees
    // in radians.
    CHECK(view.rotations.back() == doctest::Approx(10 * kDegree));
    // A pinch still zooms while rotating.
    MoveFingers(fingers, 2.5 + 3.1 + 10, 240);
    MoveFingers(fingers, 2.5 + 3.1 + 10, 300);
    REQUIRE_FALSE(view.scales.empty());
    CHECK(view.scales.back() == doctest::Approx(300.0 / 240));
  }
  SUBCASE("without the pinch bit, a rotation does not start a zoom") {
    view.setGestures(GestureViewFixture::kMapGestures & ~kKRVGesturePinch);
    auto [c, d] = FingersAt(2.5);
    // The fingers are lifted and one second passes, so the next press starts a fresh interaction
    // under the new mask.
    fingers.up2();
    fingers.wait(1);
    fingers.down2(c, d);
    MoveFingers(fingers, 5);
    MoveFingers(fingers, 9);
    CHECK(view.count("willStartRotation") == 1);
    CHECK(view.count("willStartZoom") == 0);
  }
  SUBCASE("while zooming, the rotation is ignored") {
    // Spreading the fingers lets the pinch take them first. After that, handleRotateGesture
    // returns at once, so turning the fingers reports nothing.
    MoveFingers(fingers, 2.5, 212);
    MoveFingers(fingers, 2.5, 240);
    CHECK(view.gestureState() == kKRVGestureStateZooming);
    MoveFingers(fingers, 20, 240);
    MoveFingers(fingers, 30, 240);
    CHECK(view.count("willStartRotation") == 0);
    CHECK(view.rotations.empty());
    CHECK(view.gestureState() == kKRVGestureStateZooming);
  }
  fingers.up2();
}

TEST_CASE("A pinch zooms once its scale leaves 5 percent of where it began") {
  GestureViewFixture f;
  auto& view = *f.view;
  auto& fingers = f.fingers;
  auto [a, b] = FingersAt(0);
  fingers.down2(a, b);
  MoveFingers(fingers, 0, 210);  // the recogniser begins
  MoveFingers(fingers, 0, 220);  // 4.8 percent on
  CHECK(view.count("willStartZoom") == 0);
  MoveFingers(fingers, 0, 221);  // 5.2 percent on
  CHECK(view.gestureState() == kKRVGestureStateZooming);
  // The second willStartPanFrom comes from the pinch taking over while panning is allowed.
  CHECK(view.log == Log{"willStartGestures", "willStartPanFrom", "willStartZoom",
                        "willStartPanFrom", "didZoomRelative", "didPanTo"});
  CHECK(view.scales == std::vector<double>{1.0});
  // The baseline was retaken at 221 points, so 442 points reports a ratio of 2.
  MoveFingers(fingers, 0, 442);
  CHECK(view.scales.back() == doctest::Approx(2));
  fingers.up2();
}

TEST_CASE("Two fingers moving up together tilt after 14 points") {
  GestureViewFixture f;
  auto& view = *f.view;
  auto& fingers = f.fingers;
  fingers.down2({100, 300}, {220, 300});
  for (double y : {294.0, 287.0}) {
    fingers.wait(0.2);
    fingers.move2({100, y}, {220, y});
  }
  CHECK(view.count("willStartTilt") == 0);
  // 15 points since the fingers went down, the 6 before the recogniser began included.
  fingers.wait(0.2);
  fingers.move2({100, 285}, {220, 285});
  CHECK(view.gestureState() == kKRVGestureStateTilting);
  CHECK(view.count("willStartTilt") == 1);
  const int pansBefore = view.count("didPanTo");
  fingers.wait(0.2);
  // Moving up from 285 to 275 points changes the tilt by 10 points.
  fingers.move2({100, 275}, {220, 275});
  REQUIRE(view.tilts.size() == 1);
  CHECK(view.tilts.back() == doctest::Approx(10));  // fingers moved up: positive
  // A tilt does not pan.
  CHECK(view.count("didPanTo") == pansBefore);
  fingers.up2();
}

TEST_CASE("Taps: single, double and two-finger") {
  GestureViewFixture f;
  auto& view = *f.view;
  auto& fingers = f.fingers;

  SUBCASE("a single tap is reported once the double tap has given up") {
    // The single tap is held back until the double-tap recogniser gives up, which settle waits
    // for.
    fingers.tap({120, 130});
    CHECK(view.taps.empty());
    f.settle();
    REQUIRE(view.taps.size() == 1);
    CHECK(view.taps[0].x == 120);
    CHECK(view.zoomSteps.empty());
  }
  SUBCASE("a double tap zooms in where it was") {
    fingers.tap({120, 130}, 2);
    f.settle();
    REQUIRE(view.zoomSteps.size() == 1);
    CHECK(view.zoomSteps[0].zoomingIn);
    CHECK(view.zoomSteps[0].point.y == 130);
    CHECK(view.taps.empty());
  }
  SUBCASE("a two-finger tap zooms out") {
    fingers.twoFingerTap({100, 200}, {200, 200});
    f.settle();
    REQUIRE(view.zoomSteps.size() == 1);
    CHECK_FALSE(view.zoomSteps[0].zoomingIn);
    CHECK(view.taps.empty());
  }
  // The two-finger tap and the pinch form an exclusion pair, so a tap that began pinching zooms
  // nothing.
  SUBCASE("a two-finger tap never recognises together with a pinch") {
    fingers.down2({100, 200}, {200, 200});
    fingers.wait(0.05);
    fingers.move2({90, 200}, {210, 200});
    CHECK(view.pinch()->state() == platform::GestureRecognizerState::kBegan);
    fingers.wait(0.05);
    fingers.up2();
    f.settle();
    CHECK(view.zoomSteps.empty());
  }
  SUBCASE("a tap while a pinch or rotation owns the fingers is no tap") {
    // When the state is forced to zooming, handleSingleTapGesture drops the tap because the view
    // is not idle.
    view.setGestureState(kKRVGestureStateZooming);
    fingers.tap({120, 130});
    f.settle();
    CHECK(view.taps.empty());
  }
}

TEST_CASE("Long press and firm press") {
  // 1023 also enables the firm press.
  GestureViewFixture f(1023);
  auto& view = *f.view;
  auto& fingers = f.fingers;

  SUBCASE("a long press is no single tap") {
    fingers.down(0, {50, 60});
    fingers.wait(0.6);
    fingers.up(0);
    f.settle();
    CHECK(view.longPresses.size() == 1);
    CHECK(view.taps.empty());
  }
  SUBCASE("a firm press acted on is neither a long press nor a tap") {
    // This press counts as firm, and it is reported as soon as the finger lands.
    fingers.down(0, {50, 60}, 8, 10);
    CHECK(view.count("didStartForceTouchAt") == 1);
    fingers.wait(0.3);
    fingers.up(0);
    f.settle();
    CHECK(view.taps.empty());
    fingers.down(0, {50, 60}, 8, 10);
    fingers.wait(0.6);
    fingers.up(0);
    // The second firm press is acted on again, and that blocks the long press that its 0.6 s hold
    // would have started.
    CHECK(view.count("didStartForceTouchAt") == 2);
    CHECK(view.longPresses.empty());
  }
  SUBCASE("a firm press not acted on lets the long press follow") {
    // The hook now answers false, so didActOnForceTouch_ stays false and the long press may begin.
    view.actOnForceTouch = false;
    fingers.down(0, {50, 60}, 8, 10);
    fingers.wait(0.6);
    fingers.up(0);
    CHECK(view.log == Log{"willStartGestures", "didStartForceTouchAt", "didStartLongPressAt",
                          "didEndGestures"});
  }
  SUBCASE("a panning finger is no firm press") {
    fingers.down(0, {50, 60});
    // The pan's start sets shouldBlockForceTouch_, so the firm press is dropped.
    fingers.move(0, {50, 90});
    fingers.up(0);
    CHECK(view.count("didStartForceTouchAt") == 0);
  }
}

TEST_CASE("Tap and drag zooms with one finger") {
  GestureViewFixture f;
  auto& view = *f.view;
  auto& fingers = f.fingers;
  const Point p{160, 200};
  fingers.tap(p);
  fingers.wait(0.15);
  fingers.down(0, p);
  // The previous tap, a 0.15 s pause and a 0.12 s hold together begin the tap-drag recogniser,
  // whose minimum press is 0.1 s.
  fingers.wait(0.12);
  REQUIRE(view.tapDrag()->state() == platform::GestureRecognizerState::kBegan);

  SUBCASE("80 points down double the scale, 80 up halve it") {
    fingers.move(0, {160, 203});
    // The finger has moved exactly 3 points, and the start needs more than 3.
    CHECK(view.gestureState() == kKRVGestureStateIdle);  // 3 points are not enough
    fingers.move(0, {160, 206});
    // At 6 points the zoom starts and its start point becomes (160, 206).
    CHECK(view.gestureState() == kKRVGestureStateOneFingerZoom);
    CHECK(view.count("willStartZoom") == 1);
    fingers.move(0, {160, 286});
    // The finger is 80 points below 206, so the scale is 2.
    CHECK(view.scales.back() == doctest::Approx(2));
    fingers.move(0, {160, 126});
    // The finger is 80 points above 206, so the scale is 0.5.
    CHECK(view.scales.back() == doctest::Approx(0.5));
    CHECK(view.count("didPanTo") == 0);
    fingers.up(0);
    CHECK(view.gestureState() == kKRVGestureStateIdle);
    f.settle();
    // The end stamps allowInertiaTimestamp_, so the pan's end does not fling.
    CHECK(view.count("willStartPanDeceleration") == 0);
    CHECK(view.count("willStartZoomDeceleration") == 0);
  }
  SUBCASE("a double tap whose second tap became a zoom does not also zoom in") {
    fingers.move(0, {160, 206});
    CHECK(view.count("willStartZoom") == 1);
    fingers.up(0);
    f.settle();
    // shouldBlockDoubleTap_ keeps the double tap from zooming in.
    CHECK(view.zoomSteps.empty());
    CHECK(view.taps.empty());
    // The next double tap zooms in again.
    fingers.tap(p, 2);
    f.settle();
    CHECK(view.zoomSteps.size() == 1);
  }
  SUBCASE("more than 10 points sideways refuse it") {
    // The finger is 11 points sideways, which blocks the tap-drag for this press, so the larger
    // vertical move that follows still starts no zoom.
    fingers.move(0, {171, 204});
    fingers.move(0, {160, 240});
    CHECK(view.count("willStartZoom") == 0);
    fingers.up(0);
  }
}

}  // namespace
