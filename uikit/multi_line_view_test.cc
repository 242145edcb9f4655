#include "uikit/multi_line_view.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>

#include "platform/foundation/time_source.h"
#include "platform/text/text_drawing.h"
#include "platform/text/text_layout.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/window.h"

namespace {

using Metric = KRVx_ZOVMultiLineViewMetric;
using platform::Rect;

// A view of a set size, whatever it is offered.
class FixedSizeView : public platform::View {
 public:
  // Ignores the offered size, so the test controls exactly what the layout measures.
  platform::Size sizeThatFits(const platform::Size&) const override { return size; }
  platform::Size size;
};

// Height defaults to 20, the line height the frame expectations below assume.
std::shared_ptr<FixedSizeView> Fixed(double width, double height = 20) {
  auto view = platform::View::make<FixedSizeView>({});
  view->size = {width, height};
  return view;
}

// A multi-line view 320 wide in a window, holding the views as subviews.
struct MultiLineFixture {
  // The multi-line view is added to a visible key window so layoutIfNeeded has a window to lay out
  // in.
  explicit MultiLineFixture(double width = 320) {
    window = platform::Window::create({0, 0, width, 480});
    view = KRVx_ZOVMultiLineView::create({0, 0, width, 400});
    window->addSubview(view);
    window->makeKeyAndVisible();
  }
  void add(const std::shared_ptr<platform::View>& subview) { view->addSubview(subview); }
  // Replacing the lines and laying out at once lets each check read frames straight after.
  void layout(std::vector<KRVx_ZOVMultiLineViewElement> lines) {
    view->setLines(std::move(lines));
    view->layoutIfNeeded();
  }
  // Held for the fixture's whole lifetime, as a member beside the window and view.
  platform::ManualTimeScope time;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<KRVx_ZOVMultiLineView> view;
};

// The height of an empty string in the font is used as one text line's height when counting lines.
double MultiLineTestLineHeight(const platform::TextFont& font) {
  return platform::TextDrawing::measure("", font).height;
}

}  // namespace

// The description check tests only the prefix and suffix because the address in the middle changes
// between runs.
TEST_CASE("Multi-line metrics and line records") {
  struct Case {
    std::shared_ptr<Metric> metric;
    int32_t type;
    double value;
  };
  const Case cases[] = {
      {Metric::metricWithMinimumDimension(100), 1, 100},
      {Metric::metricWithSpace(8), 2, 8},
      {Metric::metricWithFlexibleMinimumSpace(12), 3, 12},
      {Metric::metricWithFlexibleSpace(), 3, 0},
      {Metric::metricWithFlexibleEdges(), 4, 0},
      {Metric::metricWithVerticalAlignment(1), 5, 1},
  };
  for (const Case& c : cases) {
    CHECK(c.metric->type() == c.type);
    CHECK(c.metric->value() == c.value);
  }
  const std::string text = Metric::metricWithSpace(8)->description();
  CHECK(text.starts_with("{<KRVx_ZOVMultiLineViewMetric: "));
  CHECK(text.ends_with("> {metric:2}, {value:8.000000}}"));

  // Spare width over the flexible elements: shares and the remainder.
  struct Share {
    double maxWidth, width;
    int64_t count;
    bool second;
    double share, remainder;
  };
  // Traces: 280-179 = 101 over 2 gives 50 with 1 left; 280-300 = -20 over 1 gives -20, a second
  // pass because the share is nonzero; 280 exactly gives 0 and 0, so no second pass; with 0
  // spacings the defaults stay 0.
  for (const Share& s : {Share{280, 179, 2, true, 50, 1}, Share{280, 300, 1, true, -20, 0},
                         Share{280, 280, 1, false, 0, 0}, Share{280, 90, 0, false, 0, 0}}) {
    KRVx_ZOVMultiLineViewLine line(s.maxWidth);
    line.setWidth(s.width);
    line.setNumberOfFlexibleSpacings(s.count);
    CHECK(line.needsSecondPass() == s.second);
    CHECK(line.widthForFlexibleSpace() == s.share);
    CHECK(line.roundingError() == s.remainder);
  }
  KRVx_ZOVMultiLineViewLine line(100);
  line.setTotalFixedSpace(30);
  line.expandWithViewSize({20, 12});
  line.expandWithViewSize({10, 8});
  CHECK(line.width() == 30);
  CHECK(line.height() == 12);
  // 100 minus 30 of views minus 30 fixed leaves 40; reservedWidth counts only the 30 fixed.
  CHECK(line.remainingWidth() == 40);
  CHECK(line.reservedWidth() == 30);
  line.setTotalViewSpace(90);
  // 100-90-30 = -20, clamped to 0.
  CHECK(line.remainingWidth() == 0);
  // Neither is ever set by the view.
  CHECK(line.totalMinimumFlexibleSpace() == 0);
  CHECK(line.viewsMinimumWidth() == 0);
}

