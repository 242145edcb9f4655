/*
 * Exercises View through hit testing, autoresizing, layout passes, move hooks, animation timing,
 * intrinsic sizes and exclusive touch. Most tests end with Pump, which runs the pending run-loop
 * work such as layout passes. ManualTimeScope lets the animation test step the clock by hand. The
 * snapshot tests at the end repeat the ones in the snapshot test file.
 */
#include "platform/ui/view.h"

#include <doctest/doctest.h>

#include "platform/animation/display_link.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/device.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/run_loop_test_support.h"
#include "platform/foundation/time_source.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/image.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/touch.h"
#include "platform/ui/window.h"

namespace platform {
namespace {

using testing::Pump;

// Records its hooks and layout passes.
class TracingView : public View {
 public:
  // A null window means the view is leaving, so each hook pair records a different string for
  // arriving and for leaving.
  void willMoveToWindow(Window* window) override {
    events.push_back(window ? "willMoveToWindow" : "willLeaveWindow");
  }
  // Runs after the move, so window() already shows the new state.
  void didMoveToWindow() override { events.push_back(window() ? "didMoveToWindow" : "didLeave"); }
  void willMoveToSuperview(View*) override { events.push_back("willMoveToSuperview"); }
  void didMoveToSuperview() override { events.push_back("didMoveToSuperview"); }
  // Only counts passes; it lays out nothing.
  void layoutSubviews() override { ++layouts; }
  std::vector<std::string> events;
  int layouts = 0;
};

TEST_CASE("view hit testing follows the tree hidden views and the interaction flag") {
  auto window = Window::create({0, 0, 300, 300});
  window->makeKeyAndVisible();
  auto panel = View::create({100, 100, 100, 100});
  auto button = View::create({10, 10, 30, 30});
  auto cover = View::create({0, 0, 50, 50});  // above the button, added later
  window->addSubview(panel);
  panel->addSubview(button);
  panel->addSubview(cover);

  // (5, 5) lies outside the panel at 100..200, so the window itself is hit.
  CHECK(window->hitTest({5, 5}) == window);
  // In panel coordinates this is (90, 90), beyond both the button and the cover, so the panel is
  // hit.
  CHECK(window->hitTest({190, 190}) == panel);
  // Panel point (15, 15) lies in both the button and the cover; the cover was added later, sits
  // above, and wins.
  CHECK(window->hitTest({115, 115}) == cover);
  CHECK(window->hitTest({300, 10}) == nullptr);  // the far edge is outside

  SUBCASE("a hidden view and its subtree take no touches") {
    cover->setHidden(true);
    // With the cover hidden, the button at 10..40 takes panel point (15, 15).
    CHECK(window->hitTest({115, 115}) == button);
    panel->setHidden(true);
    CHECK(window->hitTest({115, 115}) == window);
  }
  SUBCASE("interaction off passes touches to what lies beneath") {
    cover->setUserInteractionEnabled(false);
    CHECK(window->hitTest({115, 115}) == button);
    panel->setUserInteractionEnabled(false);
    CHECK(window->hitTest({115, 115}) == window);
  }
  SUBCASE("transparent views are skipped") {
    cover->setAlpha(0.001);
    CHECK(window->hitTest({115, 115}) == button);
  }
  SUBCASE("subviews outside their superview are not reached") {
    auto outside = View::create({150, 0, 20, 20});
    panel->addSubview(outside);
    // The outside view covers window x 250..270 and y 100..120, so (255, 105) is inside it but
    // beyond the panel, which ends at 200.
    CHECK(window->hitTest({255, 105}) == window);
  }
  SUBCASE("scrolled bounds shift the subviews") {
    panel->setBounds({20, 20, 100, 100});
    // The button (10..40) now shows at 90..120 in the window, under the cover.
    CHECK(window->hitTest({100, 100}) == cover);
    cover->removeFromSuperview();
    CHECK(window->hitTest({100, 100}) == button);
    // A null target means window coordinates: the button's origin is 10 - 20 = -10 in the panel's
    // shifted bounds, plus 100 in the window, giving 90.
    CHECK(button->convertPointToView({0, 0}, nullptr) == Point{90, 90});
    // The inverse conversion: window (100, 100) is 10 past the button's window origin (90, 90).
    CHECK(window->convertPointToView({100, 100}, button.get()) == Point{10, 10});
  }
  Pump();
}

TEST_CASE("view autoresizing keeps margins on a superview resize") {
  struct Row {
    uint32_t mask;
    Rect expected;
  };
  // The child starts at (10, 20, 80, 60) in a 100 x 100 superview that grows to 200 x 150.
  const Row rows[] = {
      {kViewAutoresizingNone, {10, 20, 80, 60}},
      {kViewAutoresizingFlexibleWidth | kViewAutoresizingFlexibleHeight, {10, 20, 180, 110}},
      {kViewAutoresizingFlexibleLeftMargin | kViewAutoresizingFlexibleTopMargin, {110, 70, 80, 60}},
      {kViewAutoresizingFlexibleLeftMargin | kViewAutoresizingFlexibleRightMargin,
       {60, 20, 80, 60}},
      {kViewAutoresizingFlexibleWidth | kViewAutoresizingFlexibleRightMargin,
       {10, 20, 80 + 800.0 / 9, 60}},
  };
  for (const auto& row : rows) {
    CAPTURE(row.mask);
    auto parent = View::create({0, 0, 100, 100});
    auto child = View::create({10, 20, 80, 60});
    child->setAutoresizingMask(row.mask);
    parent->addSubview(child);
    parent->setFrame({0, 0, 200, 150});
    const Rect f = child->frame();
    CHECK(f.minX() == doctest::Approx(row.expected.minX()));
    CHECK(f.minY() == doctest::Approx(row.expected.minY()));
    CHECK(f.size.width == doctest::Approx(row.expected.size.width));
    CHECK(f.size.height == doctest::Approx(row.expected.size.height));
  }
  SUBCASE("margins survive a round trip and can be switched off") {
    auto parent = View::create({0, 0, 100, 100});
    auto child = View::create({10, 10, 80, 80});
    child->setAutoresizingMask(kViewAutoresizingFlexibleWidth | kViewAutoresizingFlexibleHeight);
    parent->addSubview(child);
    // Shrinking to 40 x 30 takes 60 from the width and 70 from the height, leaving the child 20 x
    // 10; growing back adds the same amounts again.
    parent->setBounds({0, 0, 40, 30});
    parent->setBounds({0, 0, 100, 100});
    CHECK(child->frame() == Rect(10, 10, 80, 80));
    // With this off, the child's mask is ignored on later resizes.
    parent->setAutoresizesSubviews(false);
    parent->setBounds({0, 0, 300, 300});
    CHECK(child->frame() == Rect(10, 10, 80, 80));
  }
  Pump();
}

TEST_CASE("view layout passes and window hooks") {
  auto window = Window::create({0, 0, 320, 480});
  auto view = View::make<TracingView>({0, 0, 10, 10});
  // Lets the initial layout run first, so that the count below starts from zero.
  Pump();
  view->layouts = 0;

  SUBCASE("a marked view is laid out once on the next pass") {
    view->setNeedsLayout();
    // Two marks before a pass still produce a single layoutSubviews call.
    view->setNeedsLayout();
    CHECK(view->layouts == 0);
    Pump();
    CHECK(view->layouts == 1);
    view->setFrame({0, 0, 20, 10});  // a size change marks it
    view->setCenter({50, 50});       // a move does not
    // Runs the pass the size change asked for at once, so the following Pump finds nothing left to
    // lay out.
    view->layoutIfNeeded();
    CHECK(view->layouts == 2);
    Pump();
    CHECK(view->layouts == 2);
  }
  SUBCASE("moving into and out of a window runs the hooks on the whole subtree") {
    auto holder = View::make<TracingView>({0, 0, 50, 50});
    holder->addSubview(view);
    // The holder is in no window, so only the superview hooks run.
    CHECK(view->events == std::vector<std::string>{"willMoveToSuperview", "didMoveToSuperview"});
    view->events.clear();
    window->addSubview(holder);
    // Adding the holder to a window runs the window hooks on its descendant too.
    CHECK(view->events == std::vector<std::string>{"willMoveToWindow", "didMoveToWindow"});
    CHECK(view->window() == window);
    view->events.clear();
    holder->addSubview(view);  // reordering within the same superview runs no hooks
    CHECK(view->events.empty());
    holder->removeFromSuperview();
    CHECK(view->events == std::vector<std::string>{"willLeaveWindow", "didLeave"});
    CHECK(view->window() == nullptr);
    CHECK_THROWS_AS(view->addSubview(holder), Exception);  // an ancestor
    // The holder has one subview at this point, so index 5 is past the end and throws.
    CHECK_THROWS_AS(holder->insertSubview(View::create(), 5), Exception);
  }
  // A new window is hidden until makeKeyAndVisible shows it.
  CHECK(window->isHidden());
  window->makeKeyAndVisible();
  CHECK(window->isKeyWindow());
  CHECK(Window::keyWindow() == window);
  Pump();
}

TEST_CASE("view animations move the presentation and complete after the end") {
  ManualTimeScope time;
  auto window = Window::create({0, 0, 320, 480});
  auto view = View::create({0, 0, 100, 100});
  window->addSubview(view);
  Pump();

  view->setAlpha(0.5);  // outside a block: at once
  CHECK(view->layer()->presentationLayer()->opacity() == 0.5);
  CHECK(view->layer()->animationKeys().empty());

  int completions = 0;
  // Duration 1.0 s after a 0.5 s delay, so the move runs from 0.5 s to 1.5 s.
  View::animate(
      1.0, 0.5,
      [&] {
        view->setCenter({150, 50});
      },
      [&](bool finished) {
        CHECK(finished);
        ++completions;
      });
  // The model value changes at once; only the presentation layer lags behind.
  CHECK(view->center() == Point{150, 50});
  CHECK(view->layer()->presentationLayer()->position() == Point{50, 50});  // delayed
  time.advanceSeconds(1.0);
  const double x = view->layer()->presentationLayer()->position().x;
  // At 1.0 s the animation is 0.5 s into 1.0 s, halfway; from x 50 to x 150 that is 100.
  CHECK(x == doctest::Approx(100));  // half-way on a symmetric curve
  Pump();
  CHECK(completions == 0);
  // Steps the clock frame by frame; it must pass 1.5 s for the completion to run.
  for (int i = 0; i < 40; ++i) {
    time.advanceMillis(1000.0 / DisplayLink::kScreenRefreshRate);
    Pump();
  }
  // The completion ran exactly once, and with finished true.
  CHECK(completions == 1);
  CHECK(view->layer()->presentationLayer()->position() == Point{150, 50});
}

// A view drawing its own content keeps a copy of its background as its clear colour.
class ClearingView : public View {
 public:
  void setBackgroundColor(std::optional<Color> color) override {
    View::setBackgroundColor(color);
    // Clearing the background falls back to transparent black.
    clearColor = color.value_or(Color{0, 0, 0, 0});
  }
  Color clearColor{0, 0, 0, 0};
};

TEST_CASE("view intrinsic sizes and the background setter through the base class") {
  CHECK(View::create()->intrinsicContentSize() ==
        Size{kViewNoIntrinsicMetric, kViewNoIntrinsicMetric});

  // A 30 x 20 pixel bitmap at scale 2 is 15 x 10 points, the size the image view reports.
  auto image = BitmapContext::createRGB(30, 20)->makeImage(2);
  auto imageView = ImageView::create({0, 0, 100, 100});
  CHECK(imageView->intrinsicContentSize() == Size{kViewNoIntrinsicMetric, kViewNoIntrinsicMetric});
  imageView->setImage(image);
  CHECK(imageView->intrinsicContentSize() == Size{15, 10});

  auto label = Label::create({0, 0, 10, 10});
  // An empty label reports zero size, not the no-metric marker a plain view gives.
  CHECK(label->intrinsicContentSize() == Size{});
  label->setText("Wide enough to pass ten points");
  // Not limited by the label's own narrow bounds.
  CHECK(label->intrinsicContentSize() == label->sizeThatFits({}));
  CHECK(label->intrinsicContentSize().width > 100);

  auto button = Button::create({0, 0, 5, 5});
  button->setImage(image, kControlStateNormal);
  button->setContentEdgeInsets({1, 2, 3, 4});
  // The 15 x 10 image plus the insets: width 15 + 2 + 4 = 21, height 10 + 1 + 3 = 14.
  CHECK(button->intrinsicContentSize() == Size{21, 14});

  auto clearing = View::make<ClearingView>({0, 0, 10, 10});
  // Calling through a View reference shows that the override is reached by virtual dispatch.
  View& plain = *clearing;
  plain.setBackgroundColor(Color{0.25, 0.5, 0.75, 1});
  CHECK(clearing->clearColor == Color{0.25, 0.5, 0.75, 1});
  CHECK(clearing->backgroundColor() == Color{0.25, 0.5, 0.75, 1});
}

TEST_CASE("exclusive touch keeps other views of the window from new touches") {
  auto window = Window::create({0, 0, 200, 200});
  auto a = View::create({0, 0, 50, 50});
  auto b = View::create({100, 0, 50, 50});
  window->addSubview(a);
  window->addSubview(b);
  auto otherWindow = Window::create({0, 0, 200, 200});
  auto c = View::create({0, 0, 50, 50});
  otherWindow->addSubview(c);
  auto touchOn = [](const std::shared_ptr<View>& view) {
    // The touch is bound to the view's own window and to the view itself, which is what the
    // exclusive-touch check inspects.
    auto touch = std::make_shared<Touch>(1, view->window(), Point{1, 1}, 0);
    touch->setView(view);
    return touch;
  };
  struct Case {
    const char* name;
    bool aExclusive, bExclusive;
    std::shared_ptr<View> downOn;
    bool allowed;
  };
  // In every case a touch is already down on a, and the question is whether a new touch on downOn
  // may begin.
  const Case cases[] = {
      {"no exclusive view", false, false, b, true},
      {"an exclusive view follows a touch", true, false, b, false},
      {"an exclusive view asks while another follows one", false, true, b, false},
      {"the exclusive view itself takes more touches", true, false, a, true},
      {"another window is not blocked", true, false, c, true},
  };
  for (const Case& test : cases) {
    CAPTURE(test.name);
    a->setExclusiveTouch(test.aExclusive);
    b->setExclusiveTouch(test.bExclusive);
    CHECK(TouchAllowedByExclusiveTouch(*test.downOn, {touchOn(a)}) == test.allowed);
  }
  b->setExclusiveTouch(true);
  // With no touches down, even an exclusive view's neighbour is allowed.
  CHECK(TouchAllowedByExclusiveTouch(*b, {}));
  // A touch whose view is gone blocks nothing.
  auto orphan = std::make_shared<Touch>(2, window, Point{1, 1}, 0);
  // Both a touch without a view and a null entry are passed over.
  CHECK(TouchAllowedByExclusiveTouch(*b, {orphan, nullptr}));
}

}  // namespace
}  // namespace platform

