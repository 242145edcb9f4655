/*
 * Checks the header's bar layout at several heights, how bars are replaced and removed, and the
 * archive round trip. FixedBar answers one fitting size whatever it is offered, so every expected
 * frame follows from arithmetic on the bar sizes.
 */
#include "uikit/header_stack_view.h"

#include <doctest/doctest.h>

#include "platform/ui/view_coding.h"

namespace {

using platform::Rect;
using platform::Size;

// A bar that always fits the same size.
class FixedBar : public platform::View {
 public:
  explicit FixedBar(Size fits) : fits_(fits) {}
  Size sizeThatFits(const Size&) const override { return fits_; }

 private:
  Size fits_;
};

std::shared_ptr<platform::View> Bar(double width, double height) {
  return platform::View::make<FixedBar>(Rect(), Size{width, height});
}

TEST_CASE("The header's top bar takes the spare height or slides up by the shortfall") {
  struct Case {
    double height;
    Rect top, bottom;
  };
  // The bars are 320x56 over 300x48, 104 in all. At 100 the top bar slides up by 4, at 150 it
  // grows by 46 to 102, and at 104 nothing moves. At 0 both bars sit above the header, with the
  // bottom one ending at y 0.
  const Case cases[] = {
      {100, Rect(0, -4, 320, 56), Rect(0, 52, 300, 48)},
      {150, Rect(0, 0, 320, 102), Rect(0, 102, 300, 48)},
      {104, Rect(0, 0, 320, 56), Rect(0, 56, 300, 48)},
      {0, Rect(0, -104, 320, 56), Rect(0, -48, 300, 48)},
  };
  for (const Case& c : cases) {
    CAPTURE(c.height);
    auto header = KRVx_WKCHeaderStackView::create(Rect(0, 0, 400, c.height));
    header->setTopBar(Bar(320, 56));
    header->setBottomBar(Bar(300, 48));
    header->layoutIfNeeded();
    CHECK(header->topBar()->frame() == c.top);
    CHECK(header->bottomBar()->frame() == c.bottom);
    // The offered height of 1000 plays no part; only the bottom bar's 48 counts.
    CHECK(header->sizeThatFits(Size{400, 1000}) == Size{400, 48});
  }
}

TEST_CASE("Header bars: replaced, removed, set again, and the fitting height without a bottom bar") {
  auto header = KRVx_WKCHeaderStackView::create(Rect(0, 0, 400, 80));
  CHECK(header->sizeThatFits(Size{400, 80}) == Size{400, 0});
  auto top = Bar(320, 56);
  header->setTopBar(top);
  CHECK(header->sizeThatFits(Size{400, 80}) == Size{400, 56});
  header->layoutIfNeeded();
  // With only a top bar, all of the spare 24 in the 80 high header goes to it.
  CHECK(top->frame() == Rect(0, 0, 320, 80));

  // The same bar again changes nothing: no new layout.
  header->setTopBar(top);
  // layoutIfNeeded above cleared the flag, so a set that did mark layout would show up here.
  CHECK_FALSE(header->needsLayout());
  CHECK(header->subviews().size() == 1);

  auto other = Bar(100, 20);
  header->setTopBar(other);
  CHECK(top->superview() == nullptr);
  CHECK(other->superview() == header);
  header->setTopBar(nullptr);
  CHECK(other->superview() == nullptr);
  CHECK(header->subviews().empty());
}

}  // namespace

TEST_CASE("Header archives keep the bars under their keys and point back at the restored ones") {
  auto header = KRVx_WKCHeaderStackView::create(Rect(0, 0, 320, 104));
  // A subview before the bars shows that the keys find the bars by place, not by order of set.
  header->addSubview(platform::View::create(Rect(0, 0, 10, 10)));
  auto top = platform::View::create(Rect(0, 0, 320, 56));
  top->setTag(1);
  auto bottom = platform::View::create(Rect(0, 56, 300, 48));
  bottom->setTag(2);
  header->setBottomBar(bottom);
  header->setTopBar(top);

  platform::Value archive = platform::EncodeView(*header);
  // The values are subview indices: the plain view is at 0, the bottom bar (set first) at 1, and
  // the top bar at 2.
  CHECK(archive["WKCHeaderStackViewBottomBarKey"].intValue(-1) == 1);
  CHECK(archive["WKCHeaderStackViewTopBarKey"].intValue(-1) == 2);
  auto copy = std::dynamic_pointer_cast<KRVx_WKCHeaderStackView>(platform::DecodeView(archive));
  REQUIRE(copy);
  // Each bar is a subview once, and the fields are those subviews.
  REQUIRE(copy->subviews().size() == 3);
  CHECK(copy->topBar() == copy->subviews()[2]);
  CHECK(copy->bottomBar() == copy->subviews()[1]);
  CHECK(copy->topBar()->tag() == 1);
  CHECK(copy->bottomBar()->frame() == Rect(0, 56, 300, 48));
  CHECK(copy->frame() == Rect(0, 0, 320, 104));

  // doctest reruns the case from the top for this subcase, so header again holds both bars before
  // the top one is cleared.
  SUBCASE("a bar not set writes no key and reads back as none") {
    header->setTopBar(nullptr);
    platform::Value archive = platform::EncodeView(*header);
    CHECK(archive.find("WKCHeaderStackViewTopBarKey") == nullptr);
    auto copy = std::dynamic_pointer_cast<KRVx_WKCHeaderStackView>(platform::DecodeView(archive));
    REQUIRE(copy);
    CHECK(copy->topBar() == nullptr);
    // With the top bar gone, the bottom bar is still at index 1, right after the plain view.
    CHECK(copy->bottomBar() == copy->subviews()[1]);
  }
}
