/*
 * Checks the camera position value type and the change-token tracker with doctest. The cases cover
 * zoom clamping through the constructor and PositionWithZoom, the default fields, one-field
 * copies, exact equality including NaN, the invalid marker and the text form. The last case shows
 * a MutableStateTracker reporting each token change exactly once.
 */
#include "vector/camera_position.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>

#include "vector/mutable_state.h"

namespace krvcore::vector {
namespace {

TEST_CASE("camera position zoom is clamped by every builder") {
  struct Case {
    float asked;
    float kept;
  } const cases[] = {{25, 21}, {1, 2}, {-3, 2}, {21, 21}, {2, 2}, {13.5f, 13.5f}};
  for (const Case& c : cases) {
    CAPTURE(c.asked);
    CHECK(CameraPosition({1, 2}, c.asked, 0, 0, 0).zoom() == c.kept);
    CHECK(CameraPosition().PositionWithZoom(c.asked).zoom() == c.kept);
  }
  // NaN is neither below 2 nor above 21, so clamping passes it through instead of picking a bound.
  CHECK(std::isnan(CameraPosition({0, 0}, std::nanf(""), 0, 0, 0).zoom()));
  const CameraPosition defaults;
  CHECK(defaults.zoom() == 20);
  CHECK(defaults.look_ahead() == 0);
  CHECK(defaults.target() == model::Point2D{0, 0});
  CHECK(defaults.viewing_angle_radians() == 0);
  CHECK(defaults.bearing_radians() == 0);
}

TEST_CASE("camera position copies replace one field") {
  const CameraPosition base({10, 20}, 12, 0.5, 1.5, 0.25f);
  CHECK(base.PositionWithTarget({7, 8}).target() == model::Point2D{7, 8});
  CHECK(base.PositionWithViewingAngle(0.1).viewing_angle_radians() == 0.1);
  CHECK(base.PositionWithBearing(2.5).bearing_radians() == 2.5);
  CHECK(base.PositionWithLookAhead(1).look_ahead() == 1);
  // Replacing look-ahead twice, ending at base's own 0.25, must give a position equal to base, so
  // the builders touch no other field.
  CHECK(base.PositionWithLookAhead(1).PositionWithLookAhead(0.25f) == base);
}

TEST_CASE("camera position equality and validity") {
  const CameraPosition a({10, 20}, 12, 0.5, 1.5, 0);
  CHECK(a == CameraPosition({10, 20}, 12, 0.5, 1.5, 0));
  CHECK(a != a.PositionWithBearing(1.6));
  CHECK(a != a.PositionWithTarget({10, 21}));
  const CameraPosition nan_angle = a.PositionWithViewingAngle(std::nan(""));
  // A NaN viewing angle makes a position unequal even to itself, because every field is compared
  // exactly.
  CHECK(nan_angle != nan_angle);
  CHECK_FALSE(CameraPosition::InvalidCameraPosition().IsValid());
  CHECK(CameraPosition().IsValid());
  CHECK(CameraPosition::InvalidCameraPosition().zoom() == 21);
  CHECK(CameraPosition::InvalidCameraPosition().look_ahead() ==
        std::numeric_limits<float>::infinity());
}

TEST_CASE("camera position text") {
  CHECK(CameraPosition({0, 0}, 14, 0, 0, 0).StringValue() ==
        "CameraPosition Target:0.000, 0.000 Zoom:14.000 ViewingAngle:0.000 Bearing:0.000 "
        "Lookahead:0.000");
}

TEST_CASE("change tokens and their trackers") {
  auto state = base::MakeReffed<MutableState>();
  CHECK(state->get_state_token() == 0);
  MutableStateTracker tracker(state);
  // A fresh tracker starts at -1, below any token, so its first CheckAndUpdate reports a change
  // against token 0. The second reports none until mutate_state moves the token to 1.
  CHECK(tracker.last_token() == -1);
  CHECK(tracker.CheckAndUpdate());
  CHECK_FALSE(tracker.CheckAndUpdate());
  state->mutate_state();
  CHECK(state->get_state_token() == 1);
  CHECK(tracker.CheckAndUpdate());
  CHECK_FALSE(tracker.CheckAndUpdate());
  // Two references remain: the local pointer and the one the tracker was given.
  CHECK(state->ref_count() == 2);
}

}  // namespace
}  // namespace krvcore::vector
