/*
 * Checks the row plan against hand-computed frames: a lone title, the full stack with a button,
 * floor-centring on an odd width, a button with nothing above it, and a zero-size image treated as
 * absent.
 */
#include "uikit/error_row_plan.h"

#include <doctest/doctest.h>

using platform::Rect;
using platform::Size;

TEST_CASE("An error row stacks image, texts, divider and button from 25 points down") {
  SUBCASE("a title alone") {
    // A height of 16.2 rounds up to 17, and with no detail the title is followed by the 25-point
    // bottom margin.
    const auto plan = KRVx_ZOVPlanErrorRow(320, 16, 288, std::nullopt, 16.2, std::nullopt, false);
    CHECK(plan.title == Rect(16, 25, 288, 17));
    CHECK_FALSE(plan.image);
    CHECK_FALSE(plan.detail);
    CHECK_FALSE(plan.divider);
    CHECK_FALSE(plan.button);
    CHECK(plan.height == 25 + 17 + 25);
  }
  SUBCASE("image, title, detail and button") {
    // Traced: the title sits at 25+24+15 = 64 and the detail at 64+17+5 = 86, with 34.5 rounded up
    // to 35. The divider is at 86+35+25 = 146, the button one point lower, and the height is 207.
    const auto plan = KRVx_ZOVPlanErrorRow(320, 16, 288, Size{24, 24}, 17, 34.5, true);
    CHECK(plan.image == Rect(148, 25, 24, 24));
    CHECK(plan.title == Rect(16, 64, 288, 17));
    CHECK(plan.detail == Rect(16, 86, 288, 35));
    CHECK(plan.divider == Rect(10, 146, 300, 1));
    CHECK(plan.button == Rect(0, 147, 320, 60));
    CHECK(plan.height == 25 + 24 + 15 + 17 + 5 + 35 + 25 + 61);
  }
  SUBCASE("an odd width floors the image's place") {
    const auto plan = KRVx_ZOVPlanErrorRow(101, 0, 101, Size{24, 10}, std::nullopt, 3, false);
    CHECK(plan.image == Rect(38, 25, 24, 10));
    CHECK(plan.detail == Rect(0, 50, 101, 3));
    CHECK(plan.height == 25 + 10 + 15 + 3 + 25);
  }
  SUBCASE("nothing above the button: no divider and the button at the top") {
    const auto plan = KRVx_ZOVPlanErrorRow(320, 16, 288, std::nullopt, std::nullopt,
                                           std::nullopt, true);
    CHECK_FALSE(plan.divider);
    CHECK(plan.button == Rect(0, 0, 320, 60));
    CHECK(plan.height == 60);
  }
  SUBCASE("an empty image counts as none") {
    const auto plan =
        KRVx_ZOVPlanErrorRow(320, 16, 288, Size{0, 0}, std::nullopt, std::nullopt, false);
    CHECK_FALSE(plan.image);
    // With no image, text or button, the top margin is dropped and nothing adds height.
    CHECK(plan.height == 0);
  }
}
