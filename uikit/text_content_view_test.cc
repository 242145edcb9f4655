/*
 * Tests the text row view built from an object with objectWithTitle and checks what it produces:
 * label frames, row heights, image columns, line limits, measuring of single texts, section
 * headers, the disabled overlay, clearing of highlight backgrounds, right-to-left mirroring,
 * animated relayout, accessibility and reuse. Most cases first ask KRVx_ZOVHeightForObject for a
 * row height and then show the object through ShownRow, which makes the view from the object's
 * class, fills it and lays it out. Expected numbers come from the typography fonts' line heights,
 * rounded up, plus 16 points of padding on each side, or 24 on a tablet. Some cases change
 * process-wide state: the RTL policy, the layout direction, the device idiom or the time source.
 * These cases reset that state at scope exit or at the end, or run in their own process.
 */
#include "uikit/text_content_view.h"

#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/animation/layer.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/device.h"
#include "platform/foundation/time_source.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/text/text_drawing.h"
#include "platform/ui/collection_reusable_view.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/tap_gesture_recognizer.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"
#include "uikit/resources.h"
#include "uikit/section_header_content_view.h"
#include "uikit/typography.h"
#include "uikit/wrapped_text_content_view.h"
#include "tests/support/own_process.h"

namespace {

// Returns the height of one line in the font, measured on an empty string. Callers round it up
// because the row heights and frames checked here are whole points.
double TextLineHeight(const platform::TextFont& font) {
  return platform::TextDrawing::measure("", font).height;
}

// An opaque black image of the size in points.
std::shared_ptr<const platform::Image> OpaqueImage(int width, int height) {
  // The image is drawn at scale 1.0, so its pixel size equals the requested point size.
  auto context = platform::BitmapContext::createRGB(width, height);
  context->setFillColor({0, 0, 0, 1});
  context->fillRect(platform::Rect(0, 0, width, height));
  return context->makeImage(1.0);
}

// The view of the object's class, showing the object, laid out on a row of the width and of
// the height its class answers.
template <typename V = KRVx_ZOVTextContentView>
std::shared_ptr<V> ShownRow(const std::shared_ptr<KRVx_ZOVTextContentViewObject>& object,
                         double width, double height = 0) {
  // A height of 0 means "ask the class". Callers pass a height only when they want a taller row
  // than the object needs, as in the 100-point cases.
  if (height == 0) height = KRVx_ZOVHeightForObject(*object, width);
  // The cast yields null if the class makes a view of another type, and the REQUIRE below then
  // stops the case.
  auto view = std::dynamic_pointer_cast<V>(
      object->contentViewClass().makeView({0, 0, width, height}));
  REQUIRE(view);
  // The view is filled before layoutIfNeeded so that the frames the tests read reflect this
  // object.
  view->updateViewWithObject(object);
  view->layoutIfNeeded();
  return view;
}

// A title that needs about three lines on a phone row.
const std::string kThreeLineTitle =
    "The quick brown fox jumps over the lazy dog and then runs far away over hills and "
    "valleys until the evening comes";

// Sets the global RTL layout policy for one test and resets it to 0 when the scope ends, so later
// cases start from the default policy.
struct RtlPolicyScope {
  explicit RtlPolicyScope(uint64_t policy) { KRVx_ZOVSetRTLLayoutPolicy(policy); }
  ~RtlPolicyScope() { KRVx_ZOVSetRTLLayoutPolicy(0); }
};

}  // namespace

