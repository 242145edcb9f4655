/*
 * Exercises the keyboard watcher and the scroll view manager end to end, with injected keyboard
 * notifications, touches and manually driven time. KeyboardScene builds a screen-filling scroll
 * view with starting insets of its own and a manager attached. Every inset and offset check is
 * against those starting values plus what a keyboard height adds. The tests cover the watcher's
 * frame filtering and re-posting, inset growth and restore, scrolling a focused field or a
 * delegate's target, coalescing one turn's notifications, and keeping an offset the user changed.
 */
#include "uikit/scroll_view_keyboard_manager.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/ui/interface_environment.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/keyboard_injector.h"
#include "platform/ui/screen.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"
#include "uikit/keyboard_watcher.h"

namespace {

using platform::EdgeInsets;
using platform::KeyboardInjector;
using platform::Point;
using platform::Rect;

// Counts scroll callbacks, so the coalescing test can check that the content moved exactly once.
class ScrollCounter : public platform::ScrollViewDelegate {
 public:
  void scrollViewDidScroll(platform::ScrollView&) override { ++scrolls; }
  int scrolls = 0;
};

// A window over the main screen filled by a scroll view over tall content, handling the
// keyboard; the content starts with a bottom inset of its own, which every restore must keep.
struct KeyboardScene {
  KeyboardScene() : time(1'700'000'000.0, 200.0) {
    screen = platform::Screen::mainScreen()->bounds();
    window = platform::Window::createOnMainScreen();
    window->makeKeyAndVisible();
    scroll = platform::ScrollView::create(screen);
    scroll->setContentSize({screen.size.width, 3000});
    // Nonzero starting insets, 5 and 3, make a restore that zeroed the insets instead of
    // subtracting fail the checks.
    scroll->setContentInset({0, 0, 5, 0});
    scroll->setScrollIndicatorInsets({0, 0, 3, 0});
    scroll->setDelegate(counter);
    window->addSubview(scroll);
    // An empty weak delegate, so the manager uses the first responder and a 10-point padding.
    KRVx_zov_startHandlingKeyboardEventsWithDelegate(*scroll, {});
  }
  ~KeyboardScene() {
    // Hides the keyboard and drops focus, so the shared watcher's and responder's state doesn't
    // carry into the next scene.
    KeyboardInjector().hide();
    platform::InterfaceEnvironment::becomeFirstResponder(nullptr);
  }
  // A field in the content, focused.
  std::shared_ptr<platform::View> focusField(const Rect& frame) {
    auto field = platform::View::create(frame);
    scroll->addSubview(field);
    platform::InterfaceEnvironment::becomeFirstResponder(field);
    return field;
  }
  // The window fills the screen, so this is also the keyboard's top in window coordinates.
  double keyboardTop(double height) const { return screen.maxY() - height; }
  double insetBottom() const { return scroll->contentInset().bottom; }
  double indicatorBottom() const { return scroll->scrollIndicatorInsets().bottom; }
  double offsetY() const { return scroll->contentOffset().y; }

