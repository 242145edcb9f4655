/*
 * Drives a scroll view inside a shown window with injected touches and a manual clock, and checks
 * offsets and delegate call order against worked numbers. ScrollLog records each delegate call as
 * a string, together with the flags the view held at that moment, so the tests also pin down when
 * dragging, tracking and decelerating are set and cleared. ScrollScene builds a fresh window and
 * view; elapse moves the manual time and then drains the main run loop, where the display link
 * steps animations and glides. Table-driven cases build a new scene for each entry, so no state
 * carries over between them.
 */
#include "platform/ui/scroll_view.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"

namespace platform {
namespace {

// Records the delegate calls with the offset each one saw.
class ScrollLog : public ScrollViewDelegate {
 public:
  // Counts each reported offset change; the drag cases use the count to show that a move clamped
  // back to the same offset is not reported.
  void scrollViewDidScroll(ScrollView& view) override {
    ++scrolls;
    lastScrollOffset = view.contentOffset();
  }
  void scrollViewWillBeginDragging(ScrollView& view) override {
    // The label shows whether isDragging and isTracking were already true when the delegate heard
    // of the start; the tests expect both to be.
    calls.push_back(view.isDragging() && view.isTracking() ? "begin(dragging)" : "begin");
  }
  void scrollViewDidEndDragging(ScrollView& view, bool willDecelerate) override {
    // willDecelerate shows as glide or stop; a trailing ",dragging" would mean the flag was still
    // set when the lift was reported.
    calls.push_back(std::string("endDragging(") + (willDecelerate ? "glide" : "stop") +
                    (view.isDragging() ? ",dragging" : "") + ")");
  }
  void scrollViewDidEndDecelerating(ScrollView& view) override {
    // Marks whether the decelerating flag was still set when the end of the glide was reported.
    calls.push_back(view.isDecelerating() ? "endGlide(decelerating)" : "endGlide");
  }
  void scrollViewDidEndScrollingAnimation(ScrollView&) override { calls.push_back("endAnimation"); }