// On 320 points the label is 320 − 16 − 16 = 288 wide, and the row is one rounded-up line plus 16
// points above and below.
TEST_CASE("A title-only row on 320 points: a 288-point label of one medium 14-point line") {
  auto object = KRVx_ZOVTextContentViewObject::objectWithTitle("Title");
  const platform::TextFont font = KRVx_ZOVTypography::body2Font();
  CHECK(font.pointSize == 14);
  const double line = std::ceil(TextLineHeight(font));
  const double height = KRVx_ZOVHeightForObject(*object, 320);
  CHECK(height == 16 + line + 16);

  auto view = ShownRow(object, 320);
  CHECK(view->textLabel()->frame() == platform::Rect(16, 16, 288, line));
  CHECK(view->textLabel()->text() == "Title");
  CHECK(view->textLabel()->font() == font);
  CHECK(view->textLabel()->numberOfLines() == 1);
  // With no subtitle the detail label gets a zero-height frame.
  CHECK(view->detailTextLabel()->frame().size.height == 0);
  CHECK(view->textLabel()->contentMode() == platform::ViewContentMode::kLeft);

  // On a taller row the line is centred (rounded up) in the text bounds.
  view->setFrame({0, 0, 320, 100});
  view->layoutIfNeeded();
  // The text bounds are 100 − 32 = 68 tall. For a line of 17 points, (68 − 17) / 2 = 25.5 rounds
  // up to 26, giving a y of 42.
  CHECK(view->textLabel()->frame().origin.y == 16 + std::ceil((68 - line) / 2));
}

TEST_CASE("Text insets: an image column pushes the texts right; rows grow to the image") {
  struct Case {
    int imageWidth, imageHeight;
    double textX;
  };
  // max(16 + 30, width) + 10 beyond the 16-point padding.
  const Case cases[] = {{24, 24, 72}, {60, 20, 86}, {46, 80, 72}};
  // Worked through: a 60-wide image gives max(46, 60) + 10 + 16 = 86. The 24- and 46-wide images
  // both give 46 + 10 + 16 = 72.
  for (const Case& c : cases) {
    CAPTURE(c.imageWidth);
    auto object = KRVx_ZOVTextContentViewObject::objectWithTitle("Title", "Sub",
                                                                 OpaqueImage(c.imageWidth, c.imageHeight));
    const auto& cls = KRVx_ZOVTextContentViewClass::shared();
    // The class's left inset leaves out the 16-point padding, so it equals the text x minus 16.
    CHECK(cls.textInsetsFromObject(object.get()).left == c.textX - 16);
    auto view = ShownRow(object, 320);
    CHECK(view->textLabel()->frame().origin.x == c.textX);
    // The labels take what is left up to the right padding, e.g. 320 − 16 − 86 = 218 for the
    // 60-wide image.
    CHECK(view->textLabel()->frame().size.width == 320 - 16 - c.textX);
    CHECK(view->imageView()->frame().origin.x == 16);
    const double texts = std::ceil(TextLineHeight(KRVx_ZOVTypography::body2Font())) +
                         std::ceil(TextLineHeight(KRVx_ZOVTypography::body1Font()));
    // The height is the 32 points of padding plus the taller of the two stacked text lines and the
    // image. In the 80-point-high case the image sets the height.
    CHECK(KRVx_ZOVHeightForObject(*object, 320) == 32 + std::max<double>(texts, c.imageHeight));
  }
  // An image of no width makes no column.
  auto empty = KRVx_ZOVTextContentViewObject::objectWithTitle("Title");
  empty->setImage(OpaqueImage(1, 1));
  // A 1×1 image still gets the minimum column: max(46, 1) + 10 = 56.
  CHECK(KRVx_ZOVTextContentViewClass::shared().textInsetsFromObject(empty.get()).left == 56);
}

