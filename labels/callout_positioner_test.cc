/*
 * Runs the callout positioner over small scenes and checks both the answers it returns and the
 * labels it leaves. The RouteScene fixture builds shared state, three callouts with one label
 * each, and params. Pass starts a new labelling pass and updates every callout in order, so
 * earlier callouts' frames constrain later ones, then tells each callout whether it appeared. The
 * tests cover a stable second pass, hiding while the camera moves, a crowded pass, a hidden image
 * source, and a route shorter than its bubble.
 */
#include "labels/callout_positioner.h"

#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "labels/callout_geometry.h"
#include "labels/callout_test_support.h"
#include "labels/gl_image_label.h"
#include "labels/ground_point_callout_strategy.h"
#include "labels/labeler_context.h"
#include "labels/labeling_params.h"
#include "labels/polyline_callout_strategy.h"
#include "model/vector2f.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::Point2D;
using krvcore::model::Polyline2D;
using krvcore::model::Rectangle2D;
using namespace krvcore::vector;

// Two routes across a 400 x 300 screen, 30 points apart, a callout on each that avoids the
// other route, and a callout on a ground point below them. Labelling passes run through the
// positioner as the callout feature runs it.
struct RouteScene {
  RouteScene() {
    shared->set_viewport(viewport);
    // Each route runs far past both screen edges, so it crosses the whole viewport at its row.
    std::vector<Polyline2D> routes = {Route(100), Route(130)};
    auto calculator = MakeReffed<PolylineSpanCalculator>(std::vector<Polyline2D>(routes));
    // Passing -1 marks no route as selected, so neither route refuses a frame as the selected one.
    shared->set_routes(std::move(routes), -1);
    for (int i = 0; i < 2; ++i) {
      CalloutOptions options = PolylineCalloutStrategy::DefaultOptions();
      options.test_area_beyond_callout = false;
      // Route 0's callout avoids route 1 and route 1's callout avoids route 0.
      options.avoided_route_indices = {1 - i};
      callouts.push_back(std::make_shared<KRVCallout>(
          source,
          MakeReffed<PolylineCalloutStrategy>(
              CalloutPolylineSpans::SpansForPolylineAtIndex(calculator, i, 0), options),
          nullptr));
    }
    callouts.push_back(std::make_shared<KRVCallout>(
        source, MakeReffed<GroundPointCalloutStrategy>(Ground(200, 230), CalloutOptions()),
        nullptr));
    // One label per callout, matched by index in Pass.
    for (size_t i = 0; i < callouts.size(); ++i) {
      labels.push_back(GLImageLabel::CreateLabel(nullptr, camera, nullptr, nullptr, nullptr));
    }
    params->camera = camera;
  }

  Point2D Ground(int x, int y) const {
    bool valid = false;
    return camera->GetGroundPlaneCoordinatesPx(
        krvcore::math::Vector2f{static_cast<float>(x), static_cast<float>(y)}, &valid);
  }
  Polyline2D Route(int y) const { return callout_test::Line({Ground(-300, y), Ground(700, y)}); }

  std::vector<int> Pass() {
    context.NextLabelingPass();
    std::vector<int> answers;
    for (size_t i = 0; i < callouts.size(); ++i) {
      answers.push_back(
          positioner.UpdateLabelForCallout(labels[i], callouts[i].get(), &context, params));
      // Tells the callout whether its label was shown in this pass, as the callout feature does
      // after each update.
      callouts[i]->setCalloutAppearedInLabelingPass(!labels[i]->hidden());
    }
    return answers;
  }

  void CheckPlacement() {
    callout_test::CheckCalloutPlacement(labels, {130.0f, 100.0f, std::nullopt}, camera, viewport);
  }