TEST_CASE("A multi-line view places the views of a line by its metrics") {
  struct Case {
    const char* name;
    double viewWidth;
    std::vector<double> widths;  // the views, in order
    std::vector<int> metrics;    // before each view: 0 none, 3 flexible space, 1 minimum 100
    bool trailingEdge;
    std::vector<Rect> frames;
  };
  // The 320 view gives a 280 line from x 20. Two labels: 280-90 = 190 of space puts the second at
  // 250. 101 spare points over two spaces give 51 then 50, so the rounding remainder goes to the
  // first space. A 100 minimum widens a 30 view. On 220 (a 180 line), the first view gets 80
  // because 100 stays reserved for the second. A trailing edge widens the single view to 280.
  const Case cases[] = {
      {"a flexible space between two labels", 320, {40, 50}, {0, 3}, false,
       {{20, 20, 40, 20}, {250, 20, 50, 20}}},
      {"101 points over two spaces", 320, {59, 60, 60}, {0, 3, 3}, false,
       {{20, 20, 59, 20}, {130, 20, 60, 20}, {240, 20, 60, 20}}},
      {"a minimum width", 320, {30}, {1}, false, {{20, 20, 100, 20}}},
      {"two minimum widths on 180", 220, {30, 30}, {1, 1}, false,
       {{20, 20, 80, 20}, {100, 20, 100, 20}}},
      {"a flexible edge", 320, {40}, {0}, true, {{20, 20, 280, 20}}},
  };
  for (const Case& c : cases) {
    const std::string name = c.name;
    CAPTURE(name);
    MultiLineFixture f(c.viewWidth);
    KRVx_ZOVMultiLineViewLineElements line;
    std::vector<std::shared_ptr<FixedSizeView>> views;
    for (size_t i = 0; i < c.widths.size(); ++i) {
      // Maps the case codes onto metrics placed before the view.
      if (c.metrics[i] == 3) line.push_back(Metric::metricWithFlexibleSpace());
      if (c.metrics[i] == 1) line.push_back(Metric::metricWithMinimumDimension(100));
      views.push_back(Fixed(c.widths[i]));
      f.add(views.back());
      line.push_back(views.back());
    }
    if (c.trailingEdge) line.push_back(Metric::metricWithFlexibleEdges());
    f.layout({line});
    for (size_t i = 0; i < views.size(); ++i) {
      CAPTURE(i);
      const Rect frame = views[i]->frame();
      CAPTURE(frame.minX());
      CAPTURE(frame.size.width);
      CHECK(frame == c.frames[i]);
    }
  }
}

