/*
 * Tests the tile label provider: one feature list per tile, the two filters and their caching
 * against the change token, and the token bump of every mutator. It also covers the allowed-source
 * filter, the pairing of excluded regions with base sources, and the shallow-zoom filter. A
 * selector that returns true rejects the feature.
 */
#include "labels/tile_label_provider.h"

#include <doctest/doctest.h>

#include "labels/labeled_tile_test_support.h"
#include "vector/labelable_feature_test_support.h"

namespace krvcore::vector::tile_label_provider_cases {
namespace {

using testing::MakePOIFeature;
using testing::TestLabeledTile;
using testing::POISpec;

// Arguments are the name, whether the source is indoor, and whether it is unfiltered.
base::reffed_ptr<LabelSource> Source(const std::string& name, bool indoor = false,
                                     bool unfiltered = false) {
  return base::MakeReffed<LabelSource>(name, indoor, unfiltered);
}

LabelSourceSet SetOf(std::initializer_list<base::reffed_ptr<LabelSource>> sources) {
  LabelSourceSet set;
  for (const auto& source : sources) set.Add(source);
  return set;
}

// By default this makes a base tile with no features at the given zoom, x and y.
std::shared_ptr<TestLabeledTile> Tile(int zoom, int x, int y, LabelableFeatureList features = {},
                                      std::shared_ptr<KRVTileType> type = KRVTileTypeBase()) {
  return std::make_shared<TestLabeledTile>(type, std::make_shared<KRVTileCoords>(zoom, x, y),
                                           std::move(features));
}

// A feature counts as rejected as soon as any one filter selects it.
bool Rejected(const LabelableFeatureSelectorSet& filters,
              const std::shared_ptr<LabelableFeature>& feature) {
  for (const auto& filter : filters) {
    if (filter->Select(feature)) return true;
  }
  return false;
}

TEST_CASE("the tile label provider's lists, filters and change token") {
  auto provider = base::MakeReffed<TileLabelProvider>();
  const auto state = provider->LabelProviderState();

  SUBCASE("without tiles: no lists, the two filters and no excluded regions") {
    int lists = 0;
    provider->CollectSortedLabelableFeatures([&](const LabelableFeatureList&) { ++lists; });
    CHECK(lists == 0);
    // Even with no tiles, both filters are built: the shallow-zoom one and the allowed-source one.
    CHECK(provider->LabelableFeatureFilters().size() == 2);
    CHECK(provider->ExcludedRegions().empty());
  }

  SUBCASE("filters are rebuilt only after the token moved") {
    const auto first = provider->LabelableFeatureFilters();
    // Without a token move the cached set comes back, so the filter objects are the same.
    CHECK(provider->LabelableFeatureFilters() == first);
    const int64_t before = state->get_state_token();
    provider->AddTile(Tile(15, 1, 1));
    CHECK(state->get_state_token() > before);
    const auto second = provider->LabelableFeatureFilters();
    CHECK(second.size() == 2);
    // After the token moves, both filters are new objects.
    for (const auto& filter : second) CHECK(first.count(filter) == 0);
    CHECK(provider->LabelableFeatureFilters() == second);
  }

  SUBCASE("every change bumps the token, an equal set of base sources too") {
    const auto tile = Tile(15, 1, 1);
    int64_t token = state->get_state_token();
    auto bumped = [&] {
      const int64_t now = state->get_state_token();
      const bool moved = now != token;
      token = now;
      return moved;
    };
    provider->AddTile(tile);
    CHECK(bumped());
    provider->SetBaseLabelSources(SetOf({Source("base")}));
    CHECK(bumped());
    // An equal set of base sources bumps the token again.
    provider->SetBaseLabelSources(SetOf({Source("base")}));
    CHECK(bumped());
    provider->SetAllowedLabelSources(SetOf({Source("base")}));
    CHECK(bumped());
    provider->DidUpdateTiles();
    CHECK(bumped());
    provider->RemoveTile(tile);
    CHECK(bumped());
    CHECK(provider->tiles().empty());
  }

  SUBCASE("each tile is one list of features") {
    const auto source = Source("base");
    LabelableFeatureList a = {MakePOIFeature(POISpec{}, 15, source),
                              MakePOIFeature(POISpec{}, 15, source)};
    LabelableFeatureList b = {MakePOIFeature(POISpec{}, 15, source)};
    provider->AddTile(Tile(15, 1, 1, a));
    provider->AddTile(Tile(15, 2, 1, b));
    std::vector<LabelableFeatureList> lists;
    provider->CollectSortedLabelableFeatures(
        [&](const LabelableFeatureList& list) { lists.push_back(list); });
    REQUIRE(lists.size() == 2);
    // tiles_ is ordered by pointer, not by insertion, so either order of the two lists is
    // accepted.
    CHECK(((lists[0] == a && lists[1] == b) || (lists[0] == b && lists[1] == a)));
  }
}

TEST_CASE("the allowed-source filter") {
  auto provider = base::MakeReffed<TileLabelProvider>();
  const auto base_source = Source("base");
  // A separate source object with its own name, so allowing base_source does not allow it.
  const auto indoor = Source("base|level", true, false);
  const auto other = Source("traffic");
  provider->SetAllowedLabelSources(SetOf({base_source}));
  const auto filters = provider->LabelableFeatureFilters();

  CHECK_FALSE(Rejected(filters, MakePOIFeature(POISpec{}, 15, base_source)));
  CHECK(Rejected(filters, MakePOIFeature(POISpec{}, 15, other)));
  CHECK(Rejected(filters, MakePOIFeature(POISpec{}, 15, indoor)));
  // An unfiltered source passes even though it is not in the allowed set.
  CHECK_FALSE(Rejected(filters, MakePOIFeature(POISpec{}, 15, Source("traffic", false, true))));
  // A feature without a source passes.
  CHECK_FALSE(Rejected(filters, MakePOIFeature(POISpec{}, 15, nullptr)));

  // The filter holds a copy of the sources it was made with; the indoor level passes once the
  // provider allows it.
  provider->SetAllowedLabelSources(SetOf({base_source, indoor}));
  // The filter set taken earlier keeps the old copy of the sources, so it still rejects the indoor
  // level.
  CHECK(Rejected(filters, MakePOIFeature(POISpec{}, 15, indoor)));
  // A fresh request sees the moved token and builds a filter from the new sources.
  CHECK_FALSE(Rejected(provider->LabelableFeatureFilters(), MakePOIFeature(POISpec{}, 15, indoor)));
}

TEST_CASE("a tile's excluded region is paired with every base source") {
  auto provider = base::MakeReffed<TileLabelProvider>();
  const auto road = Source("base:road");
  const auto transit = Source("base:transit");
  provider->SetBaseLabelSources(SetOf({road, transit}));
  auto region = std::make_unique<model::Rectangle2D>(0, 0, 100, 100);
  const model::Collidable2D* region_ptr = region.get();
  provider->AddTile(std::make_shared<TestLabeledTile>(KRVTileTypeBase(),
                                                      std::make_shared<KRVTileCoords>(15, 1, 1),
                                                      LabelableFeatureList(), std::move(region)));
  // A tile without an excluded region adds no pairs.
  provider->AddTile(Tile(15, 2, 2));

  const ExcludedRegionList regions = provider->ExcludedRegions();
  REQUIRE(regions.size() == 2);
  // Pairs follow the order of the base sources: road, then transit.
  CHECK(regions[0].first == road);
  CHECK(regions[1].first == transit);
  CHECK(regions[0].second == region_ptr);
  CHECK(regions[1].second == region_ptr);
}

TEST_CASE("the shallow-zoom filter keeps a fallback tile's labels out of the deepest tiles") {
  const auto source = Source("base");
  const auto deep = Tile(15, 10, 10);
  const auto shallow = Tile(14, 5, 5);
  // The traffic overlay at zoom 16 is not a base tile, so deepest_zoom comes from the base tiles
  // and is 15.
  const auto overlay = Tile(16, 20, 20, {}, KRVTileTypeTraffic());
  const model::Rectangle2D deep_bounds = KRVTileCoords(15, 10, 10).bound2D();
  const model::Point2D inside{deep_bounds.low().x + 1, deep_bounds.low().y + 1};
  const model::Point2D outside{deep_bounds.high().x + 10, deep_bounds.high().y + 10};

  auto filter = ShallowZoomLevelLabelableFeatureFilter::CreateFromTiles({deep, shallow, overlay});
  CHECK(filter->deepest_zoom() == 15);

  POISpec in;
  in.location = inside;
  POISpec out;
  out.location = outside;
  // A zoom-14 feature inside the bounds of a zoom-15 base tile is rejected.
  CHECK(filter->Select(MakePOIFeature(in, 14, source)));
  // A zoom-14 feature outside every deepest tile is kept.
  CHECK_FALSE(filter->Select(MakePOIFeature(out, 14, source)));
  // A feature at the deepest zoom is kept.
  CHECK_FALSE(filter->Select(MakePOIFeature(in, 15, source)));
  // A feature flagged as an RIR feature is kept despite its shallow zoom.
  CHECK_FALSE(filter->Select(MakePOIFeature(in, 14, source, /*is_rir_feature=*/true)));
  // A feature from a traffic tile is kept.
  CHECK_FALSE(filter->Select(MakePOIFeature(in, 14, source, false, {}, KRVTileTypeTraffic())));

  SUBCASE("without base tiles nothing is rejected") {
    auto empty = ShallowZoomLevelLabelableFeatureFilter::CreateFromTiles({overlay});
    // With no base tiles, deepest_zoom is 1 and nothing is rejected.
    CHECK(empty->deepest_zoom() == 1);
    CHECK_FALSE(empty->Select(MakePOIFeature(in, 14, source)));
  }
}

}  // namespace
}  // namespace krvcore::vector::tile_label_provider_cases