  const Rectangle2D viewport{0, 0, 400, 300};
  reffed_ptr<Camera> camera = callout_test::MakeCamera({1 << 20, 1 << 20}, 15);
  reffed_ptr<CalloutSharedState> shared = MakeReffed<CalloutSharedState>();
  std::shared_ptr<callout_test::TestImageSource> source =
      std::make_shared<callout_test::TestImageSource>();
  std::vector<std::shared_ptr<KRVCallout>> callouts;
  std::vector<reffed_ptr<GLImageLabel>> labels;
  reffed_ptr<LabelingParams> params = MakeReffed<LabelingParams>();
  LabelerContext context{nullptr};
  CalloutPositioner positioner{shared};
};

TEST_CASE_FIXTURE(RouteScene,
                  "Callouts on two routes and a ground point keep clear of each other") {
  const std::vector<int> first = Pass();
  for (size_t i = 0; i < labels.size(); ++i) {
    CAPTURE(i);
    CHECK_FALSE(labels[i]->hidden());
    CHECK(labels[i]->image());
    // Every label changed in the first pass with the camera at rest and not following the user, so
    // each gets the animated update.
    CHECK(first[i] == CalloutPositioner::kForcedAnimatedUpdate);
  }
  CheckPlacement();
  CHECK(shared->visible_callout_count() == 3);
  // The callouts on the routes stand on their routes.
  for (int i = 0; i < 2; ++i) {
    CHECK(camera->GetScreenCoordinatesPx(labels[i]->world_point()).y ==
          doctest::Approx(i == 0 ? 100 : 130).epsilon(0.01));
  }

  // A second pass keeps every place: nothing to update.
  const std::vector<Point2D> before = {labels[0]->world_point(), labels[1]->world_point(),
                                       labels[2]->world_point()};
  // Only label 0 is prepared for drawing before the second pass.
  labels[0]->PrepareToDraw(nullptr, nullptr, false, GLLabel::kRenderingFlagsNone, nullptr);
  // No place moves, so nothing changes. With the camera at rest, a change would have given the
  // animated answer, so kForcedUpdate for label 0 can only come from its pending update.
  const std::vector<int> second = Pass();
  CheckPlacement();
  for (size_t i = 0; i < labels.size(); ++i) {
    CAPTURE(i);
    CHECK(labels[i]->world_point() == before[i]);
  }
  // Still waiting for its rendering copy to be remade, a label asks for a forced update.
  CHECK(second[0] == CalloutPositioner::kForcedUpdate);
}

TEST_CASE_FIXTURE(RouteScene, "While the camera moves a moved callout hides until it stops") {
  Pass();
  // Set before the pass so the positioner takes its moving-camera branch.
  params->camera_moving = true;
  // The screen scrolls: the earlier places now lie off to the left.
  camera = callout_test::MakeCamera(Ground(450, 150), 15);
  // The rank reads the camera from params, so the new camera must be set there too.
  params->camera = camera;
  std::vector<int> moving = Pass();
  CHECK(labels[0]->hidden());
  // The moved label is hidden rather than moved, with a forced update.
  CHECK(moving[0] == CalloutPositioner::kForcedUpdate);

  params->camera_moving = false;
  const std::vector<int> stopped = Pass();
  CHECK_FALSE(labels[0]->hidden());
  // Showing it again is a change made at rest, so it animates.
  CHECK(stopped[0] == CalloutPositioner::kForcedAnimatedUpdate);
  CheckPlacement();

  SUBCASE("unless it may move with the camera") {
    // Changed on the callout's strategy, which the positioner reads on each call.
    callouts[0]->strategy()->mutable_options().update_while_camera_moves = true;
    params->camera_moving = true;
    camera = callout_test::MakeCamera(Ground(-100, 150), 15);
    params->camera = camera;
    moving = Pass();
    CHECK_FALSE(labels[0]->hidden());
    // Allowed to move with the camera, the changed label stays shown, and the moving branch still
    // asks for nothing.
    CHECK(moving[0] == CalloutPositioner::kNoUpdate);
  }
}

