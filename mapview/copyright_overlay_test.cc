#include "mapview/copyright_overlay.h"

#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "mapview/control_resources_test_support.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"
#include "tests/support/test_paths.h"

namespace {

// Each call makes a new resources object over the repository's resources directory.
std::shared_ptr<KRVTestControlResources> Resources() {
  return std::make_shared<KRVTestControlResources>(krv_testing::RepoRoot() + "/resources");
}

TEST_CASE("The copyright text fills the string table's formats by position") {
  // 14 November 2023: the current year wherever the test runs.
  platform::ManualTimeScope time(1'700'000'000.0, 10.0);
  auto resources = Resources();
  struct Case {
    std::vector<std::string> map;
    std::vector<std::string> imagery;
    int32_t year;
    std::string expected;
  };
  // Imagery comes before map data, each list is joined with a comma and a space, and an empty list
  // drops its whole clause; with both lists empty only the owner's part remains.
  const Case cases[] = {
      {{"A"}, {}, 2016, "©2016 Orvane, Map data ©2016 A"},
      {{"A"}, {"B"}, 2016, "©2016 Orvane, Imagery ©2016 B, Map data ©2016 A"},
      {{}, {"B", "C"}, 2016, "©2016 Orvane, Imagery ©2016 B, C"},
      {{"A", "D"}, {}, 2016, "©2016 Orvane, Map data ©2016 A, D"},
      {{}, {}, 2016, "©2016 Orvane"},
      // Four characters wide.
      {{}, {}, 75, "©  75 Orvane"},
      // No year (also the 0xFFFFFFFF of the callers) and year 0: the current year.
      {{}, {}, kKRVCopyrightNoYear, "©2023 Orvane"},
      {{}, {}, 0, "©2023 Orvane"},
      // Provider names are data, never formats.
      {{"%@ and %1$@ %%"}, {}, 2016, "©2016 Orvane, Map data ©2016 %@ and %1$@ %%"},
  };
  // CAPTURE makes a failing check report which expected string it was on.
  for (const Case& c : cases) {
    CAPTURE(c.expected);
    CHECK(KRVCopyrightOverlay::copyrightString(resources.get(), c.map, c.imagery, c.year) ==
          c.expected);
  }

  // The overlay shows the provider-less text from the start.
  auto overlay = KRVCopyrightOverlay::create({0, 0, 300, 40}, 2, resources);
  // A new overlay already shows the text for no providers and no year, which takes its year from
  // the manual clock set above, 2023.
  CHECK(overlay->label()->text() == "©2023 Orvane");
  overlay->updateVisibleCopyrights({"A"}, {"B"}, 2016);
  CHECK(overlay->label()->text() == "©2016 Orvane, Imagery ©2016 B, Map data ©2016 A");
  // An absent string empties the label rather than falling back to the provider-less text.
  overlay->updateVisibleCopyrightWithString(std::nullopt);
  CHECK(overlay->label()->text().empty());
}

TEST_CASE("The copyright label keeps inside the overlay's paddings") {
  auto resources = Resources();
  // Two hundred wide letters overflow a 200-point overlay, so the label takes its full allowed
  // width.
  const std::string longText(200, 'W');
  SUBCASE("right alignment truncates the tail and ends at the right padding") {
    // Alignment value 2 gives a right-aligned label that truncates its tail.
    auto overlay = KRVCopyrightOverlay::create({0, 0, 200, 40}, 2, resources);
    CHECK(overlay->label()->lineBreakMode() == platform::LineBreakMode::kTruncatingTail);
    CHECK(overlay->label()->textAlignment() == platform::TextAlignment::kRight);
    overlay->updateVisibleCopyrightWithString(longText);
    overlay->layoutIfNeeded();
    const platform::Rect label = overlay->label()->frame();
    // 165 = 200 − 35; with its origin at 30 the label ends at 195, so the paddings are 30 on the
    // left and 5 on the right.
    CHECK(label.size.width == doctest::Approx(200 - 35));
    CHECK(label.origin.x == doctest::Approx(30));
    // The label sits on the overlay's bottom edge at 40.
    CHECK(label.maxY() == doctest::Approx(40));
    // The gradient spans the label and both paddings.
    CHECK(overlay->gradient()->frame() ==
          platform::Rect(0, label.origin.y, 200, label.size.height));

    // Short text shrinks the label to fit, but its right end stays at 195.
    overlay->updateVisibleCopyrightWithString("short");
    overlay->layoutIfNeeded();
    CHECK(overlay->label()->frame().maxX() == doctest::Approx(195));
    CHECK(overlay->label()->frame().size.width < 100);
    // sizeThatFits answers the label's width plus the same 35 points of padding.
    const platform::Size fits = overlay->sizeThatFits({});
    CHECK(fits.width == doctest::Approx(overlay->label()->frame().size.width + 35));
  }
  SUBCASE("left alignment clips and starts at the left padding") {
    // Alignment value 0 clips instead of truncating; the label here runs from 25 to the overlay's
    // right edge at 200.
    auto overlay = KRVCopyrightOverlay::create({0, 0, 200, 40}, 0, resources);
    CHECK(overlay->label()->lineBreakMode() == platform::LineBreakMode::kClipping);
    overlay->updateVisibleCopyrightWithString(longText);
    overlay->layoutIfNeeded();
    CHECK(overlay->label()->frame().origin.x == doctest::Approx(25));
    CHECK(overlay->label()->frame().size.width == doctest::Approx(175));
  }
}

TEST_CASE("Light text sits on a dark gradient and dark text on a light one") {
  auto overlay = KRVCopyrightOverlay::create({0, 0, 200, 40}, 2, Resources());
  // Right-aligned: densest at the right, where the text is anchored.
  CHECK(overlay->gradient()->gradientLayer().colors() ==
        std::vector<platform::Color>{platform::Color::white(1, 0.0), platform::Color::white(1, 0.1),
                                     platform::Color::white(1, 0.2),
                                     platform::Color::white(1, 0.3)});
  // Before the flip the text is black at 0.73 alpha on a white gradient that rises to 0.3 alpha.
  CHECK(overlay->label()->textColor() == platform::Color::white(0, 0.73));
  // Light text makes the gradient's densest stop black and the text white, and both alphas stay
  // the same.
  overlay->setLightTextOnDarkBackground(true);
  CHECK(overlay->gradient()->gradientLayer().colors().back() == platform::Color::white(0, 0.3));
  CHECK(overlay->label()->textColor() == platform::Color::white(1, 0.73));
  // The locations of the stops do not change with the text colour.
  CHECK(overlay->gradient()->gradientLayer().locations() ==
        std::vector<double>{0.1, 0.3, 0.8, 1.0});
}

TEST_CASE("Only the report-a-problem link takes touches") {
  platform::ManualTimeScope time(1'700'000'000.0, 10.0);
  auto window = platform::Window::create({0, 0, 300, 100});
  window->setHidden(false);
  // The overlay sits 60 points down in a 300 × 100 window, so a window point is the overlay point
  // plus 60 in y.
  auto overlay = KRVCopyrightOverlay::create({0, 60, 300, 40}, 2, Resources());
  window->addSubview(overlay);
  overlay->updateVisibleCopyrights({"A"}, {}, 2016);
  overlay->layoutIfNeeded();
  // A point just inside the label's right end, in overlay coordinates.
  const platform::Point onLabel{overlay->label()->frame().maxX() - 2, 35};

  // Without a handler the link is hidden and nothing stops at the overlay.
  CHECK(overlay->reportAProblem()->isHidden());
  // While the link is hidden, neither the empty right corner nor the label returns a view, so
  // touches pass through the overlay.
  CHECK(overlay->hitTest({297, 35}) == nullptr);
  CHECK(overlay->hitTest(onLabel) == nullptr);

  // The handler is tied to this target; the test drops the target later to check that taps stop.
  auto target = std::make_shared<int>(0);
  int taps = 0;
  overlay->setReportAProblemHandler(target, [&] { ++taps; });
  CHECK_FALSE(overlay->reportAProblem()->isHidden());
  CHECK(overlay->reportAProblem()->text() == "Report a problem");
  overlay->layoutIfNeeded();
  const platform::Rect link = overlay->reportAProblem()->frame();
  // The link takes the bottom-right corner of the 300 × 40 overlay.
  CHECK(link.maxX() == doctest::Approx(300));
  CHECK(link.maxY() == doctest::Approx(40));
  // The copyright text ends the right padding short of the link.
  CHECK(overlay->label()->frame().maxX() == doctest::Approx(link.minX() - 5));

  const platform::Point onLink{link.minX() + link.size.width / 2,
                               link.minY() + link.size.height / 2};
  CHECK(overlay->hitTest(onLink) == overlay->reportAProblem());
  // The label still takes no touches once the link is shown.
  CHECK(overlay->hitTest({overlay->label()->frame().minX() + 1, 35}) == nullptr);

  platform::TouchInjector fingers(window);
  // The tap is given in window coordinates, hence the 60 added to y; running the main loop until
  // idle delivers it before the count is read.
  fingers.tap({onLink.x, onLink.y + 60});
  platform::RunLoop::main()->runUntilIdle();
  CHECK(taps == 1);

  // A target that has gone away gets no more taps.
  target.reset();
  // Calling the tap path directly after the target is released does not run the handler.
  overlay->didTapReportAProblem();
  CHECK(taps == 1);

  // Clearing the action hides the link again.
  auto other = std::make_shared<int>(0);
  // A null action counts as no handler, even with a live target.
  overlay->setReportAProblemHandler(other, nullptr);
  CHECK(overlay->reportAProblem()->isHidden());
  CHECK(overlay->hitTest(onLink) == nullptr);
}

}  // namespace
