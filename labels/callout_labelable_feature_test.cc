/*
 * Runs callout labelable features through real Labeler jobs using a fixture that builds callouts
 * on ground points and looks up their image labels afterwards. The tests cover the feature's rank
 * and required properties, and that labels are placed and reused across jobs. They check that a
 * dependent callout hides along with its leader when the image source hides. They also check that
 * two route callouts and a ground-point callout stay placed over three jobs, and that no label
 * appears when new labels are not allowed.
 */
#include "labels/callout_labelable_feature.h"

#include <doctest/doctest.h>

#include "labels/callout_test_support.h"
#include "labels/gl_image_label.h"
#include "labels/ground_point_callout_strategy.h"
#include "labels/labeler.h"
#include "labels/polyline_callout_strategy.h"
#include "labels/rank_merging_feature_iterator.h"
#include "labels/test_label_test_support.h"
#include "platform/foundation/time_source.h"

namespace krvcore::vector {
namespace {

// A labeller running jobs over callout features whose callouts stand on ground points.
struct CalloutJobs {
  // The shared viewport of 800 x 600 is the screen that the placement checks below measure
  // against.
  CalloutJobs() : labeler(nullptr) { shared->set_viewport(model::Rectangle2D(0, 0, 800, 600)); }

  // Each call refreshes the camera member, so the camera matches the parameters of the latest job.
  base::reffed_ptr<LabelingParams> Params() {
    auto params = testing::MakeParams(model::Rectangle2D(0, 0, 100000, 100000), theme.get());
    camera = params->camera;
    return params;
  }
  // Params is called first so the camera exists before the screen pixel is mapped to the ground.
  // Every callout is ranked 100, and the optional dependent argument receives the leader in the
  // test below.
  std::shared_ptr<KRVCallout> Callout(int x, int y,
                                      const std::shared_ptr<KRVCallout>& dependent = nullptr) {
    Params();
    bool valid = false;
    const model::Point2D point = camera->GetGroundPlaneCoordinatesPx(
        math::Vector2f{static_cast<float>(x), static_cast<float>(y)}, &valid);
    return std::make_shared<KRVCallout>(
        source, base::MakeReffed<GroundPointCalloutStrategy>(point, CalloutOptions()),
        std::make_shared<callout_test::RankedModel>(100), dependent);
  }
  // Pending properties are applied here so the feature is required before any job sees it.
  std::shared_ptr<CalloutLabelableFeature> Feature(const std::shared_ptr<KRVCallout>& callout) {
    auto feature = std::make_shared<CalloutLabelableFeature>(callout, shared, label_source);
    feature->ApplyPendingPropertyChanges();
    return feature;
  }
  // One full labelling pass: the features are merged by rank, then labelling is started and
  // finished.
  void Job(std::initializer_list<std::shared_ptr<LabelableFeature>> features) {
    auto iterator = base::MakeReffed<RankMergingFeatureIterator>();
    iterator->AddUnsortedFeatures(LabelableFeatureList(features));
    labeler.StartLabeling(iterator, Params());
    labeler.FinishLabeling();
  }
  // Returns the first label whose feature matches; the result is null if no label matches or the
  // matching one is not an image label.
  base::reffed_ptr<GLImageLabel> LabelOf(const std::shared_ptr<LabelableFeature>& feature) const {
    for (const auto& label : labeler.GetLabels()) {
      if (label->feature() == feature) {
        return base::reffed_ptr<GLImageLabel>(dynamic_cast<GLImageLabel*>(label.get()),
                                              base::kTakeNewRef);
      }
    }
    return nullptr;
  }