TEST_CASE("Title, subtitle and the gap between them") {
  const double title = std::ceil(TextLineHeight(KRVx_ZOVTypography::body2Font()));
  const double detail = std::ceil(TextLineHeight(KRVx_ZOVTypography::body1Font()));
  SUBCASE("a subtitle alone adds no gap") {
    // Without a title, the title label has zero height and the subtitle starts at the top padding.
    // The 7-point distance applies only between two present texts.
    auto object = KRVx_ZOVTextContentViewObject::objectWithTitle(std::nullopt, "Only");
    object->setVerticalDistanceBetweenLabels(7);
    CHECK(KRVx_ZOVHeightForObject(*object, 320) == 32 + detail);
    auto view = ShownRow(object, 320);
    CHECK(view->textLabel()->frame().size.height == 0);
    CHECK(view->detailTextLabel()->frame() == platform::Rect(16, 16, 288, detail));
  }
  SUBCASE("both texts are spaced by the object's distance") {
    auto object = KRVx_ZOVTextContentViewObject::objectWithTitle("Top", "Below");
    object->setVerticalDistanceBetweenLabels(7);
    // The height is padding 32 + title line + 7 + detail line, all rounded up.
    CHECK(KRVx_ZOVHeightForObject(*object, 320) == 32 + title + 7 + detail);
    auto view = ShownRow(object, 320);
    CHECK(view->detailTextLabel()->frame().origin.y == 16 + title + 7);
  }
  SUBCASE("vertical alignments inside a taller row") {
    struct Case {
      int64_t alignment;
      double titleTop;
    };
    const double block = title + detail;
    // In a 100-point row the text bounds run from 16 to 84. Alignment 0 centres the block,
    // rounding up; alignment 1 puts it at the top; alignment 2 puts it at the bottom (84 − block).
    const Case cases[] = {{0, 16 + std::ceil((68 - block) / 2)}, {1, 16}, {2, 84 - block}};
    for (const Case& c : cases) {
      CAPTURE(c.alignment);
      auto object = KRVx_ZOVTextContentViewObject::objectWithTitle("Top", "Below", OpaqueImage(24, 24));
      object->setContentVerticalAlignment(c.alignment);
      auto view = ShownRow(object, 320, 100);
      CHECK(view->textLabel()->frame().origin.y == c.titleTop);
      // The 24-point image follows the same alignment: centred gives 16 + (68 − 24) / 2 = 38, top
      // gives 16, and bottom gives 84 − 24 = 60.
      const double imageTop = c.alignment == 1 ? 16 : c.alignment == 2 ? 84 - 24 : 16 + 22;
      CHECK(view->imageView()->frame().origin.y == imageTop);
    }
  }
}

TEST_CASE("Line limits: the class's by default, the object's when set, none in wrapped rows") {
  const platform::TextFont font = KRVx_ZOVTypography::body2Font();
  // This value is left unrounded because the expected heights multiply it by the line count before
  // rounding up.
  const double line = TextLineHeight(font);
  // The lines the title really takes at 288 points.
  const int taken = static_cast<int>(std::lround(
      platform::TextLayout::boundingRect(kThreeLineTitle, font, 288,
                                         platform::LineBreakMode::kTruncatingTail)
          .size.height /
      line));
  // The title must need at least three lines at 288 points. Otherwise the 1- and 2-line limits
  // could not be told apart from the unlimited cases.
  REQUIRE(taken >= 3);
  struct Case {
    const char* name;
    std::shared_ptr<KRVx_ZOVTextContentViewObject> object;
    int lines;
  };
  auto limited = KRVx_ZOVTextContentViewObject::objectWithTitle(kThreeLineTitle);
  auto unlimited = KRVx_ZOVTextContentViewObject::objectWithTitle(kThreeLineTitle);
  // A limit of 0 lets the title take every line it needs.
  unlimited->setNumberOfTextLines(0);
  auto two = KRVx_ZOVTextContentViewObject::objectWithTitle(kThreeLineTitle);
  two->setNumberOfTextLines(2);
  // The wrapped-row subclass shows all lines even without setting a limit.
  auto wrapped = KRVx_ZOVTextContentViewObject::objectWithTitle<KRVx_ZOVWrappedTextContentViewObject>(
      kThreeLineTitle);
  const Case cases[] = {{"default", limited, 1},
                        {"object 0", unlimited, taken},
                        {"object 2", two, 2},
                        {"wrapped row", wrapped, taken}};
  for (const Case& c : cases) {
    CAPTURE(c.name);
    // Rounding happens after multiplying: if a line were 16.7 points, three lines would be
    // ceil(50.1) = 51, not 3 × 17 = 51 by coincidence or 3 × ceil in general.
    const double text = std::ceil(c.lines * line);
    CHECK(KRVx_ZOVHeightForObject(*c.object, 320) == doctest::Approx(32 + text).epsilon(1e-9));
    auto view = ShownRow(c.object, 320);
    CHECK(view->textLabel()->frame().size.height == doctest::Approx(text).epsilon(1e-9));
  }
}