  platform::ManualTimeScope time;
  Rect screen;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<platform::ScrollView> scroll;
  std::shared_ptr<ScrollCounter> counter = std::make_shared<ScrollCounter>();
  KeyboardInjector keyboard;
};

TEST_CASE("The keyboard watcher keeps the docked keyboard's part of the screen and re-posts") {
  const Rect screen = platform::Screen::mainScreen()->bounds();
  auto watcher = KRVx_ZOVKeyboardWatcher::sharedKeyboardWatcher();
  struct Case {
    const char* name;
    std::optional<Rect> frame;
    bool hidden;
    Rect expected;
  };
  const double w = screen.size.width, bottom = screen.maxY();
  const Case cases[] = {
      {"docked", Rect(0, bottom - 216, w, 216), false, Rect(0, bottom - 216, w, 216)},
      {"partly below the screen", Rect(0, bottom - 100, w, 216), false,
       Rect(0, bottom - 100, w, 100)},
      {"floating", Rect(10, 100, 300, 200), false, Rect()},
      {"below the screen", Rect(0, bottom, w, 216), false, Rect()},
      {"empty", Rect(0, bottom - 216, w, 0), false, Rect()},
      {"no frame", std::nullopt, false, Rect()},
      {"hidden", Rect(0, bottom - 216, w, 216), true, Rect()},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    // A stale frame is set before each case, so a case passes only if the update replaces it.
    watcher->setKeyboardFrame(Rect(1, 2, 3, 4));
    platform::Value info = c.frame ? platform::KeyboardUserInfo(*c.frame, 0.25, 0)
                                   : platform::Value(platform::Value::Dictionary{});
    watcher->updateKeyboardOffsetWithKeyboardUserInfo(info, c.hidden);
    // Only a keyboard at the screen's bottom counts, clipped to the screen: 216 tall with 100 on
    // screen gives 100. A floating, offscreen, zero-height, missing or hidden keyboard gives an
    // empty frame and offset 0.
    CHECK(watcher->keyboardFrame() == c.expected);
    CHECK(watcher->keyboardOffset() == c.expected.size.height);
  }

  // The system's notifications come back under the watcher's names, from the watcher, with the
  // same user info, once the frame is up to date.
  std::vector<std::string> heard;
  auto center = platform::NotificationCenter::defaultCenter();
  std::vector<platform::NotificationObserverToken> tokens;
  for (const char* name : {KRVx_ZOVKeyboardWatcherKeyboardWillShowNotification,
                           KRVx_ZOVKeyboardWatcherKeyboardWillHideNotification,
                           KRVx_ZOVKeyboardWatcherKeyboardWillChangeFrameNotification}) {
    tokens.push_back(center->addObserver(
        std::string(name), watcher.get(), nullptr, [&](const platform::Notification& n) {
          heard.push_back(n.name + " " + std::to_string(watcher->keyboardOffset()) + " " +
                          std::to_string(platform::KeyboardAnimationDuration(n.userInfo)));
        }));
  }
  platform::ManualTimeScope time;
  KeyboardInjector keyboard(0.5);
  keyboard.showDocked(216);
  keyboard.hide();
  for (auto token : tokens) center->removeObserver(token);
  // Each system notification arrives as a frame change first and then the show or hide. By then
  // the offset already reads 216 or 0, with the injector's half-second duration.
  CHECK(heard == std::vector<std::string>{
                     "ZOVKeyboardWatcherKeyboardWillChangeFrameNotification 216.000000 0.500000",
                     "ZOVKeyboardWatcherKeyboardWillShowNotification 216.000000 0.500000",
                     "ZOVKeyboardWatcherKeyboardWillChangeFrameNotification 0.000000 0.500000",
                     "ZOVKeyboardWatcherKeyboardWillHideNotification 0.000000 0.500000",
                 });
}

TEST_CASE("A docked keyboard raises the insets by what it covers and hiding takes it back") {
  KeyboardScene scene;
  scene.keyboard.showDocked(216);
  // 5 + 216 and 3 + 216: the covered height is added to the starting insets.
  CHECK(scene.insetBottom() == 221);
  CHECK(scene.indicatorBottom() == 219);
  // Nothing focused: the content moves up by the keyboard's growth.
  CHECK(scene.offsetY() == 216);
  // Only the 37-point difference is added, giving insets of 258 and 256 and an offset of 253,
  // while both deltas reach 253.
  scene.keyboard.changeDocked(253);
  CHECK(scene.insetBottom() == 258);
  CHECK(scene.indicatorBottom() == 256);
  CHECK(scene.offsetY() == 253);
  // Held only by its scroll view, so that releasing it there ends it.
  const KRVx_ZOVScrollViewKeyboardManager* manager = KRVx_zov_keyboardManager(*scene.scroll).get();
  REQUIRE(manager);
  CHECK(manager->insetBottomDelta() == 253);
  CHECK(manager->contentOffsetYDelta() == 253);
  scene.keyboard.hide();
  // Back to the starting 5, 3 and 0.
  CHECK(scene.insetBottom() == 5);
  CHECK(scene.indicatorBottom() == 3);
  CHECK(scene.offsetY() == 0);
  CHECK(manager->insetBottomDelta() == 0);

  // Each SUBCASE reruns the test case from the top, so each one starts with a fresh scene after
  // the hide above.
  SUBCASE("a floating keyboard counts as none") {
    scene.keyboard.showDocked(216);
    // The watcher reports offset 0 for a floating frame, so the update restores.
    scene.keyboard.showFloating(Rect(10, 100, 300, 200));
    CHECK(scene.insetBottom() == 5);
    CHECK(scene.indicatorBottom() == 3);
    CHECK(scene.offsetY() == 0);
  }
  SUBCASE("detaching takes the changes back at once and ends the handling") {
    scene.keyboard.showDocked(216);
    // Releasing the manager restores synchronously in its destructor, with no run-loop turn. Its
    // observers are gone too, so the later change does nothing.
    KRVx_zov_stopHandlingKeyboardEvents(*scene.scroll);
    CHECK(KRVx_zov_keyboardManager(*scene.scroll) == nullptr);
    CHECK(scene.insetBottom() == 5);
    CHECK(scene.indicatorBottom() == 3);
    CHECK(scene.offsetY() == 0);
    scene.keyboard.changeDocked(253);
    CHECK(scene.insetBottom() == 5);
  }
  SUBCASE("a new manager replaces the old one, which takes its changes back") {
    scene.keyboard.showDocked(216);
    // Starting again without stopping replaces the manager, and the old one's destructor restores.
    KRVx_zov_startHandlingKeyboardEventsWithDelegate(*scene.scroll, {});
    CHECK(scene.insetBottom() == 5);
    CHECK(KRVx_zov_keyboardManager(*scene.scroll).get() != manager);
  }
  SUBCASE("a scroll view off window is left alone") {
    // Without a window the update returns early, leaving inset and offset untouched.
    scene.scroll->removeFromSuperview();
    scene.keyboard.showDocked(216);
    CHECK(scene.insetBottom() == 5);
    CHECK(scene.offsetY() == 0);
  }
}

TEST_CASE("The focused field is scrolled to a padding above the keyboard") {
  struct Case {
    const char* name;
    double fieldTopAboveKeyboard;  // from the field's top to the keyboard's top
    double fieldHeight;
    double expectedOffset;  // in terms of the keyboard's top k and the room above it
  };
  // With the keyboard's top at k, room above it r = k − 10.
  const Case cases[] = {
      {"50 points above stays", 90, 40, 0},
      {"covered scrolls until its bottom is 10 above", -20, 40, 70},
      {"just above the padding scrolls by the shortfall", 45, 40, 5},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    // A fresh scene per case, so offsets and deltas don't accumulate.
    KeyboardScene scene;
    const double k = scene.keyboardTop(216);
    auto field = scene.focusField(Rect(20, k - c.fieldTopAboveKeyboard, 200, c.fieldHeight));
    scene.keyboard.showDocked(216);
    CHECK(scene.insetBottom() == 221);
    CHECK(scene.offsetY() == doctest::Approx(c.expectedOffset));
    const Rect shown = field->convertRectToView(field->bounds(), scene.window.get());
    // After scrolling, the field's bottom sits at most the padding above the keyboard. 1e-9
    // absorbs rounding.
    CHECK(shown.maxY() <= k - 10 + 1e-9);
    scene.keyboard.hide();
    CHECK(scene.offsetY() == 0);
  }

  SUBCASE("a field taller than the room comes to the visible top") {
    KeyboardScene scene;
    const double k = scene.keyboardTop(216);
    // The height k exceeds the room of k−10, so the field's top, 200, comes to the visible top.
    scene.focusField(Rect(20, 200, 200, k));
    scene.keyboard.showDocked(216);
    CHECK(scene.offsetY() == 200);
  }
}

// A delegate that names the target and the padding, or declines to answer.
class TargetDelegate : public ZOVScrollViewKeyboardManagerDelegate {
 public:
  bool respondsToTargetView() const override { return answersTarget; }
  std::shared_ptr<platform::View> keyboardManagerTargetViewForScrollView(
      platform::ScrollView&) override {
    return target;
  }
  bool respondsToTargetViewPadding() const override { return answersPadding; }
  double keyboardManagerTargetViewPaddingForScrollView(platform::ScrollView&) override {
    return 30;
  }
  bool answersTarget = true;
  bool answersPadding = true;
  std::shared_ptr<platform::View> target;
};

TEST_CASE("The delegate's target and padding come before the first responder") {
  KeyboardScene scene;
  const double k = scene.keyboardTop(216);
  auto delegate = std::make_shared<TargetDelegate>();
  // Replaces the scene's manager with one asking this delegate. The test keeps the delegate alive
  // because the manager holds it weakly.
  KRVx_zov_startHandlingKeyboardEventsWithDelegate(*scene.scroll, delegate);
  // The focused field is well clear; the delegate's target is covered.
  scene.focusField(Rect(20, 40, 200, 40));
  delegate->target = platform::View::create(Rect(20, k + 20, 200, 40));
  scene.scroll->addSubview(delegate->target);
  scene.keyboard.showDocked(216);
  // Its bottom comes to rest 30 above the keyboard: (k + 60) − (k − 30).
  CHECK(scene.offsetY() == 90);
  scene.keyboard.hide();

  SUBCASE("a delegate answering no target moves the content by the keyboard's growth") {
    delegate->target = nullptr;
    scene.keyboard.showDocked(216);
    // A null target from a delegate that answers still counts as no target.
    CHECK(scene.offsetY() == 216);
  }
  SUBCASE("a delegate without the questions leaves the first responder and 10 points") {
    delegate->answersTarget = false;
    delegate->answersPadding = false;
    auto manager = KRVx_zov_keyboardManager(*scene.scroll);
    CHECK(manager->targetOffset() == 10);
    // With neither answer, the target is the focused field.
    CHECK(manager->viewToScroll() == platform::InterfaceEnvironment::firstResponder());
  }
}

TEST_CASE("Keyboard notifications of one turn make one update with the last one's timing") {
  KeyboardScene scene;
  // Posted directly as system notifications. The watcher re-posts each one, and the manager
  // reschedules its update each time.
  KeyboardInjector::post(platform::kKeyboardWillShowNotification, KeyboardInjector::dockedFrame(216),
                         0.25, 0);
  KeyboardInjector::post(platform::kKeyboardWillChangeFrameNotification,
                         KeyboardInjector::dockedFrame(253), 0.5, 0);
  // Nothing changes before the run loop turns, since updates are deferred.
  CHECK(scene.insetBottom() == 5);
  platform::RunLoop::main()->runUntilIdle();
  // Only the second, 253-point frame is applied: 5 + 253.
  CHECK(scene.insetBottom() == 258);
  CHECK(scene.offsetY() == 253);
  // One move of the content, animated over the second notification's half second.
  CHECK(scene.counter->scrolls == 1);
  const auto keys = scene.scroll->layer()->animationKeys();
  REQUIRE_FALSE(keys.empty());
  for (const auto& key : keys) {
    CAPTURE(key);
    // Every animation on the layer uses the last notification's 0.5 seconds, not the first one's
    // 0.25.
    CHECK(scene.scroll->layer()->animationForKey(key)->duration() == doctest::Approx(0.5));
  }
}

TEST_CASE("After the user scrolls, hiding restores the insets and keeps the offset") {
  KeyboardScene scene;
  scene.keyboard.showDocked(216);
  REQUIRE(scene.offsetY() == 216);
  platform::TouchInjector fingers(scene.window);
  // Touches reach the content once the keyboard's animation of it has ended.
  fingers.wait(0.3);
  fingers.drag({100, 300}, {100, 200}, 0.2, 4, false);
  fingers.wait(0.3);
  fingers.up(0);
  const double scrolled = scene.offsetY();
  // Dragging up moves the content past the manager's 216.
  CHECK(scrolled > 216);
  scene.keyboard.hide();
  CHECK(scene.insetBottom() == 5);
  CHECK(scene.indicatorBottom() == 3);
  // The offset no longer equals the recorded one, so the restore leaves it while still subtracting
  // the insets.
  CHECK(scene.offsetY() == scrolled);
}

}  // namespace