  int scrolls = 0;
  Point lastScrollOffset;
  std::vector<std::string> calls;
};

// A 320 × 480 window filled by a scroll view over 320 × 1000 points of content.
struct ScrollScene {
  // Under the manual time scope, animations and glides move only when elapse advances the time.
  ScrollScene() : time(1'700'000'000.0, 100.0) {
    window = Window::create({0, 0, 320, 480});
    window->setHidden(false);
    scroll = ScrollView::create({0, 0, 320, 480});
    scroll->setContentSize({320, 1000});
    scroll->setDelegate(log);
    window->addSubview(scroll);
  }
  void elapse(double seconds) {
    // Advancing time alone moves nothing: the display link's steps run only when the main run loop
    // is drained.
    time.advanceSeconds(seconds);
    RunLoop::main()->runUntilIdle();
  }
  ManualTimeScope time;
  std::shared_ptr<Window> window;
  std::shared_ptr<ScrollView> scroll;
  // The view holds its delegate weakly, so the scene owns the log to keep it alive for the whole
  // case.
  std::shared_ptr<ScrollLog> log = std::make_shared<ScrollLog>();
};

TEST_CASE("scroll view drag follows the finger within the content and its insets") {
  struct Case {
    const char* name;
    EdgeInsets inset;
    Point start;
    double fingerDy;  // finger movement after the start distance
    double expectedY;
  };
  // The far end is 1000 − 480 = 520, or 550 with a 30-point bottom inset; a 40-point top inset
  // lets the offset reach −40. A finger moving down lowers the offset, which stops at the top.
  const Case cases[] = {
      {"up by 100", {}, {0, 0}, -100, 100},
      {"down at the top stays", {}, {0, 0}, 80, 0},
      {"down into the top inset", {40, 0, 0, 0}, {0, 0}, 80, -40},
      {"past the end stops at the end", {}, {0, 400}, -300, 520},
      {"past the end reaches the bottom inset", {0, 0, 30, 0}, {0, 400}, -300, 550},
  };
  for (const auto& c : cases) {
    CAPTURE(std::string(c.name));
    ScrollScene scene;
    scene.scroll->setContentInset(c.inset);
    scene.scroll->setContentOffset(c.start);
    // Setting the start offset can itself report a scroll, so the count restarts here.
    scene.log->scrolls = 0;
    TouchInjector fingers(scene.window);
    fingers.down(0, {160, 240});
    // The drag starts once the finger has gone beyond the pan's start distance.
    double sign = c.fingerDy < 0 ? -1 : 1;
    fingers.wait(0.05);
    // These 20 points only start the pan: the offset still equals the start afterwards.
    fingers.move(0, {160, 240 + sign * 20});
    CHECK(scene.scroll->isDragging());
    CHECK(scene.scroll->isTracking());
    CHECK(scene.scroll->contentOffset() == c.start);
    fingers.wait(0.05);
    fingers.move(0, {160, 240 + sign * 20 + c.fingerDy});
    // A pause before the lift leaves no speed to glide with.
    fingers.wait(0.3);
    fingers.up(0);
    CHECK(scene.scroll->contentOffset().y == doctest::Approx(c.expectedY));
    CHECK(scene.scroll->contentOffset().x == 0);
    CHECK_FALSE(scene.scroll->isDragging());
    CHECK_FALSE(scene.scroll->isTracking());
    CHECK_FALSE(scene.scroll->isDecelerating());
    CHECK(scene.log->calls ==
          std::vector<std::string>{"begin(dragging)", "endDragging(stop)"});
    // The single move after the start makes one didScroll, or none when clamping leaves the offset
    // unchanged.
    CHECK(scene.log->scrolls == (c.expectedY == c.start.y ? 0 : 1));
  }
}

TEST_CASE("scroll view content scrolls under the touches that reach its subviews") {
  ScrollScene scene;
  auto row = View::create({0, 600, 320, 44});
  scene.scroll->addSubview(row);
  scene.scroll->setContentOffset({0, 400});
  // The row at content y 600 shows at window y 200 and takes the touches there.
  CHECK(row->convertPointToView({0, 0}, scene.window.get()) == Point{0, 200});
  // The touch lands on the row, a subview, yet the drag below still scrolls the content.
  CHECK(scene.window->hitTest({160, 210}) == row);
  TouchInjector fingers(scene.window);
  // The last argument leaves the finger down, so the pause below can drain its speed before the
  // lift.
  fingers.drag({160, 210}, {160, 110}, 0.2, 4, false);
  fingers.wait(0.3);
  fingers.up(0);
  // 100 points of finger less the 25 the pan needed to start.
  CHECK(scene.scroll->contentOffset().y == doctest::Approx(475));
}

TEST_CASE("scroll view lifted with speed glides, slows down and stops in range") {
  ScrollScene scene;
  TouchInjector fingers(scene.window);
  // 200 points up in 0.1 s: 2000 points per second when lifted.
  fingers.drag({160, 400}, {160, 200}, 0.1, 5);
  CHECK(scene.log->calls == std::vector<std::string>{"begin(dragging)", "endDragging(glide)"});
  CHECK(scene.scroll->isDecelerating());
  double atLift = scene.scroll->contentOffset().y;
  scene.elapse(0.1);
  double after100ms = scene.scroll->contentOffset().y;
  scene.elapse(0.1);
  double after200ms = scene.scroll->contentOffset().y;
  CHECK(after100ms > atLift);
  // Slowing down: the second tenth covers less than the first.
  CHECK(after200ms - after100ms < after100ms - atLift);
  // Still moving after 200 ms, so the glide has not yet reached the end.
  CHECK(after200ms - after100ms > 0);
  scene.elapse(5);
  CHECK_FALSE(scene.scroll->isDecelerating());
  // A 2000 point-per-second glide runs about 1000 points: the content's end stops it.
  CHECK(scene.scroll->contentOffset().y == 520);
  // A glide ended by the content's end still reports endGlide, with the flag already cleared.
  CHECK(scene.log->calls.back() == "endGlide");
  // The last didScroll saw the clamped end, not a point beyond it.
  CHECK(scene.log->lastScrollOffset.y == 520);
}

TEST_CASE("scroll view glide stops where the finger lands again") {
  ScrollScene scene;
  // 20000 points of content keep the glide away from the end, so only the new touch can stop it.
  scene.scroll->setContentSize({320, 20000});
  TouchInjector fingers(scene.window);
  fingers.drag({160, 400}, {160, 300}, 0.1, 5);
  scene.elapse(0.2);
  REQUIRE(scene.scroll->isDecelerating());
  // A new drag takes over the content from where the glide had it.
  fingers.down(0, {160, 300});
  fingers.wait(0.05);
  fingers.move(0, {160, 320});
  // The new pan starting is enough to stop the glide.
  CHECK_FALSE(scene.scroll->isDecelerating());
  double held = scene.scroll->contentOffset().y;
  scene.elapse(1);
  // With the glide stopped, no motion is left to move the offset while time passes.
  CHECK(scene.scroll->contentOffset().y == held);
  fingers.wait(0.3);
  fingers.up(0);
  // The interrupted glide reports no endGlide.
  CHECK(scene.log->calls == std::vector<std::string>{"begin(dragging)", "endDragging(glide)",
                                                     "begin(dragging)", "endDragging(stop)"});
}

TEST_CASE("scroll view animated offset moves over the animation's duration") {
  ScrollScene scene;
  scene.scroll->setContentOffset({0, 300}, true);
  // The offset stays where it was until the display link steps.
  CHECK(scene.scroll->contentOffset().y == 0);
  scene.elapse(ScrollView::kScrollAnimationDuration / 2);
  // Ease in and out: half way in time is half way in distance.
  CHECK(scene.scroll->contentOffset().y == doctest::Approx(150).epsilon(0.01));
  CHECK(scene.log->calls.empty());
  // By now 1.5 durations have passed in all, beyond the animation's end.
  scene.elapse(ScrollView::kScrollAnimationDuration);
  CHECK(scene.scroll->contentOffset().y == 300);
  CHECK(scene.log->calls == std::vector<std::string>{"endAnimation"});
  CHECK(scene.log->lastScrollOffset.y == 300);

  // The code above has already run in this pass, so the calls already hold the first animation's
  // endAnimation.
  SUBCASE("an offset set meanwhile ends it without the animation's end") {
    scene.scroll->setContentOffset({0, 0}, true);
    scene.elapse(0.1);
    scene.scroll->setContentOffset({0, 40});
    scene.elapse(1);
    // The offset set by the program stops the animation; later steps leave it at 40.
    CHECK(scene.scroll->contentOffset().y == 40);
    CHECK(scene.log->calls == std::vector<std::string>{"endAnimation"});
  }
}

TEST_CASE("scroll view shows a rectangle by the least scroll within its range") {
  struct Case {
    const char* name;
    EdgeInsets inset;
    double startY;
    Rect rect;
    double expectedY;
  };
  // For the 480-point view: 600 + 44 − 480 = 164; 990 + 44 − 480 = 554, clamped to 520; a
  // 216-point bottom inset leaves 264 points, so 444 − 264 = 180; a 64-point top inset gives 520 −
  // 64 = 456.
  const Case cases[] = {
      {"visible stays", {}, 100, {0, 200, 320, 44}, 100},
      {"below aligns its bottom", {}, 0, {0, 600, 320, 44}, 164},
      {"above aligns its top", {}, 500, {0, 300, 320, 44}, 300},
      {"taller than the view shows its top", {}, 0, {0, 200, 320, 900}, 200},
      {"beyond the end stops at the end", {}, 0, {0, 990, 320, 44}, 520},
      {"bottom inset keeps it above", {0, 0, 216, 0}, 0, {0, 400, 320, 44}, 180},
      {"top inset keeps it below", {64, 0, 0, 0}, 500, {0, 520, 320, 44}, 456},
  };
  for (const auto& c : cases) {
    CAPTURE(std::string(c.name));
    ScrollScene scene;
    scene.scroll->setContentInset(c.inset);
    scene.scroll->setContentOffset({0, c.startY});
    scene.log->scrolls = 0;
    scene.scroll->scrollRectToVisible(c.rect, true);
    scene.elapse(1);
    CHECK(scene.scroll->contentOffset().y == doctest::Approx(c.expectedY));
    // A moved offset ends with one endAnimation; an already visible rectangle starts no animation
    // and reports nothing.
    CHECK(scene.log->calls.size() == (c.expectedY == c.startY ? 0u : 1u));
  }
}

TEST_CASE("scroll view offset range and insets") {
  ScrollScene scene;
  scene.scroll->setContentInset({10, 5, 20, 15});
  scene.scroll->setSystemContentInset({44, 0, 34, 0});
  // Adjusted is content plus system: 10 + 44 at the top, 20 + 34 at the bottom; the sides come
  // only from the content inset.
  CHECK(scene.scroll->adjustedContentInset() == EdgeInsets{54, 5, 54, 15});
  CHECK(scene.scroll->minimumContentOffset() == Point{-5, -54});
  // 1000 + 54 − 480 down; across, the side insets give the view-wide content 20 points of play.
  CHECK(scene.scroll->maximumContentOffset() == Point{15, 574});
  CHECK(scene.scroll->clampedContentOffset({100, 1000}) == Point{15, 574});
  CHECK(scene.scroll->clampedContentOffset({-100, -100}) == Point{-5, -54});
  // A program may set any offset; the insets leave it where it is.
  scene.scroll->setContentOffset({0, 900});
  scene.scroll->setContentInset({});
  CHECK(scene.scroll->contentOffset() == Point{0, 900});
  scene.scroll->setScrollIndicatorInsets({0, 0, 216, 0});
  CHECK(scene.scroll->scrollIndicatorInsets().bottom == 216);
  // Content shorter than the view cannot move down at all.
  scene.scroll->setSystemContentInset({});
  scene.scroll->setContentSize({320, 100});
  // 100 − 480 is negative, and the maximum never falls below the minimum, which is zero without
  // insets.
  CHECK(scene.scroll->maximumContentOffset() == Point{0, 0});
}

TEST_CASE("scroll view with scrolling disabled ignores drags") {
  ScrollScene scene;
  scene.scroll->setScrollEnabled(false);
  TouchInjector fingers(scene.window);
  fingers.drag({160, 400}, {160, 200}, 0.2, 4);
  CHECK(scene.scroll->contentOffset().y == 0);
  // No drag began, so the delegate heard nothing.
  CHECK(scene.log->calls.empty());
}

}  // namespace
}  // namespace platform