TEST_CASE("Measuring a multi-line view agrees with its layout, or ignores flexibility") {
  MultiLineFixture f;
  auto a = Fixed(40), b = Fixed(50);
  f.add(a);
  f.add(b);
  f.layout({KRVx_ZOVMultiLineViewLineElements{a, Metric::metricWithFlexibleSpace(), b}});
  // The line counts as 280 wide.
  CHECK(f.view->sizeThatFits({320, 0}) == platform::Size{320, 60});
  f.view->setIgnoreFlexibilityInSizeThatFits(true);
  // Ignoring flexibility counts just 40+50 = 90 of views, plus 40, giving 130.
  CHECK(f.view->sizeThatFits({320, 0}) == platform::Size{130, 60});
  f.view->setNeedsLayout();
  f.view->layoutIfNeeded();
  // The flag changes only measuring: layout still spreads the line and puts b at 250.
  CHECK(b->frame().minX() == 250);

  // Between lines: space adds height, a minimum height makes the next line taller.
  auto c = Fixed(10, 30), d = Fixed(10, 20);
  f.add(c);
  f.add(d);
  // A view given directly is a line of its own, and the metrics between the two lines apply to the
  // gap and to the next line.
  f.layout({c, Metric::metricWithSpace(10), Metric::metricWithMinimumDimension(50), d});
  CHECK(c->frame() == Rect{20, 20, 10, 30});
  // d starts at 20+30+10 = 60 and stays at its line's top although that line counts 50 tall.
  CHECK(d->frame() == Rect{20, 60, 10, 20});
  // Top inset, c's line, the space, d's 50 minimum line and the bottom inset.
  CHECK(f.view->sizeThatFits({320, 0}).height == 20 + 30 + 10 + 50 + 20);
}

TEST_CASE("A multi-line view hides views measured 0 wide, buttons apart") {
  MultiLineFixture f;
  auto empty = Fixed(0);
  auto button = platform::Button::create();
  f.add(empty);
  f.add(button);
  // A button with no title is shown although it may measure 0 wide; any other view measured 0 wide
  // is hidden.
  f.layout({KRVx_ZOVMultiLineViewLineElements{empty, button}});
  CHECK(empty->isHidden());
  CHECK_FALSE(button->isHidden());
  empty->size = {12, 20};
  f.view->setNeedsLayout();
  f.view->layoutIfNeeded();
  CHECK_FALSE(empty->isHidden());
  // Once it measures 12 wide, a relayout shows it again at the line's start.
  CHECK(empty->frame() == Rect{20, 20, 12, 20});
}

TEST_CASE("Labels aligned to the baseline share the line's text baseline") {
  MultiLineFixture f;
  auto big = platform::Label::create();
  big->setFont({"DejaVu Sans", 17});
  big->setText("Big");
  auto small = platform::Label::create();
  small->setFont({"DejaVu Sans", 12});
  small->setText("small");
  auto image = platform::ImageView::create();
  auto picture = Fixed(10, 10);
  f.add(big);
  f.add(small);
  f.add(image);
  f.add(picture);
  f.layout({KRVx_ZOVMultiLineViewLineElements{big, Metric::metricWithVerticalAlignment(1), small}});
  // Each baseline is taken as the frame's bottom plus the font's descender.
  const double bigBaseline = big->frame().maxY() + platform::TextDrawing::descender(big->font());
  const double smallBaseline =
      small->frame().maxY() + platform::TextDrawing::descender(small->font());
  // The smaller label is moved down so that both baselines agree to within a point.
  CHECK(small->frame().minY() > big->frame().minY());
  CHECK(std::fabs(smallBaseline - bigBaseline) < 1);
  // A view that is not a label puts its bottom on the baseline.
  f.layout({KRVx_ZOVMultiLineViewLineElements{big, Metric::metricWithVerticalAlignment(1),
                                              picture}});
  // The bottom sits on the baseline rounded down to a whole point.
  CHECK(picture->frame().maxY() == std::floor(bigBaseline));
  // Without a label the views stay at the line's top.
  f.layout({KRVx_ZOVMultiLineViewLineElements{picture, Metric::metricWithVerticalAlignment(1),
                                              Fixed(4, 4)}});
  // With no label in the line there is no baseline, so the alignment metric changes nothing.
  CHECK(picture->frame().minY() == 20);
}

