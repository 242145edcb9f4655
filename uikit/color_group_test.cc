#include "uikit/color_group.h"

#include <doctest/doctest.h>

namespace {

void CheckColor(const std::optional<platform::Color>& color, double r, double g, double b,
                double a = 1) {
  REQUIRE(color.has_value());
  CHECK(color->red == doctest::Approx(r));
  CHECK(color->green == doctest::Approx(g));
  CHECK(color->blue == doctest::Approx(b));
  CHECK(color->alpha == doctest::Approx(a));
}

TEST_CASE("Colour groups answer their tones and named colours") {
  auto grey = KRVx_VNTColorGroup::greyColors();
  auto blue = KRVx_VNTColorGroup::orvaneBlueColors();
  auto white = KRVx_VNTColorGroup::whiteColors();

  // The lightest colour is tone 1, not tone 0.
  CheckColor(grey->lightestColor(), 0.961, 0.961, 0.961);
  CheckColor(grey->darkerColor(), 0.38, 0.38, 0.38);
  CheckColor(grey->colorWithTone(7), 0.38, 0.38, 0.38);
  CheckColor(blue->regularColor(), 0.259, 0.522, 0.957);
  CheckColor(white->regularColor(), 1, 1, 1);

  // The grey group has no accents of its own: black for 10 and 11, white for 12 and 13.
  CheckColor(grey->colorWithTone(10), 0, 0, 0);
  CheckColor(grey->colorWithTone(11), 0, 0, 0);
  CheckColor(grey->colorWithTone(12), 1, 1, 1);
  CheckColor(grey->colorWithTone(13), 1, 1, 1);
  CheckColor(blue->colorWithTone(13), 0.161, 0.384, 1.0);

  // Past the accents and below zero there is no tone, in every group.
  for (const auto& group : {grey, blue, white}) {
    CAPTURE(group->name());
    CHECK_FALSE(group->colorWithTone(14).has_value());
    CHECK_FALSE(group->colorWithTone(-1).has_value());
  }
}

TEST_CASE("Colour groups are found by identifier and name, and carry their button colours") {
  CHECK(KRVx_VNTColorGroup::colorGroupWithID(19) == KRVx_VNTColorGroup::whiteColors());
  CHECK(KRVx_VNTColorGroup::colorGroupWithName("grey") == KRVx_VNTColorGroup::greyColors());
  CHECK(KRVx_VNTColorGroup::colorGroupWithName("orvaneBlue") ==
        KRVx_VNTColorGroup::orvaneBlueColors());
  CHECK(KRVx_VNTColorGroup::colorGroupWithID(99) == nullptr);
  CHECK(KRVx_VNTColorGroup::colorGroupWithName("nope") == nullptr);

  // Grey buttons sit on the lightest tone; the others on the regular one.
  CheckColor(KRVx_VNTColorGroup::greyColors()->buttonBackgroundColor(), 0.961, 0.961, 0.961);
  CheckColor(KRVx_VNTColorGroup::whiteColors()->buttonBackgroundColor(), 1, 1, 1);
  CheckColor(KRVx_VNTColorGroup::whiteColors()->buttonInkColor(), 0.961, 0.961, 0.961, 0.25);
  CheckColor(KRVx_VNTColorGroup::orvaneBlueColors()->buttonInkColor(), 0.482, 0.667, 0.969, 0.5);
  CheckColor(KRVx_VNTColorGroup::greyColors()->buttonDisabledBackgroundColorDark(), 0.6, 0.6, 0.6);
}

}  // namespace
