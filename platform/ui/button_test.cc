/*
 * Tests Button with doctest: which image, title, title colour, background and attributed title it
 * shows for each mix of the enabled, selected and highlighted states, and how a missing entry
 * falls back to another state's. It also checks how sizeToFit and layout place the image and title
 * inside the content rectangle after content and title insets, and how the highlight darkens the
 * image and shows a touch glow. Touch tests put the button in a window and drive it with injected
 * touches. They then compare the order of the tracking hooks, logged by TrackingButton, and of the
 * control events, logged by one action per event.
 */
#include "platform/ui/button.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/time_source.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"

namespace platform {
namespace {

// Fills a width by height bitmap with one colour and makes an image at the given scale, so 20 by
// 10 pixels at scale 2 is a 10 by 5 point image, as the sizing test uses.
std::shared_ptr<Image> Solid(int width, int height, const Color& color, double scale = 1) {
  auto context = BitmapContext::createRGB(width, height);
  context->setFillColor(color);
  context->fillRect(Rect(0, 0, width, height));
  return context->makeImage(scale);
}

// A button that records its tracking hooks, the way a compass button follows them.
class TrackingButton : public Button {
 public:
  // Logs, then defers to Button so that touch-down highlighting works as in a plain button.
  bool beginTracking(const Touch& touch) override {
    log.push_back("begin");
    return Button::beginTracking(touch);
  }
  bool continueTracking(const Touch& /*touch*/) override {
    // Reads the highlight the base class has set for this move, which is how the drag test sees
    // the touch leave and re-enter the bounds.
    log.push_back(isHighlighted() ? "inside" : "outside");
    // Returning false here lets a test stop the tracking at the first move.
    return keepTracking;
  }
  // A null touch is logged as "end early", which is what the test that stops the tracking from
  // continueTracking expects.
  void endTracking(const Touch* touch) override { log.push_back(touch ? "end" : "end early"); }
  void cancelTracking() override { log.push_back("cancel"); }
  std::vector<std::string> log;
  // Set to false by a test before touching, so that continueTracking ends the tracking.
  bool keepTracking = true;
};

TEST_CASE("button picks the image of its state with fallbacks") {
  auto normal = Solid(2, 2, {1, 0, 0, 1});
  auto highlighted = Solid(2, 2, {0, 1, 0, 1});
  auto selected = Solid(2, 2, {0, 0, 1, 1});
  auto disabled = Solid(2, 2, {0, 0, 0, 1});
  auto button = Button::create();
  // No image has been set for any state yet.
  CHECK(button->currentImage() == nullptr);
  button->setImage(normal, kControlStateNormal);
  button->setImage(highlighted, kControlStateHighlighted);
  button->setImage(selected, kControlStateSelected);
  struct Case {
    const char* name;
    bool highlight, select, enable;
    std::shared_ptr<Image> expected;
    // The state bit mask expected after the three setters run.
    uint32_t state;
  };
  // The cases run in order on one button, and each sets all three flags, so nothing carries over
  // from the case before.
  const Case cases[] = {
      {"normal", false, false, true, normal, kControlStateNormal},
      {"highlighted", true, false, true, highlighted, kControlStateHighlighted},
      {"selected", false, true, true, selected, kControlStateSelected},
      {"selected and highlighted falls back to selected", true, true, true, selected,
       kControlStateSelected | kControlStateHighlighted},
      {"disabled without its own image falls back to normal", false, false, false, normal,
       kControlStateDisabled},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    // Enabled is set before highlighted because disabling clears a highlight, as checked further
    // down.
    button->setEnabled(c.enable);
    button->setSelected(c.select);
    button->setHighlighted(c.highlight);
    CHECK(button->state() == c.state);
    CHECK(button->currentImage() == c.expected);
    // The image view is kept in step with currentImage, so a state change alone updates what is
    // shown.
    CHECK(button->imageView()->image() == c.expected);
  }
  // The button is still disabled from the last case, so its own disabled image now replaces the
  // fallback at once.
  button->setImage(disabled, kControlStateDisabled);
  CHECK(button->imageView()->image() == disabled);
  // Disabling drops the highlight.
  button->setEnabled(true);
  button->setHighlighted(true);
  button->setEnabled(false);
  CHECK_FALSE(button->isHighlighted());
  // Removing an image falls back again.
  button->setImage(nullptr, kControlStateDisabled);
  // With the disabled image gone, the disabled state shows the normal image again.
  CHECK(button->currentImage() == normal);
}

TEST_CASE("button sizes to its image and insets and centres the image") {
  auto button = Button::create();
  button->setImage(Solid(20, 10, {1, 0, 0, 1}, 2), kControlStateNormal);  // 10 x 5 points
  // Read as top 10, left 7, bottom 10, right 10, which the expected size and content rectangle
  // below bear out.
  button->setContentEdgeInsets({10, 7, 10, 10});
  button->sizeToFit();
  // Width 7 + 10 + 10 = 27 and height 10 + 5 + 10 = 25.
  CHECK(button->frame().size == Size{27, 25});
  button->setFrame(Rect(0, 0, 40, 45));
  // Centring the 10 by 5 image in (7, 10, 23, 25) gives x = 7 + (23 - 10) / 2 = 13.5 and y = 10 +
  // (25 - 5) / 2 = 20.
  button->layoutIfNeeded();
  // Content rectangle (7, 10, 23, 25): the image is centred in it at its own size.
  CHECK(button->imageView()->frame() == Rect(13.5, 20, 10, 5));
  // The image view takes no touches, so the button is what a touch finds.
  CHECK(button->hitTest({18, 22}) == button);
}

TEST_CASE("button shows titles, title colours and backgrounds by state") {
  auto button = Button::create();
  CHECK(button->currentTitle().empty());
  button->setTitle("Go", kControlStateNormal);
  button->setTitle("Going", kControlStateHighlighted);
  // A title colour is set for the selected state only.
  button->setTitleColor(Color{1, 0, 0, 1}, kControlStateSelected);
  auto background = Solid(4, 4, {0, 0, 1, 1});
  button->setBackgroundImage(background, kControlStateNormal);
  CHECK(button->titleLabel()->text() == "Go");
  CHECK(button->currentTitleColor() == Color{1, 1, 1, 1});  // white unless set
  // The background image of the current state becomes the layer's contents.
  CHECK(button->layer()->contents() == background);
  button->setHighlighted(true);
  // The highlighted state has a title of its own.
  CHECK(button->titleLabel()->text() == "Going");
  button->setSelected(true);
  // Selected and highlighted: no title of its own or for selected, so the normal one.
  CHECK(button->titleLabel()->text() == "Go");
  // The selected colour still applies with the highlight on, because the highlighted state has no
  // colour of its own.
  CHECK(button->titleLabel()->textColor() == Color{1, 0, 0, 1});
  button->setTitle("", kControlStateNormal);
  // An empty title removes the entry instead of storing an empty string.
  CHECK(button->titleForState(kControlStateNormal) == std::nullopt);
  CHECK(button->titleLabel()->text().empty());
  button->setBackgroundImage(nullptr, kControlStateNormal);
  // Removing the only background leaves the layer without contents.
  CHECK(button->layer()->contents() == nullptr);

  SUBCASE("image and title sit side by side, centred in the content rectangle") {
    auto both = Button::create();
    both->setImage(Solid(10, 10, {0, 1, 0, 1}), kControlStateNormal);
    both->setTitle("Hi", kControlStateNormal);
    // The title's own size is taken from the label, so the expectations do not depend on font
    // metrics.
    const Size title = both->titleLabel()->sizeThatFits({});
    both->setContentEdgeInsets({2, 4, 2, 4});
    both->sizeToFit();
    // Image and title widths plus 4 + 4 across, and the taller of the two plus 2 + 2 down.
    CHECK(both->frame().size == Size{10 + title.width + 8, std::max(10.0, title.height) + 4});
    // Content width 92 + title width, minus the pair's 10 + title width, leaves 82, so the pair
    // starts at 4 + 41 = 45; the image's y is 2 + (36 - 10) / 2 = 15, and the title starts 10
    // later, at 55.
    both->setFrame(Rect(0, 0, 100 + title.width, 40));
    both->layoutIfNeeded();
    // Content (4, 2, 92 + title width, 36): the pair is 10 + title width wide.
    CHECK(both->imageView()->frame() == Rect(45, 15, 10, 10));
    CHECK(both->titleLabel()->frame().origin.x == 55);
    CHECK(both->titleLabel()->frame().size == title);
  }
}

TEST_CASE("button shows attributed titles per state before plain ones and insets the title") {
  auto button = Button::create(Rect(0, 0, 200, 40));
  button->setTitle("plain", kControlStateNormal);
  TextFont big;
  big.pointSize = 24;
  // Two runs, the first in a 24 point font; the highlighted state alone gets them.
  const std::vector<TextRun> runs{{"Big", big, {}}, {" small", {}, {}}};
  button->setAttributedTitle(runs, kControlStateHighlighted);
  // The normal state has only the plain title, so the label shows no runs.
  CHECK(button->titleLabel()->text() == "plain");
  CHECK(button->titleLabel()->attributedText().empty());
  button->setHighlighted(true);
  // The current title joins the runs' texts: "Big" and " small".
  CHECK(button->currentTitle() == "Big small");
  CHECK(button->titleLabel()->attributedText() == runs);
  // The accessibility label follows the title shown.
  CHECK(button->accessibilityLabel() == "Big small");
  // Back to the plain title; runs without text remove the attributed one.
  button->setHighlighted(false);
  CHECK(button->titleLabel()->text() == "plain");
  CHECK(button->titleLabel()->attributedText().empty());
  button->setAttributedTitle({{"", big, {}}}, kControlStateHighlighted);
  CHECK(button->attributedTitleForState(kControlStateHighlighted) == std::nullopt);

  // The title rectangle before any title insets, used as the base for the inset one.
  const Rect content = button->contentRectForBounds(button->bounds());
  const Rect plain = button->titleRectForContentRect(content);
  const Size fits = button->sizeThatFits({});
  // Insets of top 1, left 10, bottom 3 and right -4 move the title 10 right and 1 down, and shrink
  // it by 10 - 4 = 6 in width and 1 + 3 = 4 in height.
  button->setTitleEdgeInsets({1, 10, 3, -4});
  CHECK(button->titleRectForContentRect(content) ==
        Rect(plain.minX() + 10, plain.minY() + 1, plain.size.width - 6, plain.size.height - 4));
  // Title insets change where the title goes but not the size the button asks for.
  CHECK(button->sizeThatFits({}) == fits);
  button->layoutIfNeeded();
  // Layout puts the label exactly at titleRectForContentRect.
  CHECK(button->titleLabel()->frame() == button->titleRectForContentRect(content));
}

TEST_CASE("button darkens its image and shows a glow while highlighted, as switched") {
  auto button = Button::create(Rect(0, 0, 60, 60));
  auto image = Solid(4, 4, {1, 1, 1, 1});
  button->setImage(image, kControlStateNormal);
  // Darkening is on by default and the glow is off.
  CHECK(button->adjustsImageWhenHighlighted());
  CHECK_FALSE(button->showsTouchWhenHighlighted());
  button->setHighlighted(true);
  // While highlighted, the image view shows a darkened copy, not the image that was set.
  auto shown = button->imageView()->displayedImage();
  REQUIRE(shown != image);
  // A third of black over white.
  const uint32_t pixel = shown->rgbaAt(1, 1);
  // Two thirds of 255 is 170 in the top byte, with one step allowed for rounding.
  CHECK(std::abs(static_cast<int>(pixel >> 24) - 170) <= 1);
  // The low byte keeps its full value.
  CHECK((pixel & 0xFF) == 0xFF);
  // No glow view is made while showsTouchWhenHighlighted is off.
  CHECK(button->touchGlowView() == nullptr);

  button->setAdjustsImageWhenHighlighted(false);
  // Turning darkening off while still highlighted brings back the original image at once.
  CHECK(button->imageView()->displayedImage() == image);
  button->setShowsTouchWhenHighlighted(true);
  REQUIRE(button->touchGlowView() != nullptr);
  CHECK_FALSE(button->touchGlowView()->isHidden());
  // The glow sits at the centre of the 60 by 60 button.
  CHECK(button->touchGlowView()->center() == Point{30, 30});
  button->setHighlighted(false);
  // On release the glow view is hidden and kept.
  CHECK(button->touchGlowView()->isHidden());
  CHECK(button->imageView()->displayedImage() == image);

  // An image of the highlighted state's own is shown as it is.
  auto own = Solid(4, 4, {0, 1, 0, 1});
  button->setAdjustsImageWhenHighlighted(true);
  button->setImage(own, kControlStateHighlighted);
  button->setHighlighted(true);
  // An image set for the highlighted state itself is never darkened.
  CHECK(button->imageView()->displayedImage() == own);
}

// A button whose content keeps to the left half of its bounds.
class LeftHalfButton : public Button {
 public:
  Rect contentRectForBounds(const Rect& bounds) const override {
    // Keeps the full height and half the width, so content lies only in the left half.
    return Rect(bounds.minX(), bounds.minY(), bounds.size.width / 2, bounds.size.height);
  }
};

TEST_CASE("button places image and title by its content rectangle") {
  auto button = Button::create(Rect(0, 0, 60, 30));
  button->setImage(Solid(10, 10, {0, 1, 0, 1}), kControlStateNormal);
  button->setTitle("Hi", kControlStateNormal);
  const Size title = button->titleLabel()->sizeThatFits({});
  // Top 2, left 4, bottom 6, right 8 on a 60 by 30 button leave a 48 by 22 content rectangle at
  // (4, 2).
  button->setContentEdgeInsets({2, 4, 6, 8});
  const Rect content = button->contentRectForBounds(button->bounds());
  CHECK(content == Rect(4, 2, 48, 22));
  // The pair is centred in the content rectangle: the image first, the title after it.
  const double left = 4 + (48 - 10 - title.width) / 2;
  // The image's y is 2 + (22 - 10) / 2 = 8.
  CHECK(button->imageRectForContentRect(content) == Rect(left, 8, 10, 10));
  CHECK(button->titleRectForContentRect(content) ==
        Rect(left + 10, 2 + (22 - title.height) / 2, title.width, title.height));
  // A rectangle given by the caller, not the button's own.
  CHECK(button->imageRectForContentRect(Rect(100, 100, 10, 4)) == Rect(100, 100, 10, 4));

  // Layout asks the content rectangle, so a subclass that moves it moves the content.
  auto half = View::make<LeftHalfButton>(Rect(0, 0, 100, 20));
  half->setImage(Solid(10, 10, {0, 1, 0, 1}), kControlStateNormal);
  half->layoutIfNeeded();
  // The left half is (0, 0, 50, 20), so the 10 by 10 image is centred at x = (50 - 10) / 2 = 20
  // and y = (20 - 10) / 2 = 5.
  CHECK(half->imageView()->frame() == Rect(20, 5, 10, 10));
}

TEST_CASE("button runs its actions on a touch-up-inside only") {
  ManualTimeScope time(1'700'000'000.0, 100.0);
  auto window = Window::create({0, 0, 200, 200});
  window->setHidden(false);
  // The button covers 50 to 90 on both axes, so (60, 60) and (70, 70) are inside and (150, 150) is
  // outside.
  auto button = View::make<TrackingButton>(Rect(50, 50, 40, 40));
  window->addSubview(button);
  int taps = 0;
  // Given no event, the action counts taps; the tests show it runs on a touch-up-inside only.
  button->addAction([&](Button&) { ++taps; });
  // Every touch event, by name, with the touch it reports.
  std::vector<std::string> events;
  const std::pair<uint32_t, const char*> names[] = {
      {kControlEventTouchDown, "down"},
      {kControlEventTouchDragInside, "drag in"},
      {kControlEventTouchDragOutside, "drag out"},
      {kControlEventTouchDragEnter, "enter"},
      {kControlEventTouchDragExit, "exit"},
      {kControlEventTouchUpInside, "up in"},
      {kControlEventTouchUpOutside, "up out"},
      {kControlEventTouchCancel, "cancel"},
  };
  for (const auto& [event, name] : names) {
    button->addAction(
        [&events, name = std::string(name)](Button& b) {
          // Marks events sent without a touch, as when actions are sent directly at the end.
          events.push_back(b.eventTouch() ? name : name + " without a touch");
        },
        event);
  }
  TouchInjector fingers(window);

  SUBCASE("a tap runs the action, highlighted only while down") {
    fingers.down(0, {60, 60});
    CHECK(button->isHighlighted());
    CHECK(button->isTracking());
    fingers.up(0);
    CHECK_FALSE(button->isHighlighted());
    CHECK(taps == 1);
    CHECK(button->log == std::vector<std::string>{"begin", "end"});
    CHECK(events == std::vector<std::string>{"down", "up in"});
    // The event touch is cleared once the touch ends.
    CHECK(button->eventTouch() == nullptr);
  }
  SUBCASE("dragging out un-highlights and a lift outside runs nothing") {
    fingers.down(0, {60, 60});
    // Leaving the bounds sends a drag outside and then an exit, and removes the highlight.
    fingers.move(0, {150, 150});
    CHECK_FALSE(button->isHighlighted());
    fingers.move(0, {70, 70});
    CHECK(button->isHighlighted());
    fingers.move(0, {150, 150});
    fingers.up(0);
    CHECK(taps == 0);
    // The hook records the highlight at each move and "end" at the lift outside.
    CHECK(button->log == std::vector<std::string>{"begin", "outside", "inside", "outside", "end"});
    CHECK(events == std::vector<std::string>{"down", "drag out", "exit", "drag in", "enter",
                                             "drag out", "exit", "up out"});
  }
  SUBCASE("a cancelled touch runs nothing") {
    fingers.down(0, {60, 60});
    // A cancel calls cancelTracking instead of endTracking and sends a cancel event.
    fingers.cancel(0);
    CHECK(taps == 0);
    CHECK_FALSE(button->isHighlighted());
    CHECK(button->log == std::vector<std::string>{"begin", "cancel"});
    CHECK(events == std::vector<std::string>{"down", "cancel"});
  }
  SUBCASE("continueTracking may stop the tracking early") {
    // The first move then ends the tracking; the button gets endTracking with no touch.
    button->keepTracking = false;
    fingers.down(0, {60, 60});
    fingers.move(0, {62, 62});
    CHECK_FALSE(button->isTracking());
    fingers.up(0);
    CHECK(taps == 0);
    // continueTracking still logs the first move before the tracking stops.
    CHECK(button->log == std::vector<std::string>{"begin", "inside", "end early"});
  }
  SUBCASE("a disabled button does not track") {
    // A disabled button runs no tracking hook and sends no event.
    button->setEnabled(false);
    fingers.tap({60, 60});
    CHECK(taps == 0);
    CHECK(button->log.empty());
    CHECK(events.empty());
  }
  SUBCASE("a button disabled in the middle of a touch ignores the rest of it") {
    fingers.down(0, {60, 60});
    // Disabling during a touch cancels the tracking through cancelTracking but sends no cancel
    // event, as the event log below shows.
    button->setEnabled(false);
    CHECK_FALSE(button->isHighlighted());
    CHECK_FALSE(button->isTracking());
    fingers.move(0, {62, 62});
    CHECK_FALSE(button->isHighlighted());
    // Enabled again before the lift: the touch that began earlier stays ignored.
    button->setEnabled(true);
    // Enabling again does not resume the touch that began earlier.
    fingers.move(0, {64, 64});
    CHECK_FALSE(button->isHighlighted());
    fingers.up(0);
    CHECK(taps == 0);
    CHECK(button->log == std::vector<std::string>{"begin", "cancel"});
    CHECK(events == std::vector<std::string>{"down"});
    // The next touch is tracked as usual.
    fingers.tap({60, 60});
    // The next touch is tracked as usual.
    CHECK(taps == 1);
  }
  SUBCASE("an action may remove the button and add actions while it runs") {
    // Added after the counting action, so it runs after it.
    button->addAction([&](Button& b) {
      b.removeFromSuperview();
      // An action added while the actions run does not run in that same round: taps stays at 1.
      b.addAction([&](Button&) { taps += 100; });
    });
    fingers.tap({60, 60});
    CHECK(taps == 1);
    CHECK(button->superview() == nullptr);
    // Direct sending runs every touch-up-inside action: 1 + 1 + 100 = 102. The action added during
    // this round does not run yet.
    button->sendActionsForControlEvents(kControlEventTouchUpInside);
    CHECK(taps == 102);
    CHECK(events.back() == "up in without a touch");
  }
}

}  // namespace
}  // namespace platform
