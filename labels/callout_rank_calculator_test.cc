/*
 * Checks the rank calculator's scores, refusal codes and helpers with a test-support camera and a
 * 400 x 300 viewport. RankScene ranks the ground point under a screen pixel with a 100 x 100
 * bubble layout. Tests that put routes, frames or placemarks into the shared state call NextPass
 * before ranking, while frames added during a pass are checked at once. Static overloads are
 * checked directly on hand-built snapshots and frustums.
 */
#include "labels/callout_rank_calculator.h"

#include <doctest/doctest.h>

#include "labels/callout_geometry.h"
#include "labels/callout_strategy.h"
#include "labels/callout_test_support.h"
#include "model/vector2f.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::model::Frustum2D;
using krvcore::model::Point2D;
using krvcore::model::Polyline2D;
using krvcore::model::Rectangle2D;
using namespace krvcore::vector;

// A camera straight down on a 400 x 300 screen that is the whole viewport.
struct RankScene {
  RankScene() {
    shared->set_viewport(viewport);
    shared->StartCalloutUpdatePass(1, camera);
  }
  Point2D Ground(int x, int y) const {
    bool valid = false;
    return camera->GetGroundPlaneCoordinatesPx(
        krvcore::math::Vector2f{static_cast<float>(x), static_cast<float>(y)}, &valid);
  }
  // Arrow 4: the anchor in the middle of the bottom edge, the content the 92 rows above it.
  CalloutRankCalculator::Result Rank(int x, int y, const CalloutOptions& options = {},
                                     int arrow = 4) const {
    return calculator.RankForCalloutPosition(
        Ground(x, y), arrow, callout_test::BubbleLayout(arrow, 100, 100), camera, options);
  }
  // Pass ids rise from 1 with each call.
  void NextPass() { shared->StartCalloutUpdatePass(++pass, camera); }

  const Rectangle2D viewport{0, 0, 400, 300};
  krvcore::base::reffed_ptr<Camera> camera = callout_test::MakeCamera({1 << 20, 1 << 20}, 15);
  krvcore::base::reffed_ptr<CalloutSharedState> shared = MakeReffed<CalloutSharedState>();
  CalloutRankCalculator calculator{shared};
  uint32_t pass = 1;
};

TEST_CASE("A candidate must beat an acceptable result by more than 50") {
  struct Case {
    int candidate, current;
    bool replaces;
  };
  // Read off the table: an acceptable current rank yields only to a candidate more than 50 lower,
  // so 49 beats 100 but 50 does not. A current rank of 1000 or more yields to any rank below 1000.
  const Case cases[] = {{40, 100, true},   {40, 80, false},   {49, 100, true},
                        {50, 100, false},  {999, 1000, true}, {1000, 1000, false},
                        {999, 1005, true}, {0, 51, true},     {0, 50, false}};
  for (const Case& c : cases) {
    CAPTURE(c.candidate);
    CAPTURE(c.current);
    CHECK(CalloutStrategy::CandidateReplaces(c.candidate, c.current) == c.replaces);
  }
}

TEST_CASE_FIXTURE(RankScene, "A frame 60 % inside the viewport is refused unless relaxed") {
  // The frame spans x -40..60.
  const auto refused = Rank(10, 200);
  // Only 60 % of the frame is inside, below the default 75 %.
  CHECK(refused.rank == kCalloutRankOutsideViewport);
  CHECK(refused.frame == Rectangle2D(-40, 100, 60, 192));
  CalloutOptions relaxed;
  relaxed.relaxed_viewport_overlap = true;
  // When relaxed, 60 % passes the 25 % threshold and costs (1 - 0.6) x 500 = 200.
  CHECK(Rank(10, 200, relaxed).rank == 200);
  // A frame fully inside and clear of routes and placemarks costs 0.
  CHECK(Rank(200, 200).rank == 0);
  // 90 % inside: 100 by the default rule.
  CHECK(Rank(40, 200).rank == 100);
}

TEST_CASE_FIXTURE(RankScene, "Why a place is refused") {
  SUBCASE("its point is off the screen") { CHECK(Rank(-5, 200).rank == kCalloutRankOffScreen); }
  SUBCASE("it covers a callout of this pass, by either frame") {
    // Overlaps the main frame (150, 100, 250, 192) of the point (200, 200).
    shared->add_callout_screen_frame(Rectangle2D(150, 150, 170, 170));
    // Lies away from both frames of either place ranked below.
    shared->add_callout_screen_frame(Rectangle2D(0, 0, 1, 1));
    CHECK(Rank(200, 200).rank == kCalloutRankOverCallout);
    // The frame at x 250..350 clears (150, 150, 170, 170).
    CHECK(Rank(300, 200).rank == 0);
  }
  SUBCASE("it covers a frame drawn before this pass, or a secondary frame unless skipped") {
    // The rectangle goes in as a secondary frame. After NextPass it is among the previous
    // secondary frames, which skip_secondary_frames leaves out.
    shared->set_frames({}, {Rectangle2D(150, 150, 170, 170)});
    NextPass();
    CHECK(Rank(200, 200).rank == kCalloutRankOverPreviousFrame);
    CalloutOptions skip;
    skip.skip_secondary_frames = true;
    CHECK(Rank(200, 200, skip).rank == 0);
  }
  SUBCASE("its point is nearer than 30 points to a route it avoids") {
    shared->set_routes({callout_test::Line({Ground(0, 220), Ground(400, 220)})}, -1);
    NextPass();
    CalloutOptions avoid;
    avoid.avoided_route_indices = {0};
    // The point is 20 points from the route at row 220.
    CHECK(Rank(200, 200, avoid).rank == kCalloutRankNearAvoidedRoute);
    CHECK(Rank(200, 110, avoid).rank == 0);  // 110 points away, its frame above the route
  }
}