TEST_CASE("A multi-line view measures buttons, tables and shrinking labels") {
  MultiLineFixture f;
  SUBCASE("a two-line button from its title, a one-line one by itself") {
    auto button = platform::Button::create();
    button->setTitle("A title long enough to wrap onto a second line", platform::kControlStateNormal);
    button->titleLabel()->setNumberOfLines(2);
    button->setContentEdgeInsets({8, 16, 8, 16});
    f.add(button);
    f.layout({button});
    // The title is measured at 280 minus the 16+16 content insets, 248 points; the frame adds 32
    // across and 8+8 down after rounding up.
    const auto title = KRVx_ZOVMultiLineView::sizeOfLabel(*button->titleLabel(), 280 - 32);
    CHECK(button->frame().size.width == std::ceil(title.width) + 32);
    CHECK(button->frame().size.height == std::ceil(title.height) + 16);
    // The title must wrap for this case to test the two-line path.
    CHECK(title.height > MultiLineTestLineHeight(button->titleLabel()->font()));

    button->titleLabel()->setNumberOfLines(1);
    f.view->setNeedsLayout();
    f.view->layoutIfNeeded();
    const auto own = button->sizeThatFits({280, std::numeric_limits<double>::max()});
    // A one-line button uses its own size, at most the line's 280 points.
    CHECK(button->frame().size.width == std::min(280.0, std::ceil(own.width)));
  }
  SUBCASE("a table by its content, its frame kept") {
    class ThreeRows : public platform::TableViewDataSource {
     public:
      size_t numberOfRows(platform::TableView&) override { return 3; }
      std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, size_t) override {
        return platform::View::make<platform::TableViewCell>({});
      }
    };
    auto rows = std::make_shared<ThreeRows>();
    auto table = platform::TableView::create({5, 5, 50, 50});
    table->setRowHeight(30);
    table->setDataSource(std::weak_ptr<platform::TableViewDataSource>(rows));
    f.add(table);
    f.view->setLines({table});
    // Measuring counts the table's content, 3 rows of 30, plus the 40 of insets, without moving
    // the table.
    CHECK(f.view->sizeThatFits({320, 0}) == platform::Size{320, 90 + 40});
    CHECK(table->frame() == Rect{5, 5, 50, 50});
    f.view->layoutIfNeeded();
    // Only layout applies the measured frame: the line's width and the content height.
    CHECK(table->frame() == Rect{20, 20, 280, 90});
  }
  SUBCASE("a label that may shrink takes the first size that fits one line") {
    auto label = platform::Label::create();
    const platform::TextFont font{"DejaVu Sans", 20};
    label->setFont(font);
    label->setNumberOfLines(0);
    label->setMinimumScaleFactor(0.5);
    label->setText("Shrinking text of three lines");
    const double width = 110;
    // Counts whole lines of the text at a point size within the 110-point width.
    auto linesAt = [&](double points) {
      platform::TextFont sized = font;
      sized.pointSize = points;
      const auto rect = platform::TextLayout::boundingRect(label->text(), sized, width,
                                                           label->lineBreakMode());
      return std::floor(rect.size.height / MultiLineTestLineHeight(sized));
    };
    REQUIRE(linesAt(20) == 3);
    // The answer is the first size, going down to 10 points, at which the text takes its fewest
    // lines (one, when some size fits it on one).
    double fewest = 3, fits = 20;
    // A minimum scale of 0.5 on a 20-point font means sizes down to 10 points are tried.
    for (double points = 19; points >= 10; --points) {
      if (linesAt(points) < fewest) {
        fewest = linesAt(points);
        fits = points;
      }
    }
    REQUIRE(fewest < 3);
    const auto size = KRVx_ZOVMultiLineView::sizeOfLabel(*label, width);
    platform::TextFont fitting = font;
    fitting.pointSize = fits;
    CHECK(size.height == doctest::Approx(fewest * MultiLineTestLineHeight(fitting)));
    // Measuring at a smaller size leaves the label's own font unchanged.
    CHECK(label->font() == font);
    // With a line limit the text keeps its size, cut to the limit.
    label->setNumberOfLines(2);
    CHECK(KRVx_ZOVMultiLineView::sizeOfLabel(*label, width).height ==
          doctest::Approx(2 * MultiLineTestLineHeight(font)));
  }
}

