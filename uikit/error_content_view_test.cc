/*
 * Tests the error row from model to pixels and touches. Factories are checked for title, image,
 * button title and block; ShownRow builds a 320-wide row at the height the object asks for and
 * lays it out in a window, so frames can be compared with text heights measured on their own; a
 * renderer checks the divider line and a touch injector drives the button.
 */
#include "uikit/error_content_view.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>

#include "platform/animation/layer_renderer.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/net/url_error.h"
#include "platform/text/text_layout.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"
#include "uikit/resources.h"
#include "uikit/typography.h"
#include "tests/support/test_paths.h"

namespace {

using platform::Rect;
using ErrorObject = KRVx_ZOVErrorContentViewObject;

// The kits' bundles the build assembles beside the maps bundle, where the error image is.
void UseKitBundlesForErrorRows() {
  // Each test case calls this first, before any object reads the error image from the resources.
  KRVx_ZOVResources::setBaseBundle(platform::Bundle::bundleWithPath(krv_testing::BuildRoot()));
}

// Records each object whose retry reached it, to check which object was reported and how often.
class RetryListener : public ZOVErrorContentViewObjectDelegate {
 public:
  void tryAgainButtonWasTappedForObject(KRVx_ZOVErrorContentViewObject& object) override {
    tapped.push_back(&object);
  }
  std::vector<const KRVx_ZOVErrorContentViewObject*> tapped;
};

// The whole height of a text wrapped across the width, rounded up.
double WrappedHeight(const std::string& text, const platform::TextFont& font, double width) {
  // Measured with unbounded height and rounded up, the form the row's frames are compared against.
  return std::ceil(platform::TextLayout::measure(text, font,
                                                 {width, std::numeric_limits<double>::max()})
                       .height);
}

// 288 is the text column of a 320-wide row, 16 points off each side, as the frame checks below
// expect.
double TitleHeight(const std::string& text, double width = 288) {
  return WrappedHeight(text, KRVx_ZOVTypography::tesslyMediumWithSize(14), width);
}

double DetailHeight(const std::string& text, double width = 288) {
  return WrappedHeight(text, KRVx_ZOVTypography::tesslyRegularWithSize(14), width);
}

// An error row of the object's own height, 320 wide, laid out in a window.
struct ShownRow {
  explicit ShownRow(const std::shared_ptr<ErrorObject>& object) {
    window = platform::Window::create(Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    // The height is asked of the object before the view exists, so a layout that overflows it
    // shows up in the checks.
    height = KRVx_ZOVHeightForObject(*object, 320);
    view = std::static_pointer_cast<KRVx_ZOVErrorContentView>(
        object->contentViewClass().makeView(Rect(0, 0, 320, height)));
    view->updateViewWithObject(object);
    window->addSubview(view);
    // Forces layoutSubviews now so the frames can be read at once.
    window->layoutIfNeeded();
  }
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<KRVx_ZOVErrorContentView> view;
  double height = 0;
};

TEST_CASE("Error objects take their title, image and retry from the error or the caller") {
  UseKitBundlesForErrorRows();
  const auto& resources = *KRVx_ZOVResources::sharedInstance();
  const std::string noNetwork = resources.contentViewsNoNetworkString();
  const std::string server = resources.contentViewsNoServerButtonString();
  const std::string fallback = resources.contentViewsDefaultErrorString();
  const std::string tryAgain = resources.contentViewsTryAgainButtonString();
  REQUIRE(noNetwork != server);
  REQUIRE(server != fallback);
  REQUIRE(noNetwork != fallback);
  // The defaulted image is checked by size below, which needs a real image in the bundles.
  REQUIRE(resources.contentViewsErrorImage());

  SUBCASE("by domain and code") {
    struct Case {
      const char* domain;
      int64_t code;
      const std::string& title;
    };
    const Case cases[] = {
        {platform::kURLErrorDomain, platform::kURLErrorNotConnectedToInternet, noNetwork},
        {platform::kURLErrorDomain, platform::kURLErrorNetworkConnectionLost, noNetwork},
        {platform::kURLErrorDomain, platform::kURLErrorTimedOut, server},
        {platform::kURLErrorDomain, 0, server},
        // The no-network codes mean nothing in another domain.
        {"KRVTestErrorDomain", platform::kURLErrorNotConnectedToInternet, fallback},
        {"", 0, fallback},
    };
    for (const auto& c : cases) {
      const std::string domain = c.domain;
      CAPTURE(domain);
      CAPTURE(c.code);
      int runs = 0;
      // The block counts runs so the test can prove the object kept the very block it was given.
      auto object = ErrorObject::objectWithError(platform::Error(c.domain, c.code), [&] { ++runs; });
      REQUIRE(object->title());
      CHECK(object->title()->string() == c.title);
      REQUIRE(object->errorImage());
      CHECK(object->errorImage()->size() == resources.contentViewsErrorImage()->size());
      CHECK(object->buttonTitle() == tryAgain);
      REQUIRE(object->errorHandler());
      object->errorHandler()();
      CHECK(runs == 1);
      CHECK(&object->contentViewClass() == &KRVx_ZOVErrorContentViewClass::shared());
    }
    // A network error alone chooses by its code and offers no retry.
    auto lost = ErrorObject::objectWithNetworkError(
        platform::Error("KRVTestErrorDomain", platform::kURLErrorNetworkConnectionLost));
    CHECK(lost->title()->string() == noNetwork);
    // No block or delegate was given, so no button title is set either.
    CHECK_FALSE(lost->buttonTitle());
    CHECK_FALSE(lost->wantsRetryButton());
  }

  SUBCASE("from the caller") {
    // The detail goes to the error's own detail text, not the title object's subtitle.
    auto plain = ErrorObject::objectWithTitle("Nothing here", std::optional<std::string>("Really"));
    CHECK(plain->detailText() == "Really");
    CHECK_FALSE(plain->subtitle());
    CHECK_FALSE(plain->wantsRetryButton());

    auto listener = std::make_shared<RetryListener>();
    auto withDelegate = ErrorObject::objectWithTitle("Nothing here", std::nullopt, listener);
    CHECK(withDelegate->buttonTitle() == tryAgain);
    CHECK(withDelegate->delegate() == listener);
    CHECK(withDelegate->wantsRetryButton());
    listener.reset();
    CHECK_FALSE(withDelegate->wantsRetryButton());  // the delegate is held weakly
  }
}

TEST_CASE("An error row's height and layout agree") {
  UseKitBundlesForErrorRows();
  const std::string title = "The map could not be loaded";
  const std::string detail = "Check the connection";
  const auto image = KRVx_ZOVResources::sharedInstance()->contentViewsErrorImage();
  REQUIRE(image);
  const double ih = image->size().height;
  const double t = TitleHeight(title);
  const double d = DetailHeight(detail);
  REQUIRE(t > 0);
  REQUIRE(d > 0);

  SUBCASE("a title alone sits 25 points down with 25 below") {
    auto object = ErrorObject::objectWithTitle(title);
    object->setErrorImage(nullptr);
    ShownRow row(object);
    // With no image the title is the first part: 25 points above it, its height t, 25 below.
    CHECK(row.height == 25 + t + 25);
    // x 16 and width 288 make the text column; the height is the measured title height.
    CHECK(row.view->textLabel()->frame() == Rect(16, 25, 288, t));
    CHECK_FALSE(row.view->textLabel()->isHidden());
    CHECK(row.view->imageView()->isHidden());
    CHECK(row.view->detailTextLabel()->isHidden());
    CHECK(row.view->actionButton()->isHidden());
    CHECK(row.view->divider()->isHidden());
    CHECK(row.view->textLabel()->textAlignment() == platform::TextAlignment::kCenter);
    CHECK(row.view->detailTextLabel()->textAlignment() == platform::TextAlignment::kCenter);
  }

  SUBCASE("image, title, detail and a retry button under a divider") {
    auto object = ErrorObject::objectWithTitle(title, std::optional<std::string>(detail));
    const double withoutButton = KRVx_ZOVHeightForObject(*object, 320);
    // Top margin, image, 15-point gap, title, 5-point gap, detail, bottom margin: an image 60 high
    // with t 20 and d 17 would give 167.
    CHECK(withoutButton == 25 + ih + 15 + t + 5 + d + 25);
    object->setButtonTitle("Again");
    object->setErrorHandler([] {});
    ShownRow row(object);
    // The retry adds 61: a 1-point divider at the old bottom and a 60-point button under it, as
    // the frame checks show.
    CHECK(row.height == withoutButton + 61);
    const double iw = image->size().width;
    // The image is centred and floored to a whole point.
    CHECK(row.view->imageView()->frame() == Rect(std::floor((320 - iw) / 2), 25, iw, ih));
    CHECK(row.view->textLabel()->frame() == Rect(16, 25 + ih + 15, 288, t));
    CHECK(row.view->detailTextLabel()->frame() == Rect(16, 25 + ih + 15 + t + 5, 288, d));
    // The divider is inset 10 on each side of the 320-wide row, so it spans 300.
    CHECK(row.view->divider()->frame() == Rect(10, withoutButton, 300, 1));
    CHECK_FALSE(row.view->divider()->isHidden());
    // Its line has been stretched to the divider's width.
    CHECK(row.view->divider()->subviews().at(0)->frame().size.width == 300);
    CHECK(row.view->actionButton()->frame() == Rect(0, withoutButton + 1, 320, 60));
    CHECK(row.view->actionButton()->currentTitle() == "Again");
    CHECK(row.view->actionButton()->frame().maxY() == row.height);

    // The divider's line is drawn across its whole width and no further.
    platform::LayerRenderer renderer;
    const auto picture = renderer.renderImage(*row.view->layer());
    REQUIRE(picture);
    // The divider's row of pixels, at the height the row had without a button.
    const int y = static_cast<int>(withoutButton);
    const uint32_t line = 0xE0E0E0FF;
    CHECK(picture->rgbaAt(160, y) == line);
    CHECK(picture->rgbaAt(10, y) == line);
    CHECK(picture->rgbaAt(309, y) == line);
    // Pixels 9 and 310, just outside the 10 to 309 span, must not have the line colour.
    CHECK(picture->rgbaAt(9, y) != line);
    CHECK(picture->rgbaAt(310, y) != line);
    CHECK(picture->rgbaAt(160, y + 1) == 0xFFFFFFFF);  // the button's white
  }

  SUBCASE("a delegate without a button title gives no button in height or layout") {
    auto listener = std::make_shared<RetryListener>();
    auto object = ErrorObject::objectWithTitle(title, std::optional<std::string>(detail), listener);
    // The delegate factory set a title; removing it must drop the button from both height and
    // layout.
    object->setButtonTitle(std::nullopt);
    ShownRow row(object);
    CHECK(row.height == 25 + ih + 15 + t + 5 + d + 25);
    CHECK(row.view->actionButton()->isHidden());
    CHECK(row.view->divider()->isHidden());
    // The title is cleared as well, not only hidden.
    CHECK(row.view->actionButton()->currentTitle().empty());
    // Nothing the row shows reaches below its height.
    for (const auto& subview : row.view->subviews()) {
      if (!subview->isHidden()) CHECK(subview->frame().maxY() <= row.height);
    }
  }

  SUBCASE("a long detail gets room for all its lines") {
    std::string longDetail;
    // Twelve sentences wrap into many lines at width 288.
    for (int i = 0; i < 12; ++i) longDetail += "The tiles of this area are not on this device. ";
    auto object = ErrorObject::objectWithTitle(title, std::optional<std::string>(longDetail));
    object->setErrorImage(nullptr);
    ShownRow row(object);
    const double full = DetailHeight(longDetail);
    // Makes sure the text is long enough that a line limit would have cut it.
    REQUIRE(full > 3 * d);
    CHECK(row.height == 25 + t + 5 + full + 25);
    const auto& label = *row.view->detailTextLabel();
    CHECK(label.frame().size.height == full);
    CHECK(label.numberOfLines() == 0);
    // The label needs no more than its frame, so no line is cut off.
    CHECK(label.sizeThatFits({288, std::numeric_limits<double>::max()}).height <=
          label.frame().size.height);
  }
}

TEST_CASE("A tap on an error row's button runs the block, else tells the delegate") {
  UseKitBundlesForErrorRows();
  platform::ManualTimeScope time;
  auto listener = std::make_shared<RetryListener>();
  int runs = 0;
  auto both = ErrorObject::objectWithTitle("Offline", std::optional<std::string>("Try later"), listener);
  both->setErrorHandler([&] { ++runs; });
  ShownRow row(both);
  platform::TouchInjector touches(row.window);
  // The tap point is the button's centre as laid out for the first object; later taps reuse it.
  const auto button = row.view->actionButton()->frame();
  const platform::Point middle{button.minX() + button.size.width / 2,
                               button.minY() + button.size.height / 2};

  // While the finger is down the button darkens its title over the highlight background.
  const auto& resources = *KRVx_ZOVResources::sharedInstance();
  touches.down(1, middle);
  CHECK(row.view->actionButton()->isHighlighted());
  CHECK(row.view->actionButton()->currentTitleColor() == resources.darkTextColor());
  CHECK(row.view->actionButton()->currentBackgroundImage() ==
        resources.highlightedBackgroundForHeight(60));
  touches.up(1);
  CHECK(row.view->actionButton()->currentTitleColor() == resources.actionColor());
  // Both block and delegate are set, and only the block ran.
  CHECK(runs == 1);
  CHECK(listener->tapped.empty());

  // With the block removed and the view updated, the next tap reaches the delegate with this very
  // object.
  both->setErrorHandler(nullptr);
  row.view->updateViewWithObject(both);
  row.window->layoutIfNeeded();
  touches.tap(middle);
  CHECK(runs == 1);
  REQUIRE(listener->tapped.size() == 1);
  CHECK(listener->tapped[0] == both.get());

  // A block with no button title is dropped with the button: a tap where it was does nothing.
  int silent = 0;
  auto untitled = ErrorObject::objectWithTitle("Offline", std::optional<std::string>("Try later"));
  untitled->setErrorHandler([&] { ++silent; });
  // Without a button title wantsRetryButton is false, so the view drops the block as well.
  row.view->updateViewWithObject(untitled);
  row.window->layoutIfNeeded();
  CHECK(row.view->actionButton()->isHidden());
  touches.tap(middle);
  // A direct call bypasses the hidden button and still finds no block and no delegate.
  row.view->didTapButton(*row.view->actionButton());
  CHECK(silent == 0);
  CHECK(listener->tapped.size() == 1);
}

}  // namespace