TEST_CASE("Measuring one text") {
  const platform::TextFont font = KRVx_ZOVTypography::body1Font();
  const double line = TextLineHeight(font);
  using Cls = KRVx_ZOVTextContentViewClass;
  const auto tail = platform::LineBreakMode::kTruncatingTail;
  platform::Size final{5, 5};
  // No text measures 0, and the final-size out-parameter is reset from (5, 5) to a zero size.
  CHECK(Cls::heightOfString(std::nullopt, font, 1, tail, 0, nullptr, 100, &final) == 0);
  CHECK(final == platform::Size());
  CHECK(Cls::heightOfString(platform::TableCellText(""), font, 1, tail, 0, nullptr, 100) == 0);

  // A short text is one line high and its final size is its own width.
  CHECK(Cls::heightOfString(platform::TableCellText("ab"), font, 3, tail, 0, nullptr, 300, &final) ==
        std::ceil(line));
  // The line limit is 3, but "ab" takes one line, and the reported width is its natural width
  // rather than the 300 offered.
  CHECK(final.width == doctest::Approx(platform::TextDrawing::measure("ab", font).width));

  // Shrinking on one line reports the size it took; too long for the minimum, it stays there.
  double actual = 0;
  const std::string wide = "A rather long title for the width";
  const double fits = platform::TextDrawing::measure(wide, font).width;
  // The text is 20 points too wide at full size, so it shrinks. The actual font size it used is
  // written back, staying at or above the minimum of 10.
  Cls::heightOfString(platform::TableCellText(wide), font, 1, tail, 10, &actual, fits - 20);
  CHECK(actual < font.pointSize);
  CHECK(actual >= 10);
  // At 40 points even the 12-point minimum does not fit, so the reported size stops at 12 and the
  // text truncates there.
  Cls::heightOfString(platform::TableCellText(wide), font, 1, tail, 12, &actual, 40);
  CHECK(actual == 12);

  // Attributed text is measured in its runs' fonts.
  platform::TextFont big = font;
  big.pointSize = 28;
  const platform::TableCellText runs(std::vector<platform::TextRun>{
      {"small ", font, std::nullopt}, {"BIG", big, std::nullopt}});
  // With no line limit, the line is as tall as its largest run, the 28-point font.
  CHECK(Cls::heightOfString(runs, font, 0, tail, 0, nullptr, 300) ==
        std::ceil(TextLineHeight(big)));
  // The line limit counts lines of the row's font, whatever the runs' sizes.
  CHECK(Cls::heightOfString(runs, font, 1, tail, 0, nullptr, 300) == std::ceil(line));
}