TEST_CASE("A multi-line button takes its content and title insets from the width and adds both") {
  struct Case {
    const char* name;
    platform::EdgeInsets content, title;
  };
  const Case cases[] = {
      {"content insets only", {8, 16, 8, 16}, {}},
      {"content and title insets", {8, 16, 8, 16}, {3, 7, 5, 11}},
      {"title insets only, wide enough to wrap the title once more", {}, {4, 60, 6, 70}},
      {"negative title insets give the title room", {8, 16, 8, 16}, {-2, -6, -2, -6}},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    MultiLineFixture f;
    auto button = platform::Button::create();
    button->titleLabel()->setFont({"DejaVu Sans", 15});
    button->setTitle("Show the route on the map and keep it in the list of recent places",
                     platform::kControlStateNormal);
    button->titleLabel()->setNumberOfLines(0);
    button->setContentEdgeInsets(c.content);
    button->setTitleEdgeInsets(c.title);
    f.add(button);
    f.layout({button});
    // For the second case: across 16+16+7+11 = 50, down 8+8+3+5 = 24, so the title is measured on
    // 230 points.
    const double across = c.content.left + c.content.right + c.title.left + c.title.right;
    const double down = c.content.top + c.content.bottom + c.title.top + c.title.bottom;
    // The line offers 280 points; the title gets what both pairs of insets leave of them.
    const auto title = KRVx_ZOVMultiLineView::sizeOfLabel(*button->titleLabel(), 280 - across);
    const platform::Size size = button->frame().size;
    CAPTURE(size.width);
    CAPTURE(size.height);
    // The width is capped at the line's 280 after rounding up.
    CHECK(size.width == std::min(280.0, std::ceil(title.width + across)));
    CHECK(size.height == std::ceil(title.height + down));
    // The view adds its 20-point top and bottom insets to the one line.
    CHECK(f.view->sizeThatFits({320, 0}).height == size.height + 40);
    // The title fits the place the button gives it: its own insets then leave it whole.
    CHECK(title.width <= 280 - across);
  }
  // The title insets narrow the title enough to take one more line than without them.
  auto label = platform::Label::create();
  label->setFont({"DejaVu Sans", 15});
  label->setNumberOfLines(0);
  label->setText("Show the route on the map and keep it in the list of recent places");
  const double line = MultiLineTestLineHeight(label->font());
  // 130 is the 60+70 of the third case's title insets.
  CHECK(std::round(KRVx_ZOVMultiLineView::sizeOfLabel(*label, 280 - 130).height / line) >
        std::round(KRVx_ZOVMultiLineView::sizeOfLabel(*label, 280).height / line));
}

TEST_CASE("A multi-line view reads as one element and highlights the labels of its lines") {
  MultiLineFixture f;
  auto title = platform::Label::create();
  title->setText("Units");
  auto value = platform::Label::create();
  value->setText("Metric");
  auto note = platform::Label::create();
  note->setText("Note");
  auto unnamed = Fixed(10);
  for (const auto& v : std::vector<std::shared_ptr<platform::View>>{title, value, note, unnamed}) {
    f.add(v);
  }
  // The unnamed fixed view has no text, so it adds nothing to the joined label.
  f.layout({title, KRVx_ZOVMultiLineViewLineElements{value, Metric::metricWithSpace(4), unnamed,
                                                     note}});
  CHECK_FALSE(f.view->isAccessibilityElement());
  f.view->setFlattenAccessibilityLabels(true);
  CHECK(f.view->isAccessibilityElement());
  CHECK(f.view->accessibilityTraits() == platform::kAccessibilityTraitStaticText);
  // Label texts are joined with ", " in line order.
  CHECK(f.view->accessibilityLabel() == "Units, Metric, Note");
  f.view->setFlattenAccessibilityLabels(false);
  CHECK_FALSE(f.view->isAccessibilityElement());
  CHECK(f.view->accessibilityTraits() == platform::kAccessibilityTraitNone);
  CHECK(f.view->accessibilityLabel().empty());

  f.view->setHighlighted(true);
  CHECK(value->isHighlighted());
  CHECK(note->isHighlighted());
  // Per these checks, a label given as a line on its own is not highlighted, while the labels
  // inside an element list are.
  CHECK_FALSE(title->isHighlighted());
  f.view->setHighlighted(false);
  CHECK_FALSE(value->isHighlighted());
}
