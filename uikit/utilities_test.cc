/*
 * Tests for the utilities: right-to-left mirroring under each policy, the minimum-age filter with
 * a valid and a non-compiling expression, first-responder lookup, clipped text measurement,
 * indented descriptions, metrics and switches, and an animation commit. Several cases change
 * process-wide state (layout direction, RTL policy, host expression, status bar frame, dialog
 * switch) and set it back at their end, so later cases see the defaults.
 */
#include "uikit/utilities.h"

#include <doctest/doctest.h>

#include <cmath>

#include "platform/animation/transaction.h"
#include "platform/ui/interface_environment.h"
#include "platform/ui/label.h"
#include "uikit/animation_curve.h"

namespace {

using platform::Rect;

TEST_CASE("Right-to-left layout follows the policy, then the application") {
  // The direction is set before the policy turns nonzero, because the first query with a nonzero
  // policy caches it for the process.
  platform::InterfaceEnvironment::setLayoutDirection(
      platform::UserInterfaceLayoutDirection::kRightToLeft);
  auto container = platform::View::create(Rect(0, 0, 320, 100));
  auto label = platform::Label::create(Rect(10, 5, 100, 20));
  auto centred = platform::Label::create(Rect(200, 5, 50, 20));
  centred->setTextAlignment(platform::TextAlignment::kCenter);
  auto plain = platform::View::create(Rect(0, 40, 30, 30));
  container->addSubview(label);
  container->addSubview(centred);
  container->addSubview(plain);

  // Policy 0 never mirrors, even in a right-to-left application.
  KRVx_ZOVSetRTLLayoutPolicy(0);
  // With policy 0 the direction is never read, and the relayout and flip below return before
  // touching the views.
  CHECK_FALSE(KRVx_ZOVShouldLayoutForRTL());
  KRVx_zov_relayoutSubviewsForRTL(*container);
  KRVx_zov_flipViewForRTL(*container);
  CHECK(label->frame() == Rect(10, 5, 100, 20));
  CHECK(container->transform() == platform::AffineTransform());

  KRVx_ZOVSetRTLLayoutPolicy(1);
  CHECK(KRVx_ZOVShouldLayoutForRTL());
  KRVx_zov_relayoutSubviewsForRTL(*container);
  struct Case {
    std::shared_ptr<platform::View> view;
    Rect frame;
  };
  // Container width 320: the label gives 320 - 10 - 100 = 210, the centred label 320 - 200 - 50 =
  // 70, the plain view 320 - 0 - 30 = 290.
  for (const auto& c : {Case{label, Rect(210, 5, 100, 20)}, Case{centred, Rect(70, 5, 50, 20)},
                        Case{plain, Rect(290, 40, 30, 30)}}) {
    CHECK(c.view->frame() == c.frame);
  }
  // Only the left-aligned label changes alignment; the centred one and the plain view keep theirs.
  CHECK(label->textAlignment() == platform::TextAlignment::kRight);
  CHECK(centred->textAlignment() == platform::TextAlignment::kCenter);
  KRVx_zov_flipViewForRTL(*container);
  CHECK(container->transform() == platform::AffineTransform::scaling(-1, 1));

  // The container's own origin counts: its maximum x is the mirror line.
  CHECK(KRVx_ZOVRelayoutFrameForRTLWithinContainerBounds(Rect(20, 0, 320, 10), Rect(10, 3, 100, 4)) ==
        Rect(230, 3, 100, 4));
  // Resets the policy and direction, but the direction cached by the query above stays cached.
  KRVx_ZOVSetRTLLayoutPolicy(0);
  platform::InterfaceEnvironment::setLayoutDirection(
      platform::UserInterfaceLayoutDirection::kLeftToRight);
}

TEST_CASE("Links below the minimum age skip the search site's pages") {
  // Narrower than the default, so the subdomain case below falls outside the site.
  KRVx_ZOVSetMinimumAgeHostExpression(R"((www\.)?orvane\.com)");
  struct Case {
    const char* url;
    int64_t age;
    bool allowed;
  };
  // Below 17 on the site: the root, with or without a slash and in any letter case, is blocked; a
  // one-segment path with a query or fragment is blocked unless it is url or continue; a path
  // without a query, deeper paths, other hosts and non-web schemes pass.
  const Case cases[] = {
      {"https://www.orvane.com/", 17, true},
      {"https://www.orvane.com/search?q=x", 17, true},
      {"https://www.orvane.com/", 16, false},
      {"https://WWW.Orvane.COM", 16, false},
      {"http://orvane.com/search?q=x", 16, false},
      {"https://www.orvane.com/search#q=x", 16, false},
      {"https://www.orvane.com/url?q=https://example.org", 16, true},
      {"https://www.orvane.com/continue?to=x", 16, true},
      {"https://www.orvane.com/search", 16, true},
      {"https://www.orvane.com/a/b?q=x", 16, true},
      {"https://maps.orvane.com/search?q=x", 16, true},
      {"https://example.org/", 16, true},
      {"mailto:someone@orvane.com", 16, true},
      {"ftp://www.orvane.com/", 16, true},
  };
  for (const auto& c : cases) {
    CAPTURE(c.url);
    CAPTURE(c.age);
    auto url = platform::URL::fromString(c.url);
    REQUIRE(url);
    CHECK(KRVx_ZOVIsURLAllowedForMinimumAge(*url, c.age) == c.allowed);
  }

  // A setting that does not compile blocks every web link for younger users, never none.
  KRVx_ZOVSetMinimumAgeHostExpression("(orvane");
  // The unbalanced parenthesis makes the compile fail, so the host check reports a broken filter
  // and this web link is blocked.
  CHECK_FALSE(KRVx_ZOVIsURLAllowedForMinimumAge(*platform::URL::fromString("https://example.org/"), 16));
  CHECK(KRVx_ZOVIsURLAllowedForMinimumAge(*platform::URL::fromString("https://example.org/"), 17));
  CHECK(KRVx_ZOVIsURLAllowedForMinimumAge(*platform::URL::fromString("mailto:a@b.org"), 16));
  // Restores a working expression for any later case.
  KRVx_ZOVSetMinimumAgeHostExpression(R"((www\.)?orvane\.com)");
}

TEST_CASE("The first-responder search finds the focused view inside a hierarchy") {
  auto root = platform::View::create(Rect(0, 0, 100, 100));
  auto child = platform::View::create(Rect(0, 0, 10, 10));
  auto other = platform::View::create(Rect(0, 0, 10, 10));
  root->addSubview(child);

  // Nothing has focus yet, so both lookups are null; later, other lies outside root's hierarchy
  // and stays null while child has focus.
  CHECK(KRVx_zov_firstResponder() == nullptr);
  CHECK(KRVx_zov_findFirstResponder(root) == nullptr);
  platform::InterfaceEnvironment::becomeFirstResponder(child);
  CHECK(KRVx_zov_firstResponder() == child);
  CHECK(KRVx_zov_findFirstResponder(root) == child);
  CHECK(KRVx_zov_findFirstResponder(child) == child);
  CHECK(KRVx_zov_findFirstResponder(other) == nullptr);
  platform::InterfaceEnvironment::resignFirstResponder(*child);
  CHECK(KRVx_zov_findFirstResponder(root) == nullptr);
}

TEST_CASE("Text measuring, metrics, descriptions and switches") {
  const platform::TextFont font{"DejaVu Sans", 14, false};
  const std::string text = "A sentence long enough to wrap over several lines of a narrow box";
  const platform::Size free = KRVx_ZOVSizeOfStringConstrainedToSize(
      text, font, platform::LineBreakMode::kWordWrapping, {1000, 1000});
  CHECK(free.width > 100);
  // The width comes back unrounded.
  CHECK(free.width != std::round(free.width));  // not rounded
  // Each box is smaller than the text needs in at least one side, one with a fractional width, so
  // each result must come back clipped.
  for (const platform::Size box : {platform::Size{60, 30}, platform::Size{60.5, 1000},
                                   platform::Size{5, 5}}) {
    const platform::Size size = KRVx_ZOVSizeOfStringConstrainedToSize(
        text, font, platform::LineBreakMode::kWordWrapping, box);
    CHECK(size.width <= box.width);
    CHECK(size.height <= box.height);
  }
  CHECK(KRVx_ZOVSizeOfStringConstrainedToSize("", font, platform::LineBreakMode::kClipping,
                                             {100, 100}) == platform::Size{0, 0});

  const platform::Value nested(platform::Value::Array{
      platform::Value("text"), platform::Value(platform::Value::Array{1, 2})});
  // Each level indents everything after its first line by two more blanks.
  CHECK(KRVx_ZOVIndentedDescription(nested) ==
        "[\n    text,\n    [\n      1,\n      2,\n    ],\n  ]");
  CHECK(KRVx_ZOVIndentedDescription(platform::Value(3)) == "3");

  // Holds only on pad or phone idioms, both read once and cached.
  CHECK(KRVx_ZOVHeaderMinHeight() == (KRVx_ZOVIsPad() ? 84 : 76));
  CHECK(KRVx_ZOVIsPad() != KRVx_ZOVIsPhone());
  // A frame 20 wide and 568 tall, as in a rotated orientation; the smaller side is taken.
  platform::InterfaceEnvironment::setStatusBarFrame(Rect(0, 0, 20, 568));
  CHECK(KRVx_ZOVStatusBarHeight() == 20);
  platform::InterfaceEnvironment::setStatusBarFrame(Rect());

  CHECK_FALSE(KRVx_ZOVDialogsUseVintrelAppearance());
  KRVx_ZOVSetDialogsUseVintrelAppearance(true);
  CHECK(KRVx_ZOVDialogsUseVintrelAppearance());
  KRVx_ZOVSetDialogsUseVintrelAppearance(false);
}

TEST_CASE("Adding and committing an animation leaves the end state in the model") {
  auto layer = platform::Layer::create();
  // The starting opacity is set without animation, so only the fade's values reach the model.
  KRVx_VNTAnimation::applyPropertiesWithoutAnimation([&] { layer->setOpacity(1); });
  auto fade = platform::BasicAnimation::withKeyPath(platform::kLayerOpacityKey);
  fade->setFromValue(platform::Value(1.0));
  fade->setToValue(platform::Value(0.25));
  KRVx_zov_addAndCommitAnimation(*layer, fade, "fade");
  // The model reports the end value 0.25 at once, and the animation stays on the layer under its
  // key.
  CHECK(layer->opacity() == 0.25);
  CHECK(layer->animationKeys() == std::vector<std::string>{"fade"});
}

}  // namespace