TEST_CASE("A section header shrinks a large title down to 14 points before truncating") {
  auto header = KRVx_ZOVTextContentViewObject::objectWithTitle<KRVx_ZOVSectionHeaderContentViewObject>(
      "Header", "Detail");
  // The header object reports the header element kind, and it uses the light text colour and
  // caption font by default.
  CHECK(KRVx_ZOVElementKindOfObject(*header) == KRVx_ZOVElementKindHeader);
  CHECK(header->textColor() == KRVx_ZOVResources::sharedInstance()->lightTextColor());
  CHECK(header->detailTextFont() == KRVx_ZOVTypography::captionFont());

  const std::string longTitle = "A section header title far too wide for its row";
  SUBCASE("at its body-2 size it truncates at 14 points") {
    header->setTitle(longTitle);
    auto view = ShownRow<KRVx_ZOVSectionHeaderContentView>(header, 200);
    // Body 2 is already 14 points, so nothing shrinks and the label stays one rounded-up line
    // high.
    CHECK(view->textLabel()->font().pointSize == 14);
    CHECK(view->textLabel()->frame().size.height ==
          std::ceil(TextLineHeight(KRVx_ZOVTypography::body2Font())));
  }
  SUBCASE("a larger font shrinks, but not below 14") {
    header->setTitle(longTitle);
    platform::TextFont large = KRVx_ZOVTypography::body2Font();
    large.pointSize = 24;
    header->setTextFont(large);
    auto view = ShownRow<KRVx_ZOVSectionHeaderContentView>(header, 200);
    // On 200 points the 24-point font shrinks until the title fits, but it stops at 14.
    CHECK(view->textLabel()->font().pointSize == 14);
    header->setTitle("Short");
    auto roomy = ShownRow<KRVx_ZOVSectionHeaderContentView>(header, 320);
    // Showing the same object again with a short title on 320 points gives the full 24 points
    // back, so the shrunk size is not kept between shows.
    CHECK(roomy->textLabel()->font().pointSize == 24);
  }
  SUBCASE("a header reads as a header and takes no touches") {
    auto view = ShownRow<KRVx_ZOVSectionHeaderContentView>(header, 320);
    CHECK(view->accessibilityTraits() == platform::kAccessibilityTraitHeader);
    // The spoken label joins the title and detail with ", ".
    CHECK(view->accessibilityLabel() == "Header, Detail");
    // Made without touches; showing an enabled object turns them on as for every text row.
    CHECK_FALSE(KRVx_ZOVSectionHeaderContentView::create()->isUserInteractionEnabled());
    // The view made by ShownRow took an enabled object, so touches are on even though a bare
    // header view starts without them.
    CHECK(view->isUserInteractionEnabled());
    CHECK(view->textLabel()->backgroundColor() == platform::Color{0, 0, 0, 0});
  }
}

