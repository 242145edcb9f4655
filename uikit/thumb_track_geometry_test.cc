/*
 * Table-driven doctest cases for the thumb track's geometry. Each case fills an array of inputs
 * and expected results and loops over it, recording the inputs with CAPTURE so that a failing row
 * names them. Together they fix the equality tolerance, step snapping and clamping, conversion
 * between positions and values (including degenerate widths), the split of a settle across the
 * anchor, the mask shape and the filled frame. Where sizes matter they use a 112-wide frame with
 * the default thumb radius of 6.
 */
#include "uikit/thumb_track_geometry.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>

namespace thumb_track_geometry_cases {

using Geometry = KRVx_VNTThumbTrackGeometry;

TEST_CASE("Thumb track values count as equal within one rounding step") {
  struct Case {
    double a, b;
    bool equal;
  };
  // Worked tolerances: 1 against 1 + 1e-15 differ by about 1.1e-15, below 2 × 3 × 2.2e-16 ≈
  // 1.3e-15, so they are equal. 1e-14 exceeds that. 1e-300 against 0 is above the smallest normal
  // double, while its sum-based tolerance is far smaller, so they are unequal. −2 and 2 sum to 0
  // and differ by 4, so they are unequal.
  const Case cases[] = {
      {0.1 + 0.2, 0.3, true},
      {1, 1 + 1e-15, true},
      {1, 1 + 1e-14, false},
      {0, 1e-309, true},  // below the smallest normal double
      {0, 1e-300, false},
      {-2, 2, false},
      {1e300, 1e300 * (1 + 4e-16), true},
  };
  for (const Case& c : cases) {
    CAPTURE(c.a);
    CAPTURE(c.b);
    CHECK(Geometry::valuesAreEqual(c.a, c.b) == c.equal);
    // Both the difference and the sum are symmetric in their arguments, so each row must hold in
    // either order.
    CHECK(Geometry::valuesAreEqual(c.b, c.a) == c.equal);
  }
}

TEST_CASE("Thumb track steps round halves away from zero and clamp with the lower bound winning") {
  struct Case {
    double minimum, maximum;
    uint64_t steps;
    double target;
    double closest;
    double clamped;
  };
  // Traces: min 0, max 1, 5 values, target 0.3 gives 4 × 0.3 = 1.2, so step 1 and 0.25. Min −1,
  // max 1, 3 values, target −0.5 gives 2 × 0.5 / 2 = 0.5, which rounds to step 1, i.e. 0. With 2
  // values, 0.5 rounds up to 1. The reversed bounds 3 to 1 keep 2 when snapping, then clamp to 3.
  const Case cases[] = {
      {0, 1, 5, 0.3, 0.25, 0.25},
      {0, 1, 5, 0.4, 0.5, 0.5},
      {0, 1, 5, 0.375, 0.5, 0.5},       // a half step up
      {0, 1, 5, 0.125, 0.25, 0.25},
      {0, 1, 5, -0.125, -0.25, 0},      // a half step below the minimum rounds away from zero
      {0, 1, 5, 1.2, 1.25, 1},
      {-1, 1, 3, -0.5, 0, 0},
      {-1, 1, 3, 0.49, 0, 0},
      {0, 1, 2, 0.5, 1, 1},
      {0, 1, 0, 0.3, 0.3, 0.3},         // continuous
      {0, 1, 1, 0.3, 0.3, 0.3},
      {0, 1, 0, 7, 7, 1},
      {2, 2, 5, 7, 2, 2},               // one value only
      {3, 1, 0, 2, 2, 3},               // bounds the wrong way round: the minimum wins
  };
  for (const Case& c : cases) {
    CAPTURE(c.minimum);
    CAPTURE(c.maximum);
    CAPTURE(c.steps);
    CAPTURE(c.target);
    Geometry g;
    g.minimumValue = c.minimum;
    g.maximumValue = c.maximum;
    g.numDiscreteValues = c.steps;
    // Approx is used because the blend of the ends can leave rounding error in values between
    // them.
    CHECK(g.closestValueToTargetValue(c.target) == doctest::Approx(c.closest));
    CHECK(g.clampedValueForTargetValue(c.target) == doctest::Approx(c.clamped));
  }
}

TEST_CASE("Thumb positions and values convert both ways across the pan range") {
  Geometry g;
  g.boundsWidth = 112;
  g.frameHeight = 20;
  // 112 − 2 × 6 = 100.
  CHECK(g.thumbPanRange() == 100);
  CHECK(g.thumbPositionForValue(0) == platform::Point{6, 10});
  CHECK(g.thumbPositionForValue(0.5) == platform::Point{56, 10});
  // A value of 3 clamps to place 1, so x = 100 + 6.
  CHECK(g.thumbPositionForValue(3) == platform::Point{106, 10});  // clamped into the range
  CHECK(g.valueForThumbPosition({56, 0}) == 0.5);
  CHECK(g.valueForThumbPosition({0, 0}) == 0);
  // x = 500 is past the far end; its place clamps to 1, which is the maximum.
  CHECK(g.valueForThumbPosition({500, 0}) == 1);

  g.minimumValue = -1;
  for (double value : {-1.0, -0.25, 0.0, 0.6, 1.0}) {
    CAPTURE(value);
    // With minimum −1, the conversion round trip holds for values across the whole range, at both
    // ends and between them.
    CHECK(g.valueForThumbPosition(g.thumbPositionForValue(value)) == doctest::Approx(value));
  }
  // With bounds −1 to 1, a value of 0 sits halfway.
  CHECK(g.relativeValueForValue(0) == 0.5);

  // Minimum equal to maximum: the relative value is the minimum itself.
  g.minimumValue = g.maximumValue = 0.25;
  // The value passed in is ignored; the answer is the shared bound.
  CHECK(g.relativeValueForValue(0.9) == 0.25);

  // A control no wider than its thumb has nothing to pan over: the minimum, never NaN.
  for (double width : {12.0, 8.0, 0.0}) {
    CAPTURE(width);
    g.minimumValue = -3;
    g.maximumValue = 4;
    g.boundsWidth = width;
    const double value = g.valueForThumbPosition({5, 0});
    CHECK_FALSE(std::isnan(value));
    CHECK(value == -3);
  }
}

TEST_CASE("A settle that crosses the anchor splits by the distances from the anchor") {
  struct Case {
    double previous, value, anchor;
    std::optional<double> first;
  };
  // Traces over 0.25: −0.5 to 0.5 around 0 splits 0.5 : 0.5, so the first leg is 0.125. 0.2 to 0.8
  // around 0.5 is 0.3 : 0.3, also 0.125, whereas measuring from 0 would give 0.25 × 0.2 = 0.05.
  // 0.9 to 0.1 around 0.3 is 0.6 : 0.2, so 0.1875. An anchor at the lowest double has both ends
  // above it, so there is no crossing.
  const Case cases[] = {
      {-0.5, 0.5, 0, 0.125},
      {0.2, 0.8, 0.5, 0.125},  // not 0.05: the share is measured from the anchor, not from 0
      {0.8, 0.2, 0.5, 0.125},
      {0.1, 0.9, 0.3, 0.0625},
      {0.9, 0.1, 0.3, 0.1875},
      {0.2, 0.4, 0.5, std::nullopt},  // stays on one side
      {0.2, 0.5, 0.5, std::nullopt},  // ends on the anchor
      {0.5, 0.9, 0.5, std::nullopt},  // starts on it
      {0.2, 0.8, -std::numeric_limits<double>::max(), std::nullopt},
  };
  for (const Case& c : cases) {
    CAPTURE(c.previous);
    CAPTURE(c.value);
    CAPTURE(c.anchor);
    const auto first = KRVx_VNTThumbTrackFirstLegDuration(c.previous, c.value, c.anchor, 0.25);
    // REQUIRE ends the test case on a mismatch, so the line below compares only rows where both
    // sides hold a value.
    REQUIRE(first.has_value() == c.first.has_value());
    if (first) CHECK(*first == doctest::Approx(*c.first));
  }
}

TEST_CASE("The track mask: inset or rounded ends and a gap around the thumb") {
  struct Case {
    KRVx_VNTThumbTrackMaskInput in;
    platform::Rect track;
    double radius;
    std::optional<platform::Rect> gap;
  };
  // Rows: 100 wide, inset by 6 at each end, leaves (6, 0, 88, 2). Height 4 rounds with radius 2.
  // 15 inset leaves 3, narrower than 4, so the ends stay square. 10 inset would be −2, so the
  // width is kept at 0. A thumb at x 40, width 12, with track height 2 gives a gap from 38, 16
  // wide.
  const Case cases[] = {
      {{100, 2, 6, false, false, {}}, {0, 0, 100, 2}, 0, {}},
      {{100, 2, 6, true, false, {}}, {6, 0, 88, 2}, 0, {}},
      {{100, 4, 6, false, true, {}}, {0, 0, 100, 4}, 2, {}},
      {{15, 4, 6, true, true, {}}, {6, 0, 3, 4}, 0, {}},  // too short to round
      {{10, 4, 6, true, false, {}}, {6, 0, 0, 4}, 0, {}},  // nothing left between the insets
      {{100, 2, 6, false, false, platform::Rect(40, -5, 12, 12)},
       {0, 0, 100, 2},
       0,
       platform::Rect(38, -5, 16, 12)},
  };
  for (const Case& c : cases) {
    CAPTURE(c.in.boundsWidth);
    CAPTURE(c.in.trackHeight);
    const auto shape = KRVx_VNTThumbTrackMaskShapeFor(c.in);
    CHECK(shape.track == c.track);
    CHECK(shape.cornerRadius == c.radius);
    CHECK(shape.gap == c.gap);
  }
}

TEST_CASE("The filled part runs from the anchor's thumb position to the value's") {
  Geometry g;
  g.boundsWidth = 112;
  g.frameHeight = 20;
  const double lowest = -std::numeric_limits<double>::max();
  struct Case {
    double anchor, value;
    bool inset;
    platform::Rect frame;
  };
  // On the 112-wide frame: a lowest anchor maps to x = 6, minus the radius gives 0, and value 0.5
  // is at 56, so (0, 0, 56, 2). Inset ends keep the anchor at 6, giving width 50. Anchor 1 maps to
  // 106 plus 6 = 112, so the fill runs from 56 to 112. Anchor 0.5 to value 0.2 covers 26 to 56.
  // Equal anchor and value give zero width.
  const Case cases[] = {
      {lowest, 0.5, false, {0, 0, 56, 2}},  // from the very start of the track
      {lowest, 0.5, true, {6, 0, 50, 2}},
      {1, 0.5, false, {56, 0, 56, 2}},      // from the far end
      {0.5, 0.2, false, {26, 0, 30, 2}},
      {0.5, 0.5, false, {56, 0, 0, 2}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.anchor);
    CAPTURE(c.value);
    CHECK(KRVx_VNTThumbTrackFilledFrame(g, c.anchor, c.value, 2, c.inset) == c.frame);
  }
}

}  // namespace thumb_track_geometry_cases
