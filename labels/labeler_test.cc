/*
 * Tests the labeller end to end with test point and line labels whose boxes each case chooses. The
 * cases cover each feature labelling result, agreement with an independent greedy placement, the
 * rules for required labels and secondary groups, labels of the previous job lingering until
 * FinishLabeling, the label cache and theme changes, where time slices stop, and indexing in a
 * tiny area. Each case builds features, runs StartLabeling, then optionally ContinueLabeling and
 * FinishLabeling, and reads the per-feature results and the published label set.
 */
#include "labels/labeler.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <numbers>
#include <random>

#include "labels/caching_deduping_rule.h"
#include "labels/test_label_test_support.h"
#include "labels/tile_label_provider.h"
#include "platform/foundation/time_source.h"
#include "vector/labelable_feature_test_support.h"

namespace krvcore::vector {
namespace {

using testing::MakeParams;
using testing::MakePOIFeature;
using testing::POISpec;
using testing::TestLabel;
using testing::TestLabelShape;
using testing::TestPointLabelFactory;

// Every default job labels this square; positions above 100000 fall outside it.
const model::Rectangle2D kRegion(0, 0, 100000, 100000);

base::reffed_ptr<RankMergingFeatureIterator> IteratorOf(
    std::initializer_list<LabelableFeatureList> lists) {
  // Each list goes in as its own unsorted feature list, so the labeller sees the features only in
  // the iterator's merged order.
  auto iterator = base::MakeReffed<RankMergingFeatureIterator>();
  for (const auto& list : lists) iterator->AddUnsortedFeatures(list);
  return iterator;
}

POISpec At(int32_t x, int32_t y, int16_t rank, int32_t attributes = 0,
           const model::FeatureID& server_id = model::FeatureID()) {
  POISpec poi;
  poi.location = {x, y};
  poi.rank = rank;
  poi.attributes = attributes;
  poi.server_id = server_id;
  return poi;
}

// A labeller with its worker, a map theme and a point label kind that makes test labels.
struct LabelerFixture {
  // No worker run loop is given to the labeller.
  LabelerFixture() : labeler(nullptr), factory(base::MakeReffed<TestPointLabelFactory>()) {}

  // Defaults to zoom 15 and no tilt; every job gets the fixture's point factory, so each case
  // decides its labels' shapes.
  base::reffed_ptr<LabelingParams> Params(float zoom = 15.0f, double tilt_radians = 0.0) {
    auto params = MakeParams(kRegion, map_theme.get(), zoom, tilt_radians);
    params->point_label_factory = factory;
    return params;
  }
  // Reads the published label set, which still holds the previous job's labels until
  // FinishLabeling.
  bool IsPlaced(const std::shared_ptr<LabelableFeature>& feature) const {
    for (const auto& label : labeler.GetLabels()) {
      if (label->feature() == feature) return true;
    }
    return false;
  }