TEST_CASE("A disabled object dims its row with one overlay and takes no taps") {
  platform::ManualTimeScope time(1'700'000'000.0, 500.0);
  auto window = platform::Window::create({0, 0, 320, 200});
  window->setHidden(false);
  // The view is made directly, not through ShownRow, so that it sits in a visible window and can
  // receive injected touches.
  auto view = KRVx_ZOVTextContentView::create({0, 0, 320, 60});
  window->addSubview(view);
  int taps = 0;
  auto tap = std::make_shared<platform::TapGestureRecognizer>();
  tap->addAction([&taps](platform::GestureRecognizer&) { ++taps; });
  // The recognizer counts taps, showing whether touches reach the row.
  platform::AddGestureRecognizer(view, tap);
  platform::TouchInjector fingers(window);

  auto disabled = KRVx_ZOVTextContentViewObject::objectWithTitle("Off");
  disabled->setEnabled(false);
  view->updateViewWithObject(disabled);
  view->layoutIfNeeded();
  const auto overlay = view->transparentOverlay();
  REQUIRE(overlay);
  // The overlay is the last subview, so it is drawn above the labels and image.
  CHECK(view->subviews().back() == overlay);
  CHECK(overlay->frame() == view->bounds());
  // The overlay is half-transparent white over the whole bounds.
  CHECK(overlay->backgroundColor() == platform::Color{1, 1, 1, 0.5});
  CHECK((view->accessibilityTraits() & platform::kAccessibilityTraitNotEnabled) != 0);
  fingers.tap({100, 30});
  fingers.wait(1);
  // The tap on the disabled row is not counted.
  CHECK(taps == 0);

  // A second disabled object keeps the same overlay, on top.
  view->updateViewWithObject(KRVx_ZOVTextContentViewObject::objectWithTitle("On for a moment"));
  // An enabled object was shown just before this, which removes the overlay, so the next disabled
  // object gets a fresh one.
  auto another = KRVx_ZOVTextContentViewObject::objectWithTitle("Off again");
  another->setEnabled(false);
  view->updateViewWithObject(disabled);
  CHECK(view->transparentOverlay() != overlay);  // enabled in between: a new one
  const auto second = view->transparentOverlay();
  // Showing a second disabled object straight after a disabled one reuses the overlay in place.
  view->updateViewWithObject(another);
  CHECK(view->transparentOverlay() == second);
  // Counting the subviews checks that the reused overlay was not added a second time.
  size_t overlays = 0;
  for (const auto& subview : view->subviews()) overlays += subview == second ? 1 : 0;
  CHECK(overlays == 1);

  view->updateViewWithObject(KRVx_ZOVTextContentViewObject::objectWithTitle("On"));
  CHECK_FALSE(view->transparentOverlay());
  // Enabling takes the overlay out of the view hierarchy, not only out of the property.
  CHECK(second->superview() == nullptr);
  CHECK((view->accessibilityTraits() & platform::kAccessibilityTraitNotEnabled) == 0);
  fingers.tap({100, 30});
  fingers.wait(1);
  // The same tap now reaches the recognizer once.
  CHECK(taps == 1);
}

TEST_CASE("Highlighting clears opaque grey backgrounds only inside a collection view cell") {
  auto object = KRVx_ZOVTextContentViewObject::objectWithTitle("Title", "Sub");
  const platform::Color white{1, 1, 1, 1};
  const platform::Color blue{0, 0, 1, 1};
  auto make = [&] {
    auto view = ShownRow(object, 320);
    view->textLabel()->setBackgroundColor(white);
    view->detailTextLabel()->setBackgroundColor(blue);
    // This grey has an alpha of 0.9995, which still passes the background test, unlike the 0.99
    // white checked below.
    view->setBackgroundColor(platform::Color{0.5, 0.5, 0.5, 0.9995});
    return view;
  };
  SUBCASE("inside a cell") {
    auto cell = platform::View::make<platform::CollectionViewCell>(platform::Rect(0, 0, 320, 60));
    auto view = make();
    cell->contentView()->addSubview(view);
    // Highlighting works only because the view sits in a collection view cell's content view.
    view->setHighlighted(true);
    CHECK(view->isHighlighted());
    CHECK(view->textLabel()->backgroundColor() == platform::Color{1, 1, 1, 0});
    // The opaque white label and the grey row become transparent, while the opaque blue detail
    // label is left as it is.
    CHECK(view->detailTextLabel()->backgroundColor() == blue);
    CHECK(view->backgroundColor()->alpha == 0);
    // Un-highlighting restores only backgrounds that still pass the test: transparent ones stay.
    view->setHighlighted(false);
    CHECK(view->textLabel()->backgroundColor() == platform::Color{1, 1, 1, 0});
    view->textLabel()->setBackgroundColor(white);
    view->setHighlighted(false);
    CHECK(view->textLabel()->backgroundColor() == white);
  }
  SUBCASE("outside a cell") {
    auto view = make();
    view->setHighlighted(true);
    // Outside a cell, highlighting leaves every background unchanged.
    CHECK(view->textLabel()->backgroundColor() == white);
  }
  // Opaque grey passes the test. White at 0.99 alpha and no colour at all do not.
  CHECK(KRVx_ZOVTextContentView::shouldTweakBackgroundColor(platform::Color{0.2, 0.2, 0.2, 1}));
  CHECK_FALSE(KRVx_ZOVTextContentView::shouldTweakBackgroundColor(platform::Color{1, 1, 1, 0.99}));
  CHECK_FALSE(KRVx_ZOVTextContentView::shouldTweakBackgroundColor(std::nullopt));
}

TEST_CASE("Right to left mirrors a text row only when its class is exactly the text view") {
  // Policy 1 together with a right-to-left direction makes ShouldLayoutForRTL true. The REQUIRE
  // stops the case if it does not.
  RtlPolicyScope policy(1);
  platform::InterfaceEnvironment::setLayoutDirection(
      platform::UserInterfaceLayoutDirection::kRightToLeft);
  REQUIRE(KRVx_ZOVShouldLayoutForRTL());
  auto object = KRVx_ZOVTextContentViewObject::objectWithTitle("Title", "Sub", OpaqueImage(24, 24));
  auto view = ShownRow(object, 320);
  // The text column (72 to 304) and the image (16 to 40) mirrored in 320 points.
  CHECK(view->textLabel()->frame().origin.x == 16);
  // Mirroring maps x to 320 − maxX: the text column 72…304 starts at 16, and the image 16…40
  // starts at 280.
  CHECK(view->imageView()->frame().origin.x == 280);
  CHECK(view->textLabel()->contentMode() == platform::ViewContentMode::kRight);
  CHECK(view->textLabel()->textAlignment() == platform::TextAlignment::kRight);

  // An object that asks for no mirroring keeps the left-to-right layout.
  auto unmirrored = KRVx_ZOVTextContentViewObject::objectWithTitle("Title", "Sub", OpaqueImage(24, 24));
  unmirrored->setShouldLayoutForRTL(false);
  // The object's opt-out keeps the text at its left-to-right x of 72.
  CHECK(ShownRow(unmirrored, 320)->textLabel()->frame().origin.x == 72);

  // A subclass without its own mirroring step is not mirrored by the text view's.
  class Plain : public KRVx_ZOVTextContentView {
   public:
    using KRVx_ZOVTextContentView::KRVx_ZOVTextContentView;
  };
  // Plain is made with the text view's class but is not exactly the text view type, so it lays out
  // left to right (x 72).
  auto plain = KRVx_ZOVTextContentView::make<Plain>(KRVx_ZOVTextContentViewClass::shared(),
                                                    {0, 0, 320, 60});
  plain->updateViewWithObject(object);
  plain->layoutIfNeeded();
  CHECK(plain->textLabel()->frame().origin.x == 72);
  // The direction is set back so that later cases run left to right.
  platform::InterfaceEnvironment::setLayoutDirection(
      platform::UserInterfaceLayoutDirection::kLeftToRight);
}

TEST_CASE("A layout during a bounds-size animation moves the labels along with it") {
  platform::ManualTimeScope time(1'700'000'000.0, 500.0);
  auto object = KRVx_ZOVTextContentViewObject::objectWithTitle("Title");
  auto view = ShownRow(object, 320, 60);
  platform::View::animateWithOptions(0.4, 0, platform::kViewAnimationOptionCurveEaseIn,
                                     [&] { view->setFrame({0, 0, 200, 100}); });
  // The frame change inside the animation block gives the row's layer a bounds.size animation to
  // copy from.
  const auto size = view->layer()->animationForKey("bounds.size");
  REQUIRE(size);
  // Layout runs after the block, yet the labels still get matching size and position animations
  // with the same duration and timing.
  view->layoutIfNeeded();
  const auto moved = view->textLabel()->layer()->animationForKey("bounds.size");
  REQUIRE(moved);
  CHECK(moved->duration() == doctest::Approx(0.4));
  REQUIRE(moved->timingFunction());
  REQUIRE(size->timingFunction());
  CHECK(*moved->timingFunction() == *size->timingFunction());
  CHECK(view->textLabel()->layer()->animationForKey("position"));
  // The label width follows the new bounds: 200 − 32 = 168.
  CHECK(view->textLabel()->frame().size.width == 168);

  // Outside an animation the labels move at once.
  view->layer()->removeAllAnimations();
  // With the animations removed, a plain frame change relays out at once: 300 − 32 = 268.
  view->setFrame({0, 0, 300, 60});
  view->layoutIfNeeded();
  CHECK(view->textLabel()->frame().size.width == 268);
}

TEST_CASE("A text row reports its object's accessibility and resets on reuse") {
  auto object = KRVx_ZOVTextContentViewObject::objectWithTitle("Title", "Sub", OpaqueImage(24, 24));
  object->setAccessibilityHint("hint");
  object->setAccessibilityValue("value");
  object->setAccessibilityLanguage("fr");
  object->setAccessibilityTraits(platform::kAccessibilityTraitButton);
  object->setAccessibilityIdentifier("row");
  object->setTextColor(platform::Color{1, 0, 0, 1});
  object->setImageTintColor(platform::Color{0, 1, 0, 1});
  auto view = ShownRow(object, 320);
  // Showing an object makes the row an accessibility element that carries the object's hint,
  // value, language, identifier and traits.
  CHECK(view->isAccessibilityElement());
  CHECK(view->accessibilityLabel() == "Title, Sub");
  CHECK(view->accessibilityHint() == "hint");
  CHECK(view->accessibilityValue() == "value");
  CHECK(view->accessibilityLanguage() == "fr");
  CHECK(view->accessibilityIdentifier() == "row");
  CHECK(view->accessibilityTraits() == platform::kAccessibilityTraitButton);
  CHECK(view->textLabel()->textColor() == platform::Color{1, 0, 0, 1});
  REQUIRE(view->imageView()->image());
  const auto& tinted = view->imageView()->image();
  // Tinting the opaque black image turns its middle pixel into the green tint (RGBA 0x00FF00FF).
  CHECK(tinted->rgbaAt(tinted->pixelWidth() / 2, tinted->pixelHeight() / 2) == 0x00FF00FFu);
  object->setAccessibilityLabel("Spoken");
  // A label set on the object after showing is still read, so the view asks the object at read
  // time.
  CHECK(view->accessibilityLabel() == "Spoken");

  // Reuse drops the object, texts and image, and returns the colours to the shared resources' dark
  // and light defaults.
  view->prepareForReuse();
  const auto& resources = KRVx_ZOVResources::sharedInstance();
  CHECK(view->object() == nullptr);
  CHECK(view->textLabel()->text().empty());
  CHECK(view->detailTextLabel()->text().empty());
  CHECK(view->imageView()->image() == nullptr);
  CHECK(view->textLabel()->textColor() == resources->darkTextColor());
  CHECK(view->detailTextLabel()->textColor() == resources->lightTextColor());
  CHECK(view->accessibilityLabel().empty());
  CHECK_FALSE(view->isAccessibilityElement());
}

TEST_CASE("Attributed titles show as attributed text and relayout only on a real change") {
  platform::TextFont font = KRVx_ZOVTypography::body1Font();
  const platform::TableCellText runs(std::vector<platform::TextRun>{{"Bold", font, std::nullopt}});
  auto object = KRVx_ZOVTextContentViewObject::objectWithTitle(runs, "plain");
  auto view = ShownRow(object, 320);
  // An attributed title sets the label's attributed flag, while the plain detail text keeps the
  // plain path.
  CHECK(view->textLabelIsAttributed());
  CHECK_FALSE(view->detailTextLabelIsAttributed());
  CHECK(view->stringForTextLabel() == runs);
  CHECK(view->textLabel()->attributedText().size() == 1);

  // A bare label is placed in a parent to watch whether text changes mark the parent for layout.
  auto label = KRVx_ZOVTextContentViewLabel::create();
  auto parent = platform::View::create({0, 0, 100, 100});
  parent->addSubview(label);
  // Pending layout is cleared first so that needsLayout reflects only the next setText.
  parent->layoutIfNeeded();
  label->setText("same");
  parent->layoutIfNeeded();
  // Setting equal text again leaves the parent laid out. Only different text marks it for layout.
  label->setText("same");
  CHECK_FALSE(parent->needsLayout());
  label->setText("other");
  CHECK(parent->needsLayout());
}

TEST_CASE("On a tablet rows take the wider card padding of 24 points" *
          krv::testing::OwnProcess()) {
  // The idiom is read once a process, at the first padding asked.
  platform::Device::current()->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Pad);
  // The object is made while the idiom is Pad, so the first padding lookup sees a tablet.
  auto object = KRVx_ZOVTextContentViewObject::objectWithTitle("Title", OpaqueImage(24, 24));
  // Switching back to Phone afterwards does not change the 24-point padding that was already read.
  platform::Device::current()->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Phone);
  CHECK(object->padding() == platform::EdgeInsets{24, 24, 24, 24});
  const double line = std::ceil(TextLineHeight(KRVx_ZOVTypography::body2Font()));
  // The height is 2 × 24 padding plus the taller of one title line and the 24-point image.
  CHECK(KRVx_ZOVHeightForObject(*object, 768) == 48 + std::max(line, 24.0));
  auto view = ShownRow(object, 768);
  // The image column is max(24 + 30, 24) wide before the margin.
  CHECK(view->textLabel()->frame().origin.x == 24 + 54 + 10);
  // The label fills the rest: 768 − 24 right padding − 88 = 656.
  CHECK(view->textLabel()->frame().size.width == 768 - 24 - 88);
}