TEST_CASE_FIXTURE(RouteScene, "A ground point callout hides while more than four are visible") {
  context.NextLabelingPass();
  // Started here with the pass id the positioner will pass again, so these frames stand for
  // callouts already placed in this pass.
  shared->StartCalloutUpdatePass(static_cast<uint32_t>(context.labeling_pass_id()), camera);
  for (int i = 0; i < 4; ++i) {
    // Four pairs of main and arrow frames in the bottom rows, away from the places of both ground
    // point callouts.
    shared->add_callout_screen_frame(Rectangle2D(i * 10, 290, i * 10 + 5, 295));
    shared->add_callout_screen_frame(Rectangle2D(i * 10, 296, i * 10 + 5, 299));
  }
  const auto ground = callouts[2].get();
  CHECK(positioner.UpdateLabelForCallout(labels[2], ground, &context, params) ==
        CalloutPositioner::kForcedAnimatedUpdate);
  CHECK_FALSE(labels[2]->hidden());
  // Five visible now, counting this one: the next callout of the pass gives way.
  auto another = GLImageLabel::CreateLabel(nullptr, camera, nullptr, nullptr, nullptr);
  const auto other = std::make_shared<KRVCallout>(
      source, MakeReffed<GroundPointCalloutStrategy>(Ground(300, 250), CalloutOptions()), nullptr);
  CHECK(positioner.UpdateLabelForCallout(another, other.get(), &context, params) ==
        CalloutPositioner::kForcedUpdate);
  CHECK(another->hidden());
}

TEST_CASE_FIXTURE(RouteScene, "A callout whose image source is hidden hides its label") {
  Pass();
  // The test source stops giving images, and every callout then hides its label.
  source->visible = false;
  const std::vector<int> answers = Pass();
  for (size_t i = 0; i < labels.size(); ++i) {
    CAPTURE(i);
    CHECK(labels[i]->hidden());
    // Each hide flips visibility, hence a forced update.
    CHECK(answers[i] == CalloutPositioner::kForcedUpdate);
  }
  // Already hidden, no label changes in the next pass, so every answer is kNoUpdate.
  CHECK(Pass() == std::vector<int>{0, 0, 0});
}

}  // namespace

namespace {

// A single callout on a route shorter than its bubble, set up without the fixture.
TEST_CASE("A route callout larger on the ground than all routes together hides") {
  const auto camera = callout_test::MakeCamera({1 << 20, 1 << 20}, 15);
  bool valid = false;
  const auto ground = [&](float x, float y) {
    return camera->GetGroundPlaneCoordinatesPx(krvcore::math::Vector2f{x, y}, &valid);
  };
  auto shared = MakeReffed<CalloutSharedState>();
  shared->set_viewport(Rectangle2D(0, 0, 400, 300));
  // A route 20 points long; the small bubble is 24 wide.
  shared->set_routes({callout_test::Line({ground(190, 150), ground(210, 150)})}, -1);
  // The strategy gets its own spans for the same line the shared state holds as route 0.
  auto spans = CalloutPolylineSpans::SpansForPolyline(
      callout_test::Line({ground(190, 150), ground(210, 150)}), 0);
  CalloutOptions options = PolylineCalloutStrategy::DefaultOptions();
  KRVCallout callout(std::make_shared<callout_test::TestImageSource>(),
                     MakeReffed<PolylineCalloutStrategy>(spans, options), nullptr);
  auto params = MakeReffed<LabelingParams>();
  params->camera = camera;
  LabelerContext context(nullptr);
  context.NextLabelingPass();
  const CalloutPositioner positioner(shared);
  auto label = GLImageLabel::CreateLabel(nullptr, camera, nullptr, nullptr, nullptr);
  // With hide_when_larger_than_routes on in the strategy's default options, the label is hidden.
  CHECK(positioner.UpdateLabelForCallout(label, &callout, &context, params) ==
        CalloutPositioner::kForcedUpdate);
  CHECK(label->hidden());

  callout.strategy()->mutable_options().hide_when_larger_than_routes = false;
  // A new pass id for the repeat placement with the option turned off.
  context.NextLabelingPass();
  positioner.UpdateLabelForCallout(label, &callout, &context, params);
  CHECK_FALSE(label->hidden());
}

}  // namespace