TEST_CASE_FIXTURE(RankScene, "Routes under a frame cost by their length; the chosen one refuses") {
  // A route across the whole screen at row 150, running through the frame's rows 100..192.
  shared->set_routes({callout_test::Line({Ground(0, 150), Ground(400, 150)})}, -1);
  NextPass();
  // The route crosses the whole 100-wide frame: longer than the frame's 92-high side. The route's
  // refusal (1007, 1006 for the selected route) ends the ranking, and a position's rank is
  // capped at the bad rank.
  CHECK(Rank(200, 200).rank == kCalloutRankBadRank);
  CalloutOptions relaxed;
  relaxed.relaxed_polyline_rank = true;
  // When relaxed, the route's refusal becomes a cost of 500 added to 0.
  CHECK(Rank(200, 200, relaxed).rank == 500);

  shared->set_routes({callout_test::Line({Ground(170, 150), Ground(200, 150)})}, -1);
  NextPass();
  // 30 pixels under a frame whose side is 92: 326.
  CHECK(Rank(200, 200).rank == doctest::Approx(326).epsilon(0.02));

  shared->set_routes({callout_test::Line({Ground(190, 150), Ground(200, 150)})}, 0);
  NextPass();
  // Route 0 is now selected, so any length inside the frame refuses, and the capped result is
  // 1000.
  CHECK(Rank(200, 200).rank == kCalloutRankBadRank);
  // At (200, 280) the frame spans rows 180..272 and misses the route at row 150.
  CHECK(Rank(200, 280).rank == 0);
}

TEST_CASE("A frame without a side on the ground is refused before anything is divided by it") {
  auto shared = MakeReffed<CalloutSharedState>();
  CalloutSharedState::Snapshot state;
  // A route to measure exists, so the side check alone decides the answer.
  state.clipped_routes = {{Polyline2D({{0, 0}, {100, 0}})}};
  const Frustum2D flat({5, 5}, {5, 5}, {5, 5}, {5, 5});
  CHECK(CalloutRankCalculator::RankForPolylineIntersection(state, flat, flat, {}) ==
        kCalloutRankOutsideViewport);
}

TEST_CASE("Placemarks under a frame cost 166 each, 500 at most") {
  CalloutSharedState::Snapshot state;
  const Frustum2D frame({0, 0}, {100, 0}, {0, 100}, {100, 100});
  state.previous_placemarks = {{10, 10}, {50, 50}, {90, 20}, {500, 500}};
  // Three placemarks are inside, 3 x 166 = 498, while (500, 500) lies outside.
  CHECK(CalloutRankCalculator::RankForPlacemarkIntersection(state, frame) == 498);
  state.previous_placemarks.push_back({60, 60});
  // Four inside would cost 664, capped at 500.
  CHECK(CalloutRankCalculator::RankForPlacemarkIntersection(state, frame) == 500);
}

TEST_CASE_FIXTURE(RankScene, "Placemarks count from the previous pass when they are avoided") {
  shared->set_placemarks({Ground(180, 150), Ground(200, 150), Ground(220, 150)});
  NextPass();
  CalloutOptions avoid;
  avoid.avoid_placemarks = true;
  // All three placemarks lie under the frame (150, 100, 250, 192).
  CHECK(Rank(200, 200, avoid).rank == 498);
  // Without avoid_placemarks the same placemarks cost nothing.
  CHECK(Rank(200, 200).rank == 0);
}

TEST_CASE("The area beyond a callout runs from its frame to the viewport's edges") {
  const Rectangle2D frame(100, 100, 150, 140);
  const Rectangle2D viewport(0, 0, 400, 300);
  struct Case {
    CalloutArrowPosition arrow;
    Rectangle2D beyond;
  };
  // Arrows outside 0..5 fall to the default case, which reports an internal error and returns the
  // frame.
  const Case cases[] = {
      {0, {100, 100, 400, 300}},
      {1, {0, 100, 150, 300}},
      {2, {100, 0, 400, 140}},
      {3, {0, 0, 150, 140}},
      {4, {0, 100, 400, 300}},
      {5, {0, 0, 400, 140}},
      {6, frame},
      {-1, frame},
  };
  for (const Case& c : cases) {
    CAPTURE(c.arrow);
    CHECK(AreaBeyondCallout(frame, viewport, c.arrow) == c.beyond);
  }
}

}  // namespace