// Snapshot views and content pictures.
namespace view_snapshot_test {

using platform::Color;
using platform::Rect;
using platform::View;

// Each value packs red, green, blue and alpha one byte each, as rgbaAt returns them.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlue = 0x0000FFFF;

std::shared_ptr<View> Filled(const Rect& frame, const Color& color) {
  auto view = View::create(frame);
  view->setBackgroundColor(color);
  return view;
}

// Puts its only subview in its right half when laid out.
class SplitView : public View {
 public:
  void layoutSubviews() override {
    const Rect b = bounds();
    // With the 20-wide bounds of the test this puts the subview at (10, 0, 10, 10).
    subviews().front()->setFrame(Rect(b.size.width / 2, 0, b.size.width / 2, b.size.height));
  }
};

TEST_CASE("A snapshot view shows the view as it was, at the origin and the screen's scale") {
  platform::ScreenScaleScope scale(2.0);
  auto view = View::make<SplitView>(Rect(30, 40, 20, 10));
  view->setBackgroundColor(Color{1, 0, 0, 1});
  view->addSubview(Filled(Rect(0, 0, 5, 10), Color{0, 0, 1, 1}));

  auto before = view->snapshotViewAfterScreenUpdates(false);
  CHECK(before->frame() == Rect(0, 0, 20, 10));
  const auto& image = before->layer()->contents();
  REQUIRE(image);
  // 20 points at scale 2 give 40 pixels.
  CHECK(image->pixelWidth() == 40);
  CHECK(before->layer()->contentsScale() == 2);
  // Pixel 2 is point 1, inside the blue subview, which is 5 wide before layout.
  CHECK(image->rgbaAt(2, 10) == kBlue);   // the subview where it stood
  CHECK(image->rgbaAt(30, 10) == kRed);

  view->setNeedsLayout();
  auto after = view->snapshotViewAfterScreenUpdates(true);
  // After layout the subview covers pixels 20..40, so pixel 2 shows the red background and pixel
  // 30 shows blue.
  CHECK(after->layer()->contents()->rgbaAt(2, 10) == kRed);
  CHECK(after->layer()->contents()->rgbaAt(30, 10) == kBlue);
  // A later change of the view leaves the first picture alone.
  CHECK(before->layer()->contents()->rgbaAt(2, 10) == kBlue);
}

TEST_CASE("A scroll view's content draws for any rectangle without clipping or scrolling") {
  platform::ScreenScaleScope scale(1.0);
  auto scroll = platform::ScrollView::create(Rect(0, 0, 100, 100));
  scroll->setClipsToBounds(true);
  scroll->setContentSize({100, 400});
  scroll->addSubview(Filled(Rect(0, 0, 100, 50), Color{0, 1, 0, 1}));
  scroll->addSubview(Filled(Rect(0, 150, 100, 50), Color{1, 0, 0, 1}));
  scroll->setContentOffset({0, 120});

  struct Case {
    Rect rect;
    int y;
    uint32_t pixel;
  };
  // Scale 1 makes pixel rows content y values: rectangle 140 at row 15 is y 155, inside the red
  // view at 150..200.
  const Case cases[] = {
      {Rect(0, 140, 100, 80), 5, 0},       // above the red view: nothing
      {Rect(0, 140, 100, 80), 15, kRed},   // within the bounds
      {Rect(0, 0, 100, 60), 10, kGreen},   // above the bounds: shown all the same
      {Rect(0, 0, 100, 60), 55, 0},
      {Rect(50, 190, 20, 20), 5, kRed},    // across the rectangle's corner
      {Rect(50, 190, 20, 20), 15, 0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.rect.origin.y);
    CAPTURE(c.y);
    auto image = scroll->contentImageInRect(c.rect);
    REQUIRE(image);
    CHECK(image->pixelWidth() == static_cast<int>(c.rect.size.width));
    CHECK(image->pixelHeight() == static_cast<int>(c.rect.size.height));
    CHECK(image->rgbaAt(1, c.y) == c.pixel);
  }
  CHECK(scroll->contentOffset() == platform::Point{0, 120});
  CHECK(scroll->clipsToBounds());
  // A zero-width rectangle yields no image.
  CHECK(scroll->contentImageInRect(Rect(0, 0, 0, 10)) == nullptr);
}

}  // namespace view_snapshot_test