  platform::ManualTimeScope time{1000.0, 1000.0};
  std::unique_ptr<LabelTheme> map_theme = LabelTheme::MapThemeServerSideLabeled();
  std::unique_ptr<LabelTheme> navigation_theme = LabelTheme::NavigationThemeServerSideLabeled();
  Labeler labeler;
  // Holds each feature's test shape and counts the labels it has made.
  base::reffed_ptr<TestPointLabelFactory> factory;
  base::reffed_ptr<LabelSource> base_source = base::MakeReffed<LabelSource>("base");
};

// Eleven features, each built to end with a different result, spread over three lists.
TEST_CASE_FIXTURE(LabelerFixture, "one job gives every feature the result of its case") {
  const double tilt = 25.0 * std::numbers::pi / 180.0;
  const auto traffic = base::MakeReffed<LabelSource>("traffic");
  const model::FeatureID shared_id(7, 99);

  // Rank orders them: placed (100) comes before overlapping (90), whose default label, 20 units
  // wide around (1005, 1005), meets the one around (1000, 1000).
  auto placed = MakePOIFeature(At(1000, 1000, 100), 15, base_source);
  auto overlapping = MakePOIFeature(At(1005, 1005, 90), 15, base_source);
  // Same server id: the zoom 15 one survives over the zoom 14 one, even though its rank of 80 is
  // below 85.
  auto kept_duplicate = MakePOIFeature(At(5000, 5000, 80, 0, shared_id), 15, base_source);
  auto duplicate = MakePOIFeature(At(5000, 5000, 85, 0, shared_id), 14, base_source);
  // The traffic source is not among the provider's allowed sources.
  auto filtered = MakePOIFeature(At(9000, 9000, 70), 15, traffic);
  auto outside = MakePOIFeature(At(200000, 200000, 60), 15, base_source);
  // 25 degrees exceeds the tilt threshold, which the subcase below shows is still met at exactly
  // 20.
  auto tilted =
      MakePOIFeature(At(20000, 20000, 50, KRVPointOfInterest::kHideWhenTilted), 15, base_source);
  // A zoom 15 feature shown after half a zoom needs 15.5; the job runs at 15.4.
  auto half_zoom =
      MakePOIFeature(At(30000, 30000, 40, KRVPointOfInterest::kShowAfterHalfZoom), 15, base_source);
  // Its label spans 39995..40015, so it touches the exclusion rectangle that ends at 39998.
  auto excluded = MakePOIFeature(At(40005, 40005, 30), 15, base_source);
  auto no_layout = MakePOIFeature(At(50000, 50000, 20), 15, base_source);
  POISpec no_position = At(60000, 60000, 10);
  no_position.has_position = false;
  auto nothing = MakePOIFeature(no_position, 15, base_source);
  // This shape reports no layout, which the labeller records as NoLayout.
  TestLabelShape unlaid(model::Rectangle2D(49990, 49990, 50010, 50010));
  unlaid.lays_out = false;
  factory->shapes[no_layout.get()] = unlaid;

  auto provider = base::MakeReffed<TileLabelProvider>();
  LabelSourceSet allowed;
  allowed.Add(base_source);
  provider->SetAllowedLabelSources(std::move(allowed));
  auto exclusion = std::make_unique<model::Rectangle2D>(39980, 39980, 39998, 39998);

  auto params = Params(15.4f, tilt);
  params->filters = provider->LabelableFeatureFilters();
  params->deduping_rule_set.insert(
      base::MakeReffed<CachingDedupingRule>(base::MakeReffed<DefaultPlaceLabelDedupingRule>()));
  params->set_regions_excluded_for_source({{base_source, exclusion.get()}});

  labeler.StartLabeling(IteratorOf({{placed, overlapping, kept_duplicate, filtered},
                                    {duplicate, outside, tilted, half_zoom},
                                    {excluded, no_layout, nothing}}),
                        params);
  // has_more is false, so the first slice already reached the end of the features.
  CHECK_FALSE(labeler.has_more());
  // FinishLabeling runs before the label set is read.
  labeler.FinishLabeling();

  struct Case {
    const char* name;
    std::shared_ptr<POILabelableFeature> feature;
    FeatureLabelingResult result;
  };
  const Case cases[] = {
      {"placed", placed, kFeatureLabelingResultPlaced},
      {"overlapping", overlapping, kFeatureLabelingResultOverlapping},
      {"duplicate from the deeper tile", kept_duplicate, kFeatureLabelingResultPlaced},
      {"duplicate from the shallower tile", duplicate, kFeatureLabelingResultDuplicate},
      {"source outside the allowed sources", filtered, kFeatureLabelingResultFiltered},
      {"outside the frustum", outside, kFeatureLabelingResultOutsideVisibleRegion},
      {"hidden when tilted by 25 degrees", tilted, kFeatureLabelingResultHiddenWhenTilted},
      {"zoom 15 shown after half a zoom at 15.4", half_zoom,
       kFeatureLabelingResultBelowMinimumZoom},
      {"label touching an excluded region", excluded, kFeatureLabelingResultExcluded},
      {"no layout for the camera", no_layout, kFeatureLabelingResultNoLayout},
      {"nothing to label", nothing, kFeatureLabelingResultNothingToLabel},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    CHECK(labeler.GetLabelingResultForFeature(c.feature) == c.result);
    CHECK(IsPlaced(c.feature) == (c.result == kFeatureLabelingResultPlaced));
  }
  // Only placed and kept_duplicate hold labels.
  CHECK(labeler.GetLabels().size() == 2);
  // A feature the labeller never saw has no entry and reads as None.
  CHECK(labeler.GetLabelingResultForFeature(MakePOIFeature(POISpec{}, 15, base_source)) ==
        kFeatureLabelingResultNone);

  SUBCASE("at a tilt of exactly 20 degrees the tilt-sensitive label shows") {
    // The same feature at exactly the threshold tilt is placed, so only tilts above the threshold
    // hide it.
    labeler.StartLabeling(IteratorOf({{tilted}}), Params(15.4f, kTiltThresholdViewingAngleRadians));
    CHECK(labeler.GetLabelingResultForFeature(tilted) == kFeatureLabelingResultPlaced);
  }

  SUBCASE("in performance mode only features labelled earlier keep a label") {
    auto newcomer = MakePOIFeature(At(70000, 70000, 5), 15, base_source);
    auto performance = Params(15.4f);
    performance->new_labels_allowed = false;
    const int made = factory->created;
    // placed had a label from the first job and is offered it again; newcomer would need a new
    // one.
    labeler.StartLabeling(IteratorOf({{placed, newcomer}}), performance);
    labeler.FinishLabeling();
    CHECK(labeler.GetLabelingResultForFeature(placed) == kFeatureLabelingResultPlaced);
    CHECK(labeler.GetLabelingResultForFeature(newcomer) ==
          kFeatureLabelingResultNewLabelsNotAllowed);
    // No factory call: the refusal comes before any label is made.
    CHECK(factory->created == made);
    CHECK(IsPlaced(placed));
    // kept_duplicate was not in this job, so FinishLabeling removed its label.
    CHECK(labeler.GetLabels().size() == 1);
  }
}

// The independent placement: sort by labelling order, keep required rectangles and every one
// that meets none kept so far.
std::vector<size_t> GreedyPlacement(const std::vector<model::Rectangle2D>& boxes,
                                    const std::vector<int16_t>& ranks,
                                    const std::vector<bool>& required) {
  std::vector<size_t> order(boxes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Ranks here are distinct, so these two keys fix the order without the labeller's further
  // tie-breaks.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (required[a] != required[b]) return static_cast<bool>(required[a]);
    return ranks[a] > ranks[b];
  });
  std::vector<size_t> kept;
  for (size_t i : order) {
    const bool free = std::none_of(kept.begin(), kept.end(), [&](size_t k) {
      return boxes[i].IntersectsRectangle2D(boxes[k]);
    });
    // Required labels are kept even when they overlap.
    if (required[i] || free) kept.push_back(i);
  }
  // Ascending indices, to compare with the placed list gathered in index order.
  std::sort(kept.begin(), kept.end());
  return kept;
}

// Random boxes and ranks, compared with GreedyPlacement over the same input.
TEST_CASE_FIXTURE(LabelerFixture, "placement equals the greedy placement and never overlaps") {
  std::mt19937 random(20261214);
  const size_t count = 300;
  std::vector<int16_t> ranks(count);
  // A shuffled permutation of 0..299, so no two features share a rank.
  for (size_t i = 0; i < count; ++i) ranks[i] = static_cast<int16_t>(i);
  std::shuffle(ranks.begin(), ranks.end(), random);
  // Corners up to 90000 plus sides up to 6000 end at most at 96000, inside kRegion.
  std::uniform_int_distribution<int32_t> position(1000, 90000);
  std::uniform_int_distribution<int32_t> size(500, 6000);
  // About one feature in twenty is required, roughly 15 of the 300.
  std::bernoulli_distribution is_required(0.05);

  std::vector<model::Rectangle2D> boxes;
  std::vector<bool> required;
  std::vector<std::shared_ptr<POILabelableFeature>> features;
  // Features go round-robin into seven lists, so the iterator must merge them to reach rank order.
  std::vector<LabelableFeatureList> lists(7);
  for (size_t i = 0; i < count; ++i) {
    const int32_t x = position(random), y = position(random);
    boxes.emplace_back(x, y, x + size(random), y + size(random));
    required.push_back(is_required(random));
    // Required features use the clobbering flag, so they are kept whatever they overlap.
    auto feature = MakePOIFeature(
        At(x, y, ranks[i], required.back() ? KRVPointOfInterest::kRequiredWithClobbering : 0), 15,
        base_source);
    // Each label's box is its feature's random box.
    factory->shapes[feature.get()] = TestLabelShape(boxes.back());
    features.push_back(feature);
    lists[i % lists.size()].push_back(feature);
  }
  auto iterator = base::MakeReffed<RankMergingFeatureIterator>();
  for (const auto& list : lists) iterator->AddUnsortedFeatures(list);
  labeler.StartLabeling(iterator, Params());
  labeler.FinishLabeling();

  std::vector<size_t> placed;
  for (size_t i = 0; i < count; ++i) {
    if (labeler.GetLabelingResultForFeature(features[i]) == kFeatureLabelingResultPlaced) {
      placed.push_back(i);
    }
  }
  CHECK(placed == GreedyPlacement(boxes, ranks, required));
  CHECK(labeler.GetLabels().size() == placed.size());
  // The case is only telling when some labels are kept and some are not.
  CHECK(placed.size() > 20);
  CHECK(placed.size() < count - 20);
  std::vector<std::pair<size_t, size_t>> overlaps;
  for (size_t a = 0; a < placed.size(); ++a) {
    for (size_t b = a + 1; b < placed.size(); ++b) {
      const size_t i = placed[a], j = placed[b];
      // Pairs that include a required label may overlap and are left out.
      if (!required[i] && !required[j] && boxes[i].IntersectsRectangle2D(boxes[j])) {
        overlaps.emplace_back(i, j);
      }
    }
  }
  CHECK(overlaps.empty());
}

TEST_CASE_FIXTURE(LabelerFixture, "required-without-clobbering and optional secondary groups") {
  SUBCASE("only the secondary group of a required-without-clobbering label keeps others away") {
    // The anchor's primary box covers 1000..1100 and its secondary group covers 1110..1300.
    auto anchor = MakePOIFeature(
        At(1000, 1000, 100, KRVPointOfInterest::kRequiredWithoutClobbering), 15, base_source);
    factory->shapes[anchor.get()] = TestLabelShape(model::Rectangle2D(1000, 1000, 1100, 1100),
                                                   model::Rectangle2D(1110, 1000, 1300, 1100));
    // Its default box, 1040..1060, lies inside the anchor's primary box, yet it is placed.
    auto on_primary = MakePOIFeature(At(1050, 1050, 50), 15, base_source);
    // Its box, 1190..1210, lies inside the secondary group, which blocks it.
    auto on_secondary = MakePOIFeature(At(1200, 1050, 40), 15, base_source);
    labeler.StartLabeling(IteratorOf({{anchor, on_primary, on_secondary}}), Params());
    CHECK(labeler.GetLabelingResultForFeature(anchor) == kFeatureLabelingResultPlaced);
    CHECK(labeler.GetLabelingResultForFeature(on_primary) == kFeatureLabelingResultPlaced);
    CHECK(labeler.GetLabelingResultForFeature(on_secondary) == kFeatureLabelingResultOverlapping);
  }

  SUBCASE("a label that fits only without its optional secondary group drops it") {
    // The blocker covers 2000..2100 on both axes and comes first by rank.
    auto blocker = MakePOIFeature(At(2000, 2000, 100), 15, base_source);
    factory->shapes[blocker.get()] = TestLabelShape(model::Rectangle2D(2000, 2000, 2100, 2100));
    auto flexible = MakePOIFeature(At(1800, 2000, 50), 15, base_source);
    // The third argument makes the secondary group optional: that group (1950..2050) meets the
    // blocker, while the primary box is free.
    factory->shapes[flexible.get()] =
        TestLabelShape(model::Rectangle2D(1800, 2000, 1900, 2100),
                       model::Rectangle2D(1950, 2000, 2050, 2100), true);
    auto rigid = MakePOIFeature(At(1800, 2300, 40), 15, base_source);
    // The primary box is free, but the non-optional secondary group, spanning y 2050..2350, meets
    // the blocker.
    factory->shapes[rigid.get()] = TestLabelShape(model::Rectangle2D(1800, 2300, 1900, 2400),
                                                  model::Rectangle2D(1950, 2050, 2050, 2350));
    labeler.StartLabeling(IteratorOf({{blocker, flexible, rigid}}), Params());
    CHECK(labeler.GetLabelingResultForFeature(flexible) == kFeatureLabelingResultPlaced);
    CHECK(labeler.GetLabelingResultForFeature(rigid) == kFeatureLabelingResultOverlapping);
    base::reffed_ptr<GLLabel> label;
    for (const auto& l : labeler.GetLabels()) {
      if (l->feature() == flexible) label = l;
    }
    REQUIRE(label);
    CHECK_FALSE(label->IsSecondaryGroupVisible());
    // Dropping the group marks the label as updated; it is the only updated label of the job.
    CHECK(labeler.updated_labels().count(label) == 1);
    CHECK(labeler.updated_labels().size() == 1);
  }
}

TEST_CASE_FIXTURE(LabelerFixture, "labels of the previous job stay until FinishLabeling") {
  auto older = MakePOIFeature(At(1000, 1000, 10), 15, base_source);
  // First job: older is alone, with box 1000..1100.
  factory->shapes[older.get()] = TestLabelShape(model::Rectangle2D(1000, 1000, 1100, 1100));
  labeler.StartLabeling(IteratorOf({{older}}), Params());
  labeler.FinishLabeling();
  REQUIRE(IsPlaced(older));

  auto stronger = MakePOIFeature(At(900, 1000, 100), 15, base_source);
  // Rank 100 puts it first; its box, 900..1050, meets older's.
  factory->shapes[stronger.get()] = TestLabelShape(model::Rectangle2D(900, 1000, 1050, 1100));
  auto later = MakePOIFeature(At(1060, 1000, 1), 15, base_source);
  // Box 1060..1200 meets older's (at 1060..1100) but not stronger's, which ends at 1050.
  factory->shapes[later.get()] = TestLabelShape(model::Rectangle2D(1060, 1000, 1200, 1100));
  auto params = Params();
  // With a zero budget each slice stops after its first offered feature.
  params->time_budget_ms = 0;
  labeler.StartLabeling(IteratorOf({{older, stronger, later}}), params);
  // The first slice placed the stronger label; the old one is still published.
  CHECK(labeler.GetLabelingResultForFeature(stronger) == kFeatureLabelingResultPlaced);
  CHECK(IsPlaced(older));
  CHECK(IsPlaced(stronger));
  // Drains the job one slice at a time.
  while (labeler.ContinueLabeling(0)) {
  }
  // older is now blocked by stronger, yet its old label stays published.
  CHECK(labeler.GetLabelingResultForFeature(older) == kFeatureLabelingResultOverlapping);
  CHECK(IsPlaced(older));
  // The old label blocks nothing: the later one overlaps only it.
  CHECK(labeler.GetLabelingResultForFeature(later) == kFeatureLabelingResultPlaced);
  labeler.FinishLabeling();
  // older was not placed again, so FinishLabeling removes it.
  CHECK_FALSE(IsPlaced(older));
  CHECK(IsPlaced(stronger));
  CHECK(IsPlaced(later));
}

TEST_CASE_FIXTURE(LabelerFixture,
                  "a placed label is offered again after its anchor left the region") {
  auto feature = MakePOIFeature(At(1000, 1000, 10), 15, base_source);
  labeler.StartLabeling(IteratorOf({{feature}}), Params());
  labeler.FinishLabeling();
  REQUIRE(IsPlaced(feature));

  // The anchor is now outside, the label (20 units wide around it) still reaches in.
  auto shifted = MakeParams(model::Rectangle2D(1005, 0, 100000, 100000), map_theme.get());
  shifted->point_label_factory = factory;
  labeler.StartLabeling(IteratorOf({{feature}}), shifted);
  labeler.FinishLabeling();
  CHECK(labeler.GetLabelingResultForFeature(feature) == kFeatureLabelingResultPlaced);
  CHECK(IsPlaced(feature));

  // A feature without a label is judged by its anchor.
  auto newcomer = MakePOIFeature(At(1001, 2000, 5), 15, base_source);
  labeler.StartLabeling(IteratorOf({{newcomer}}), shifted);
  CHECK(labeler.GetLabelingResultForFeature(newcomer) ==
        kFeatureLabelingResultOutsideVisibleRegion);
}

TEST_CASE_FIXTURE(LabelerFixture, "a theme change empties the labels and the label cache") {
  auto shown = MakePOIFeature(At(1000, 1000, 10), 15, base_source);
  // One unit from shown and lower in rank, so it overlaps and its label goes to the cache.
  auto hidden = MakePOIFeature(At(1001, 1001, 5), 15, base_source);
  labeler.StartLabeling(IteratorOf({{shown, hidden}}), Params());
  labeler.FinishLabeling();
  CHECK(labeler.GetLabels().size() == 1);
  CHECK(labeler.label_cache_size() == 1);

  SUBCASE("the same theme keeps them and reuses the cached label") {
    const int made = factory->created;
    // shown's label comes from the previous job and blocks nothing, so hidden is placed with its
    // cached label.
    labeler.StartLabeling(IteratorOf({{hidden}}), Params());
    CHECK(labeler.GetLabelingResultForFeature(hidden) == kFeatureLabelingResultPlaced);
    CHECK(factory->created == made);
  }
  SUBCASE("the navigation theme clears everything") {
    auto navigation = Params();
    navigation->theme = navigation_theme.get();
    const int32_t pass = labeler.context()->labeling_pass_id();
    // An empty iterator is enough: the theme change alone empties the labels and the cache.
    labeler.StartLabeling(base::MakeReffed<RankMergingFeatureIterator>(), navigation);
    CHECK(labeler.context()->labeling_pass_id() == pass + 1);
    CHECK(labeler.GetLabels().empty());
    CHECK(labeler.label_cache_size() == 0);
  }
}

TEST_CASE_FIXTURE(LabelerFixture, "slices stop only after a feature that was offered a label") {
  const model::FeatureID id(3, 4);
  // The deeper tile's twin survives; the first in labelling order is the duplicate.
  auto duplicate = MakePOIFeature(At(1000, 1000, 100, 0, id), 14, base_source);
  auto twin = MakePOIFeature(At(1000, 1000, 99, 0, id), 15, base_source);
  auto filtered = MakePOIFeature(At(3000, 3000, 98), 15, base_source);
  auto offered = MakePOIFeature(At(5000, 5000, 97), 15, base_source);
  auto params = Params();
  params->time_budget_ms = 0;
  params->deduping_rule_set.insert(base::MakeReffed<DefaultPlaceLabelDedupingRule>());
  params->filters.insert(base::MakeReffed<BlockBasedLabelableFeatureSelector>(
      [&](const std::shared_ptr<LabelableFeature>& f) { return f == filtered; }));

  labeler.StartLabeling(IteratorOf({{duplicate, twin, filtered, offered}}), params);
  // The rejected duplicate did not end the slice; twin was offered a label, which did, so features
  // remain.
  CHECK(labeler.has_more());
  CHECK(labeler.GetLabelingResultForFeature(duplicate) == kFeatureLabelingResultDuplicate);
  CHECK(labeler.GetLabelingResultForFeature(twin) == kFeatureLabelingResultPlaced);
  // Only the two features reached so far have results.
  CHECK(labeler.feature_labeling_results().size() == 2);

  // filtered is not offered a label, so the slice runs on through offered to the end; false means
  // no features are left.
  CHECK_FALSE(labeler.ContinueLabeling(0));
  CHECK(labeler.GetLabelingResultForFeature(filtered) == kFeatureLabelingResultFiltered);
  CHECK(labeler.GetLabelingResultForFeature(offered) == kFeatureLabelingResultPlaced);
  // Another call on a finished job still answers false and adds no results.
  CHECK_FALSE(labeler.ContinueLabeling(0));
  CHECK(labeler.feature_labeling_results().size() == 4);
}

TEST_CASE_FIXTURE(LabelerFixture, "line features test the tilt before the zoom") {
  auto lines = base::MakeReffed<testing::TestLineLabelFactory>();
  auto line_feature = [&](int32_t attributes, std::vector<model::Point2D> points,
                          size_t groups = 1) {
    // groups is passed to the test line label; 0 gives a line with nothing to label.
    return std::make_shared<LineLabelableFeature>(
        testing::MakeLineLabel({points}, 5, attributes, groups), 15, base_source,
        std::set<model::IndoorID>(), false, KRVTileTypeBase(), nullptr, 0);
  };
  const std::vector<model::Point2D> inside = {{1000, 1000}, {3000, 1000}};
  // Both flags are set: at 25 degrees and zoom 15.4 the tilt result wins.
  auto tilted_and_half_zoom = line_feature(
      KRVLineLabel::kLabelHideWhenTilted | KRVLineLabel::kLabelShowAfterHalfZoom, inside);
  auto half_zoom =
      line_feature(KRVLineLabel::kLabelShowAfterHalfZoom, {{1000, 5000}, {3000, 5000}});
  auto outside = line_feature(0, {{200000, 200000}, {300000, 200000}});
  auto without_groups = line_feature(0, {{1000, 9000}, {3000, 9000}}, 0);
  auto placed = line_feature(0, {{1000, 20000}, {3000, 20000}});

  auto params = Params(15.4f, 25.0 * std::numbers::pi / 180.0);
  params->line_label_factory = lines;
  labeler.StartLabeling(
      IteratorOf({{tilted_and_half_zoom, half_zoom, outside, without_groups, placed}}), params);
  labeler.FinishLabeling();
  CHECK(labeler.GetLabelingResultForFeature(tilted_and_half_zoom) ==
        kFeatureLabelingResultHiddenWhenTilted);
  CHECK(labeler.GetLabelingResultForFeature(half_zoom) == kFeatureLabelingResultBelowMinimumZoom);
  CHECK(labeler.GetLabelingResultForFeature(outside) == kFeatureLabelingResultOutsideVisibleRegion);
  CHECK(labeler.GetLabelingResultForFeature(without_groups) ==
        kFeatureLabelingResultNothingToLabel);
  CHECK(labeler.GetLabelingResultForFeature(placed) == kFeatureLabelingResultPlaced);
  // Only the placed line reached the factory; each other line was settled before a label was made.
  CHECK(lines->created == 1);

  SUBCASE("a placed line label is offered again, not made again") {
    // Same parameters, so the line's existing label is found and offered, with no new factory
    // call.
    labeler.StartLabeling(IteratorOf({{placed}}), params);
    CHECK(labeler.GetLabelingResultForFeature(placed) == kFeatureLabelingResultPlaced);
    CHECK(lines->created == 1);
  }
  SUBCASE("a style with neither text nor icon has nothing to label") {
    // Even with a label from the previous job, a line whose factory finds no style gets
    // NothingToLabel.
    lines->has_style = false;
    labeler.StartLabeling(IteratorOf({{placed}}), params);
    CHECK(labeler.GetLabelingResultForFeature(placed) == kFeatureLabelingResultNothingToLabel);
  }
}

TEST_CASE_FIXTURE(LabelerFixture, "a labelling area a few units high still indexes labels") {
  // Its collision nodes would be 0 units: coincident boxes must not split the index for ever.
  auto params = MakeParams(model::Rectangle2D(0, 0, 8, 8), map_theme.get());
  params->point_label_factory = factory;
  LabelableFeatureList features;
  // 20 coincident boxes exceed kMaxElementsPerNode (6), so splitting cannot separate them; each is
  // required-with-clobbering and must be placed.
  for (int i = 0; i < 20; ++i) {
    auto feature = MakePOIFeature(
        At(4, 4, static_cast<int16_t>(i), KRVPointOfInterest::kRequiredWithClobbering), 15,
        base_source);
    factory->shapes[feature.get()] = TestLabelShape(model::Rectangle2D(2, 2, 6, 6));
    features.push_back(feature);
  }
  labeler.StartLabeling(IteratorOf({features}), params);
  // All 20 being placed shows that indexing finished.
  CHECK(labeler.GetLabels().size() == 20);
}

}  // namespace
}  // namespace krvcore::vector
