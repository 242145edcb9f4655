/*
 * Exercises the ink touch controller by injecting finger touches into a window, then checking the
 * ripples on the ink layer and the states the gesture recogniser reports. Each case builds a
 * Fixture, which sets up the controller with the additions' initialiser and records every
 * recogniser state. RecordingDelegate switches each optional delegate question on through its
 * responds flags, and logs what it is asked and told. A manual clock holds time still, so Elapse
 * and the injector's waits decide when delayed spreads and evaporations finish. Touches are
 * injected in window points, while the controller, the delegate and the ink layers report points
 * local to a view.
 */
#include "uikit/ink_touch_controller.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/foundation/time_source.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"
#include "uikit/elapse_test_support.h"

namespace ink_touch_controller_cases {

using krv_testing::Elapse;
using platform::GestureRecognizerState;
using platform::Point;
using platform::Rect;

// A window with a 100 × 40 touchable view at (50, 50) carrying an ink touch controller.
struct Fixture {
  // The delegate is held weakly, so each test keeps its own shared pointer alive for as long as
  // the fixture lives. Members are built before this body runs, so the window and the touchable
  // view already exist.
  explicit Fixture(std::weak_ptr<WKCInkTouchControllerDelegate> delegate = {}) {
    window->setHidden(false);
    window->addSubview(touchable);
    // No colour is passed, and setInkColor keeps the ink view's existing colour on none, so the
    // default ink colour stays, as the first test checks.
    controller = KRVx_WKCInkTouchController::initWithTouchableView(touchable, std::nullopt,
                                                                   std::move(delegate));
    // Each call appends the recogniser's state at that moment, so states holds the order of
    // reported states.
    controller->gestureRecognizer()->addAction(
        [this](platform::GestureRecognizer& r) { states.push_back(r.state()); });
  }
  // This is the layer of the controller's own ink view, not of any view a delegate supplies.
  std::shared_ptr<KRVx_WKCInkLayer> ink() const { return controller->inkView()->inkLayer(); }

  // Declared first so it is destroyed last, keeping the manual clock in place while the controller
  // and views are torn down.
  platform::ManualTimeScope time{1'700'000'000.0, 50.0};
  std::shared_ptr<platform::Window> window = platform::Window::create(Rect(0, 0, 300, 300));
  std::shared_ptr<platform::View> touchable = platform::View::create(Rect(50, 50, 100, 40));
  // Before the controller: releasing it cancels a gesture still under way, which is recorded.
  std::vector<GestureRecognizerState> states;
  std::shared_ptr<KRVx_WKCInkTouchController> controller;
  // Declared last so it is destroyed first, before the controller and views it touches.
  platform::TouchInjector fingers{window};
};

// Each respondsTo flag decides whether the matching question is answered; the answers are fixed or
// recorded, so tests can check what was asked and told.
class RecordingDelegate : public VNTInkTouchControllerDelegate {
 public:
  bool respondsToInkViewAtTouchLocation() const override { return supplies; }
  std::shared_ptr<KRVx_WKCInkView> inkTouchControllerInkViewAtTouchLocation(
      KRVx_WKCInkTouchController& /*controller*/, const Point& location) override {
    // Locations arrive in the touchable view's coordinates, so window (60, 70) arrives as (10,
    // 20).
    asked.push_back(location);
    return supplied;
  }
  bool respondsToShouldProcessInkTouchesAtTouchLocation() const override { return answersLocation; }
  bool inkTouchControllerShouldProcessInkTouchesAtTouchLocation(
      KRVx_WKCInkTouchController& /*controller*/, const Point& location) override {
    // Accepts only the left half of the 100-wide view: window x 60 (local 10) passes, and x 120
    // (local 70) is refused.
    return location.x < 50;
  }
  bool respondsToShouldInkTouchControllerProcessInkTouches() const override { return answersKit; }
  bool shouldInkTouchControllerProcessInkTouches(KRVx_WKCInkTouchController& /*c*/) override {
    return false;
  }
  // Always answered, so processed records every ink view the controller spreads.
  bool respondsToDidProcessInkView() const override { return true; }
  void inkTouchControllerDidProcessInkView(KRVx_WKCInkTouchController& /*controller*/,
                                           const std::shared_ptr<KRVx_WKCInkView>& inkView,
                                           const Point& location) override {
    processed.push_back({inkView, location});
  }