  platform::ManualTimeScope time{1000.0, 1000.0};
  std::unique_ptr<LabelTheme> theme = LabelTheme::MapThemeServerSideLabeled();
  Labeler labeler;
  base::reffed_ptr<Camera> camera;
  base::reffed_ptr<CalloutSharedState> shared = base::MakeReffed<CalloutSharedState>();
  std::shared_ptr<callout_test::TestImageSource> source =
      std::make_shared<callout_test::TestImageSource>();
  base::reffed_ptr<LabelSource> label_source = base::MakeReffed<LabelSource>("callouts");
};

// The rank of 100 comes from the ranked model; the required properties hold only after the pending
// changes are applied.
TEST_CASE_FIXTURE(CalloutJobs, "A callout feature is required and ranks as its callout") {
  const auto callout = Callout(400, 300);
  const auto feature = std::make_shared<CalloutLabelableFeature>(callout, shared, label_source);
  CHECK(feature->rank() == 100);
  CHECK(feature->zoom() == -1);
  CHECK_FALSE(feature->label_properties()->required);
  feature->ApplyPendingPropertyChanges();
  CHECK(feature->label_properties()->required);
  CHECK(feature->label_properties()->required_without_clobbering);
}

TEST_CASE_FIXTURE(CalloutJobs, "Labelling jobs place a callout's image label and move it along") {
  const auto leader = Callout(400, 300);
  const auto follower = Callout(600, 300, leader);
  const auto leader_feature = Feature(leader);
  const auto follower_feature = Feature(follower);
  Job({leader_feature, follower_feature});
  CHECK(labeler.GetLabelingResultForFeature(leader_feature) == kFeatureLabelingResultPlaced);
  const auto label = LabelOf(leader_feature);
  REQUIRE(label);
  CHECK_FALSE(label->hidden());
  CHECK(label->image());
  CHECK(label->label_type() == GLLabel::kImageLabel);
  CHECK(leader->didCalloutAppearInLabelingPass());
  // Ranked one below its leader, the follower comes after it in the same job.
  CHECK(follower->didCalloutAppearInLabelingPass());
  REQUIRE(LabelOf(follower_feature));
  CHECK_FALSE(LabelOf(follower_feature)->hidden());

  // The next job reuses the label.
  Job({leader_feature, follower_feature});
  CHECK(LabelOf(leader_feature).get() == label.get());

  SUBCASE("a callout whose source hides takes its dependent callout with it") {
    // Hiding the image source must hide the leader's label, and the follower must not appear
    // either.
    source->visible = false;
    Job({leader_feature, follower_feature});
    CHECK_FALSE(leader->didCalloutAppearInLabelingPass());
    CHECK_FALSE(follower->didCalloutAppearInLabelingPass());
    CHECK(label->hidden());
  }
}

TEST_CASE_FIXTURE(CalloutJobs, "Jobs place callouts on two routes and a ground point apart") {
  Params();
  const auto ground = [&](int x, int y) {
    bool valid = false;
    return camera->GetGroundPlaneCoordinatesPx(
        math::Vector2f{static_cast<float>(x), static_cast<float>(y)}, &valid);
  };
  // Two routes across the 800 x 600 screen, 30 points apart.
  std::vector<model::Polyline2D> routes = {
      callout_test::Line({ground(-500, 280), ground(1300, 280)}),
      callout_test::Line({ground(-500, 310), ground(1300, 310)})};
  // The calculator takes its copy of the routes before they are moved into the shared state, so
  // this order matters.
  auto calculator =
      base::MakeReffed<PolylineSpanCalculator>(std::vector<model::Polyline2D>(routes));
  shared->set_routes(std::move(routes), 0);
  std::vector<std::shared_ptr<LabelableFeature>> features;
  for (int i = 0; i < 2; ++i) {
    CalloutOptions options = PolylineCalloutStrategy::DefaultOptions();
    // Route 0's callout avoids route 1, and route 1's callout avoids route 0.
    options.avoided_route_indices = {1 - i};
    features.push_back(Feature(std::make_shared<KRVCallout>(
        source,
        base::MakeReffed<PolylineCalloutStrategy>(
            CalloutPolylineSpans::SpansForPolylineAtIndex(calculator, i, 0), options),
        nullptr)));
  }
  // The third callout stands on the ground point under screen point (400, 240), above both routes.
  features.push_back(Feature(Callout(400, 240)));
  // The placement has to hold in each of three successive jobs, not only in the first.
  for (int job = 0; job < 3; ++job) {
    auto iterator = base::MakeReffed<RankMergingFeatureIterator>();
    iterator->AddUnsortedFeatures(LabelableFeatureList(features));
    labeler.StartLabeling(iterator, Params());
    labeler.FinishLabeling();
    std::vector<base::reffed_ptr<GLImageLabel>> labels;
    for (const auto& feature : features) {
      labels.push_back(LabelOf(feature));
      REQUIRE(labels.back());
    }
    CAPTURE(job);
    CHECK_FALSE(labels[0]->hidden());
    CHECK_FALSE(labels[1]->hidden());
    CHECK_FALSE(labels[2]->hidden());
    // There is one expectation per label in feature order, and none for the ground-point callout.
    callout_test::CheckCalloutPlacement(labels, {310.0f, 280.0f, std::nullopt}, camera,
                                        model::Rectangle2D(0, 0, 800, 600));
  }
}

TEST_CASE_FIXTURE(CalloutJobs, "Without a label and without new labels a callout gets none") {
  const auto feature = Feature(Callout(400, 300));
  auto iterator = base::MakeReffed<RankMergingFeatureIterator>();
  iterator->AddUnsortedFeatures(LabelableFeatureList{feature});
  auto params = Params();
  // With no existing label and new labels switched off, the feature falls through to the
  // not-allowed result.
  params->new_labels_allowed = false;
  labeler.StartLabeling(iterator, params);
  labeler.FinishLabeling();
  CHECK(labeler.GetLabelingResultForFeature(feature) == kFeatureLabelingResultNewLabelsNotAllowed);
  CHECK_FALSE(feature->callout().didCalloutAppearInLabelingPass());
}

}  // namespace
}  // namespace krvcore::vector
