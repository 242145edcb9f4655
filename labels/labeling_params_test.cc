/*
 * Tests the parameters' exclusions, bounds and filters over a 1000 by 1000 frustum, the feature-ID
 * selector, and the indoor delegate's ghosting. Labels are TestLabels with a single box shape
 * around test POI features.
 */
#include "labels/labeling_params.h"

#include <doctest/doctest.h>

#include "labels/indoor_label_update_delegate.h"
#include "labels/test_label_test_support.h"
#include "vector/labelable_feature_test_support.h"

namespace krvcore::vector::labeling_params_cases {
namespace {

using testing::MakePOIFeature;
using testing::TestLabel;
using testing::TestLabelShape;
using testing::POISpec;

base::reffed_ptr<LabelSource> Source(const std::string& name) {
  return base::MakeReffed<LabelSource>(name);
}

// The label is made with new and its reference is adopted, so the returned pointer holds the only
// reference.
base::reffed_ptr<TestLabel> LabelOf(const base::reffed_ptr<LabelSource>& source,
                                    const model::Rectangle2D& box,
                                    std::set<model::IndoorID> levels = {}) {
  return base::reffed_ptr<TestLabel>(
      new TestLabel(MakePOIFeature(POISpec{}, 15, source, false, std::move(levels)),
                    TestLabelShape(box)),
      base::kAdoptRef);
}

TEST_CASE("exclusions by source with the null source as fallback") {
  auto theme = LabelTheme::MapThemeServerSideLabeled();
  auto params = testing::MakeParams(model::Rectangle2D(0, 0, 1000, 1000), theme.get());
  const auto own = Source("own");
  const auto other = Source("other");
  const model::Rectangle2D own_region(0, 0, 100, 100);
  const model::Rectangle2D own_region_too(200, 0, 300, 100);
  const model::Rectangle2D everyone_region(500, 500, 600, 600);
  // in_own lies in own_region and in_everyone in the null source's region. free is in neither but
  // inside the frustum.
  const model::Point2D in_own{50, 50}, in_everyone{550, 550}, free{800, 100};

  SUBCASE("without exclusions only the frustum counts") {
    CHECK(params->IsLabelable(in_own, own));
    // x of 1500 lies outside the frustum, whatever the exclusions say.
    CHECK_FALSE(params->IsLabelable({1500, 50}, own));
    CHECK_FALSE(params->IsExcluded(in_own, own));
    CHECK(params->GetExclusionForSource(own) == nullptr);
  }

  // The second Source("own") is a separate object that compares equal by value, so its region
  // joins own's set.
  params->set_regions_excluded_for_source(
      {{own, &own_region}, {Source("own"), &own_region_too}, {nullptr, &everyone_region}});
  // Equal sources share one set; the null source's applies to sources without their own.
  CHECK(params->GetExclusionForSource(own)->members().size() == 2);
  // (250, 50) lies only in own_region_too, which was added through the second object.
  CHECK(params->IsExcluded(model::Point2D{250, 50}, own));
  CHECK(params->IsExcluded(in_own, own));
  // own has its own set, so the null source's region does not apply to it.
  CHECK_FALSE(params->IsExcluded(in_everyone, own));
  CHECK(params->IsExcluded(in_everyone, other));
  CHECK_FALSE(params->IsExcluded(in_own, other));
  CHECK_FALSE(params->IsLabelable(in_everyone, other));
  CHECK(params->IsLabelable(free, other));
  // (2000, 2000) is outside the frustum even though no exclusion covers it.
  CHECK_FALSE(params->IsLabelable({2000, 2000}, other));

  // The box spanning 90 to 120 overlaps own_region, which spans 0 to 100.
  CHECK(params->IsExcluded(LabelOf(own, model::Rectangle2D(90, 90, 120, 120))));
  // other falls back to the null source's region, from 500 to 600, which this box misses.
  CHECK_FALSE(params->IsExcluded(LabelOf(other, model::Rectangle2D(90, 90, 120, 120))));
  CHECK(params->IsExcluded(LabelOf(other, model::Rectangle2D(590, 590, 700, 700))));

  // An empty list leaves the map empty, so no source has a set and the null-source fallback is
  // gone too.
  SUBCASE("rebuilding drops the old sets") {
    params->set_regions_excluded_for_source({});
    CHECK(params->GetExclusionForSource(own) == nullptr);
    CHECK_FALSE(params->IsExcluded(in_everyone, other));
  }
}

TEST_CASE("labels in bounds and filters") {
  auto theme = LabelTheme::MapThemeServerSideLabeled();
  auto params = testing::MakeParams(model::Rectangle2D(0, 0, 1000, 1000), theme.get());
  const auto source = Source("base");
  // The box spanning 990 to 1100 crosses the frustum edge, and touching the frustum is enough.
  CHECK(params->IsLabelInBounds(LabelOf(source, model::Rectangle2D(990, 990, 1100, 1100))));
  // This box, from 1100 to 1200 in x, lies wholly outside the frustum.
  CHECK_FALSE(params->IsLabelInBounds(LabelOf(source, model::Rectangle2D(1100, 0, 1200, 50))));
  // The frustum cannot judge a shape that reaches outside the world: it counts as in bounds.
  const int32_t beyond = (1 << 29) + 10;
  CHECK(params->IsLabelInBounds(LabelOf(source, model::Rectangle2D(beyond, 0, beyond + 100, 50))));

  const auto feature = MakePOIFeature(POISpec{}, 15, source);
  CHECK_FALSE(params->IsRejectedByFilters(feature));
  // A selector built with a null block rejects nothing here.
  params->filters.insert(base::MakeReffed<BlockBasedLabelableFeatureSelector>(nullptr));
  CHECK_FALSE(params->IsRejectedByFilters(feature));
  params->filters.insert(base::MakeReffed<BlockBasedLabelableFeatureSelector>(
      [&](const std::shared_ptr<LabelableFeature>& f) { return f == feature; }));
  CHECK(params->IsRejectedByFilters(feature));
  // A different feature made from the same spec is not rejected, because the filter compares
  // pointers.
  CHECK_FALSE(params->IsRejectedByFilters(MakePOIFeature(POISpec{}, 15, source)));
}

TEST_CASE("the feature-ID selector") {
  const model::FeatureID id(5, 77);
  POISpec with_id;
  with_id.server_id = id;
  POISpec zero_cell;
  zero_cell.server_id = model::FeatureID(0, 77);
  const auto source = Source("base");
  // The second argument makes the selector strict or lenient.
  LabelableFeatureFeatureIDSelector strict(id, false);
  LabelableFeatureFeatureIDSelector lenient(id, true);
  CHECK(strict.Select(MakePOIFeature(with_id, 15, source)));
  // The strict selector does not match id (0, 77), but the lenient one does; a feature with the
  // default id matches neither.
  CHECK_FALSE(strict.Select(MakePOIFeature(zero_cell, 15, source)));
  CHECK(lenient.Select(MakePOIFeature(zero_cell, 15, source)));
  CHECK_FALSE(lenient.Select(MakePOIFeature(POISpec{}, 15, source)));
}

// An indoor state made in the test: the visible levels and their change token.
class TestIndoorState : public IndoorLevelState {
 public:
  std::vector<model::IndoorID> visibleLevelIDs() const override { return levels; }
  base::reffed_ptr<MutableState> mutationState() const override { return state; }
  // Replacing the levels also bumps the state, which is how the delegate's ShouldUpdate notices
  // the change.
  void Show(std::vector<model::IndoorID> shown) {
    levels = std::move(shown);
    state->mutate_state();
  }
  std::vector<model::IndoorID> levels;
  base::reffed_ptr<MutableState> state = base::MakeReffed<MutableState>();
};

TEST_CASE("the indoor delegate ghosts labels of levels not shown") {
  auto indoor = std::make_shared<TestIndoorState>();
  auto delegate = base::MakeReffed<IndoorLabelUpdateDelegate>(indoor);
  // The first call answers true; repeated calls answer false until the indoor state changes again.
  CHECK(delegate->ShouldUpdate());
  CHECK_FALSE(delegate->ShouldUpdate());
  indoor->Show({model::IndoorID(1, 10)});
  CHECK(delegate->ShouldUpdate());
  CHECK_FALSE(delegate->ShouldUpdate());

  const auto source = Source("base");
  const model::Rectangle2D box(0, 0, 10, 10);
  const model::IndoorID shown(1, 10), other_level(1, 11), elsewhere(2, 20);
  // A label on both a shown level and a hidden level stays unghosted, because one of its levels is
  // shown.
  auto on_shown = LabelOf(source, box, {shown, other_level});
  auto on_other = LabelOf(source, box, {other_level});
  auto in_other_building = LabelOf(source, box, {elsewhere});
  // The outdoor label starts ghosted so the check can tell whether the delegate changed it.
  auto outdoor = LabelOf(source, box);
  outdoor->set_ghosted(true);

  delegate->UpdateLabels(
      std::vector<base::reffed_ptr<GLLabel>>{on_shown, on_other, in_other_building, outdoor});
  CHECK_FALSE(on_shown->ghosted());
  CHECK(on_other->ghosted());
  CHECK(in_other_building->ghosted());
  // Outdoor labels are never touched.
  CHECK(outdoor->ghosted());

  // With no level shown, the delegate clears ghosting on every label it is given.
  indoor->Show({});
  CHECK(delegate->ShouldUpdate());
  delegate->UpdateLabels(std::set<base::reffed_ptr<GLLabel>>{on_other, in_other_building, outdoor});
  CHECK_FALSE(on_other->ghosted());
  CHECK_FALSE(in_other_building->ghosted());
  CHECK_FALSE(outdoor->ghosted());
}

}  // namespace
}  // namespace krvcore::vector::labeling_params_cases