  bool supplies = false;
  bool answersLocation = false;
  bool answersKit = false;
  std::shared_ptr<KRVx_WKCInkView> supplied;
  std::vector<Point> asked;
  struct Processed {
    std::shared_ptr<KRVx_WKCInkView> inkView;
    Point location;
  };
  std::vector<Processed> processed;
};

TEST_CASE("An ink touch controller spreads on touch down and evaporates on lift") {
  Fixture f;
  CHECK(f.controller->view() == f.touchable);
  // The additions' initialiser calls addInkView, so the default ink view is the added one and sits
  // topmost over the touchable view.
  CHECK(f.controller->addedInkView() == f.controller->inkView());
  CHECK(f.touchable->subviews().back() == f.controller->inkView());
  // The ink view fills the touchable view's 100 × 40 bounds from its origin.
  CHECK(f.controller->inkView()->frame() == Rect(0, 0, 100, 40));
  CHECK(f.controller->inkView()->inkColor() == KRVx_WKCInkView::defaultInkColor());
  // The drag test probes this distance at 19 and 21 points past the view.
  CHECK(f.controller->dragCancelDistance() == 20);
  CHECK(f.controller->cancelsOnDragOut());
  CHECK_FALSE(f.controller->targetBounds().has_value());

  // The touchable view sits at (50, 50), so window (60, 70) is (10, 20) inside it.
  f.fingers.down(0, {60, 70});
  auto foreground = f.ink()->foregroundRipple();
  REQUIRE(foreground);
  // The spread point is in the ink view's coordinates.
  CHECK(foreground->point() == Point{10, 20});
  // Without a delayed response this reads false even while a touch is down; the delay test shows
  // it true.
  CHECK_FALSE(f.controller->shouldRespondToTouch());
  // A stationary finger reporting the same place changes nothing.
  f.fingers.move(0, {60, 70});
  CHECK(f.ink()->foregroundRipple() == foreground);
  f.fingers.up(0);
  CHECK_FALSE(f.ink()->foregroundRipple());
  CHECK(foreground->rippleState() == KRVx_WKCInkLayerRippleStateExited);
  CHECK(f.states.back() == GestureRecognizerState::kEnded);
  // A second of manual time lets the exit finish, after which no ripple sublayers remain.
  Elapse(f.time, 1);
  CHECK(f.ink()->compositeRipple()->sublayers().empty());
}

TEST_CASE("Two touches at once cancel the ink gesture") {
  Fixture f;
  // With two fingers down, no ripple spreads and the recogniser records no state at all, not even
  // a cancel.
  f.fingers.down2({60, 60}, {120, 80});
  CHECK_FALSE(f.ink()->foregroundRipple());
  CHECK(f.states.empty());
  f.fingers.up2();
  // The wait shows that no ripple turns up later either.
  Elapse(f.time, 0.2);
  CHECK_FALSE(f.ink()->foregroundRipple());
  CHECK(f.ink()->compositeRipple()->sublayers().empty());
}

TEST_CASE("A touch dragged beyond the drag cancel distance cancels and resets the ink") {
  struct Case {
    Point to;
    GestureRecognizerState state;
  };
  // The view spans x 50 to 150 and y 50 to 90 in the window.
  const Case cases[] = {
      {{169, 70}, GestureRecognizerState::kChanged},     // 19 points out on the right
      {{171, 70}, GestureRecognizerState::kCancelled},   // 21
      {{100, 31}, GestureRecognizerState::kChanged},     // 19 above
      {{100, 111}, GestureRecognizerState::kCancelled},  // 21 below
  };
  for (const Case& c : cases) {
    CAPTURE(c.to.x);
    CAPTURE(c.to.y);
    // A fresh fixture per case keeps each case's states and ripple apart.
    Fixture f;
    // The touch starts in the view's middle: window (100, 70) is (50, 20) locally.
    f.fingers.down(0, {100, 70});
    auto foreground = f.ink()->foregroundRipple();
    REQUIRE(foreground);
    f.fingers.move(0, c.to);
    CHECK(f.states.back() == c.state);
    const bool cancelled = c.state == GestureRecognizerState::kCancelled;
    CHECK(f.controller->gestureRecognizer()->isTouchWithinTargetBounds() == !cancelled);
    CHECK(bool(f.ink()->foregroundRipple()) == !cancelled);
    // A kept ripple stays entered; a cancel resets the ink and exits the ripple.
    CHECK(foreground->rippleState() ==
          (cancelled ? KRVx_WKCInkLayerRippleStateExited : KRVx_WKCInkLayerRippleStateEntered));
    f.fingers.up(0);
  }

  SUBCASE("without cancelling on drag-out the touch goes on anywhere") {
    Fixture f;
    f.controller->setCancelsOnDragOut(false);
    f.fingers.down(0, {100, 70});
    // (290, 290) is far past every edge of the view, yet the gesture only changes.
    f.fingers.move(0, {290, 290});
    CHECK(f.states.back() == GestureRecognizerState::kChanged);
    CHECK(f.ink()->foregroundRipple());
  }
}

TEST_CASE("A delegate supplies the ink view per touch") {
  auto delegate = std::make_shared<RecordingDelegate>();
  delegate->supplies = true;
  // The supplies flag is set before the fixture is built, because the initialiser calls addInkView
  // at once and a supplying delegate makes it add nothing.
  Fixture f(delegate);
  // A controller whose delegate supplies ink views adds none of its own.
  CHECK_FALSE(f.controller->addedInkView());
  CHECK(f.touchable->subviews().empty());

  SUBCASE("none cancels the gesture at once and shows no ink") {
    f.fingers.down(0, {60, 70});
    CHECK(delegate->asked == std::vector<Point>{{10, 20}});
    CHECK(std::count(f.states.begin(), f.states.end(), GestureRecognizerState::kCancelled) == 1);
    // The recogniser records exactly one cancel and then returns to possible.
    CHECK(f.controller->gestureRecognizer()->state() == GestureRecognizerState::kPossible);
    // The cancelled gesture hears no more of the touch.
    const size_t seen = f.states.size();
    f.fingers.move(0, {70, 70});
    f.fingers.up(0);
    Elapse(f.time, 0.2);
    CHECK(f.states.size() == seen);
    CHECK_FALSE(f.ink()->foregroundRipple());
    CHECK(delegate->processed.empty());
  }

  SUBCASE("a supplied view takes the ink and bounds the drag") {
    // The cell covers x 60 to 100 of the touchable view.
    auto cell = KRVx_WKCInkView::initWithFrame(Rect(60, 0, 40, 40));
    f.touchable->addSubview(cell);
    delegate->supplied = cell;
    // Window (130, 70) is (80, 20) in the touchable view and (20, 20) in the cell, which is where
    // the cell's ripple spreads.
    f.fingers.down(0, {130, 70});
    REQUIRE(cell->inkLayer()->foregroundRipple());
    CHECK(cell->inkLayer()->foregroundRipple()->point() == Point{20, 20});
    // The supplied view's frame becomes the target bounds that the drag is measured against.
    CHECK(f.controller->targetBounds() == Rect(60, 0, 40, 40));
    REQUIRE(delegate->processed.size() == 1);
    CHECK(delegate->processed[0].inkView == cell);
    // The delegate hears the touchable-view location, not the cell's.
    CHECK(delegate->processed[0].location == Point{80, 20});
    // 21 points left of the cell (but inside the touchable view) is out of bounds.
    f.fingers.move(0, {89, 70});
    CHECK(f.states.back() == GestureRecognizerState::kCancelled);
    CHECK_FALSE(cell->inkLayer()->foregroundRipple());
  }
}

TEST_CASE("Delegates may refuse touches") {
  struct Case {
    bool answersLocation, answersKit;
    Point touch;
    bool inks;
  };
  // In the last case neither question is answered, so a touch at local 70, which the location
  // question would refuse, still inks.
  const Case cases[] = {
      {true, false, {60, 70}, true},    // location 10: accepted
      {true, false, {120, 70}, false},  // location 70: refused
      {false, true, {60, 70}, false},   // the kit question refuses everything
      {true, true, {60, 70}, true},     // the location question comes first
      {false, false, {120, 70}, true},
  };
  for (const Case& c : cases) {
    CAPTURE(c.answersLocation);
    CAPTURE(c.answersKit);
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->answersLocation = c.answersLocation;
    delegate->answersKit = c.answersKit;
    Fixture f(delegate);
    f.fingers.down(0, c.touch);
    CHECK(bool(f.ink()->foregroundRipple()) == c.inks);
    // processed grows only for a touch that spread, since didProcess is answered in every case.
    CHECK(delegate->processed.size() == (c.inks ? 1u : 0u));
    f.fingers.up(0);
  }
}

TEST_CASE("A delayed spread waits 0.1 s and gives way to a quick tap or a move") {
  Fixture f;
  f.controller->setDelayResponseToTouch(true);
  CHECK(f.controller->delaysInkSpread());

  SUBCASE("a 0.05 s tap shows no ink") {
    // The tap lifts after 0.05 s, before the delay runs out, so no ripple spreads even after more
    // time passes.
    f.fingers.tap({100, 70});
    CHECK_FALSE(f.ink()->foregroundRipple());
    Elapse(f.time, 0.3);
    CHECK_FALSE(f.ink()->foregroundRipple());
    CHECK(f.ink()->compositeRipple()->sublayers().empty());
  }

  SUBCASE("a held touch spreads after 0.1 s") {
    f.fingers.down(0, {100, 70});
    // While the delay runs, the controller flags that it should respond and keeps the touch's
    // local point, (50, 20).
    CHECK(f.controller->shouldRespondToTouch());
    CHECK(f.controller->previousLocation() == Point{50, 20});
    // 0.09 s falls short of the delay, and 0.11 s in total passes it.
    f.fingers.wait(0.09);
    CHECK_FALSE(f.ink()->foregroundRipple());
    f.fingers.wait(0.02);
    CHECK(f.ink()->foregroundRipple());
    CHECK(f.controller->previousLocation() == Point{50, 20});
    f.fingers.up(0);
  }

  SUBCASE("a move before the spread cancels it") {
    f.fingers.down(0, {100, 70});
    // A one-point move before the delay ends clears the pending response and resets the stored
    // point to (0, 0), so later time spreads nothing.
    f.fingers.move(0, {101, 70});
    CHECK_FALSE(f.controller->shouldRespondToTouch());
    CHECK(f.controller->previousLocation() == Point{0, 0});
    f.fingers.wait(0.2);
    CHECK_FALSE(f.ink()->foregroundRipple());
    f.fingers.up(0);
  }
}

TEST_CASE("Ink touch controller set-up and release") {
  platform::ManualTimeScope time(1'700'000'000.0, 50.0);
  auto view = platform::View::create(Rect(0, 0, 80, 30));

  SUBCASE("the bare initialiser adds no ink view") {
    // The bare initialiser attaches the recogniser but leaves the ink view out of the view
    // hierarchy.
    auto controller = KRVx_WKCInkTouchController::initWithView(view);
    CHECK(view->subviews().empty());
    CHECK_FALSE(controller->addedInkView());
    // The ink view is still sized to the view's 80 × 30 bounds.
    CHECK(controller->inkView()->frame() == Rect(0, 0, 80, 30));
    CHECK(platform::GestureRecognizers(*view).size() == 1);
    // The recogniser's own defaults.
    auto recognizer = controller->gestureRecognizer();
    CHECK_FALSE(recognizer->cancelsTouchesInView());
    CHECK_FALSE(recognizer->delaysTouchesEnded());
    // Without explicit target bounds, the effective bounds are the view's own.
    CHECK(recognizer->effectiveTargetBounds() == Rect(0, 0, 80, 30));
    recognizer->setTargetBounds(Rect(1, 2, 3, 4));
    CHECK(recognizer->effectiveTargetBounds() == Rect(1, 2, 3, 4));
    // Releasing the controller takes its recogniser off the view.
    controller.reset();
    CHECK(platform::GestureRecognizers(*view).empty());
  }

  SUBCASE("a colour group's ink, and a delegate that places the ink view") {
    class Placing : public WKCInkTouchControllerDelegate {
     public:
      bool respondsToInsertInkView() const override { return true; }
      void inkTouchControllerInsertInkView(KRVx_WKCInkTouchController& /*c*/,
                                           const std::shared_ptr<KRVx_WKCInkView>& inkView,
                                           const std::shared_ptr<platform::View>& into) override {
        // Index 0 puts the ink view under the 5 × 5 subview added first, which the front() check
        // confirms.
        into->insertSubview(inkView, 0);
      }
    };
    auto placing = std::make_shared<Placing>();
    view->addSubview(platform::View::create(Rect(0, 0, 5, 5)));
    auto controller = KRVx_WKCInkTouchController::initWithTouchableView(
        view, KRVx_VNTColorGroup::orvaneBlueColors(), placing);
    CHECK(view->subviews().front() == controller->inkView());
    CHECK(controller->inkView()->inkColor() ==
          KRVx_VNTColorGroup::orvaneBlueColors()->buttonInkColor());
    // The default ink view answers for locations inside it only.
    CHECK(controller->inkViewAtTouchLocation({10, 10}) == controller->inkView());
    // (90, 10) lies past the view's 80-point width.
    CHECK_FALSE(controller->inkViewAtTouchLocation({90, 10}));
  }
}

}  // namespace ink_touch_controller_cases
