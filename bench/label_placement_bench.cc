// The cost of one labelling pass on one core: 2,000 point features in 50 sorted lists (one per
// tile), with the default place deduping rule behind its cache, the tile label provider's two
// filters and labels of fixed bounds, placed by the labeller against its BSP collision index.
// The baseline places the same rectangles greedily in the same order, testing each against
// every label kept so far. Prints medians, the work done and the ratio to the baseline.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "labels/caching_deduping_rule.h"
#include "labels/labeler.h"
#include "labels/test_label_test_support.h"
#include "labels/tile_label_provider.h"
#include "vector/labelable_feature_test_support.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using namespace krvcore::vector;

constexpr int kFeatureCount = 2000;
constexpr int kListCount = 50;
constexpr int kRuns = 101;
const krvcore::model::Rectangle2D kRegion(0, 0, 100000, 75000);

using bench::MedianMilliseconds;

struct Workload {
  std::vector<LabelableFeatureList> lists;
  std::vector<krvcore::model::Rectangle2D> boxes;  // per feature, in the order of `all`
  LabelableFeatureList all;
  reffed_ptr<testing::TestPointLabelFactory> factory = MakeReffed<testing::TestPointLabelFactory>();
};

// Labels 3,000 by 1,200 units, so that roughly a third of the features find room; one feature
// in ten shares its server ID with a neighbour 40 units away, from a shallower tile.
Workload MakeWorkload(const reffed_ptr<LabelSource>& source) {
  Workload workload;
  workload.lists.resize(kListCount);
  std::mt19937 random(38);
  std::uniform_int_distribution<int32_t> x(0, kRegion.high().x - 3000);
  std::uniform_int_distribution<int32_t> y(0, kRegion.high().y - 1200);
  std::uniform_int_distribution<int> rank(0, 30000);
  for (int i = 0; i < kFeatureCount; ++i) {
    testing::POISpec poi;
    poi.location = {x(random), y(random)};
    poi.rank = static_cast<int16_t>(rank(random));
    int32_t zoom = 15;
    if (i % 10 == 1) {
      poi.location = {workload.boxes.back().low().x + 40, workload.boxes.back().low().y};
      poi.server_id = krvcore::model::FeatureID(1, static_cast<uint64_t>(i));
      zoom = 14;
    } else if (i % 10 == 0) {
      poi.server_id = krvcore::model::FeatureID(1, static_cast<uint64_t>(i + 1));
    }
    auto feature = testing::MakePOIFeature(poi, zoom, source);
    const krvcore::model::Rectangle2D box(poi.location.x, poi.location.y, poi.location.x + 3000,
                                          poi.location.y + 1200);
    workload.factory->shapes[feature.get()] = testing::TestLabelShape(box);
    workload.boxes.push_back(box);
    workload.all.push_back(feature);
    workload.lists[i % kListCount].push_back(feature);
  }
  for (auto& list : workload.lists) {
    std::sort(list.begin(), list.end(), &Labeler::CompareByLabelingOrder);
  }
  return workload;
}

}  // namespace

// With --labeller-only the baseline is skipped (for profiling the labeller alone).
int main(int argc, char** argv) {
  const bool labeller_only = argc > 1 && std::string(argv[1]) == "--labeller-only";
  const auto source = MakeReffed<LabelSource>("base");
  Workload workload = MakeWorkload(source);
  const auto theme = LabelTheme::MapThemeServerSideLabeled();
  auto provider = MakeReffed<TileLabelProvider>();
  LabelSourceSet allowed;
  allowed.Add(source);
  provider->SetAllowedLabelSources(std::move(allowed));
  const auto filters = provider->LabelableFeatureFilters();
  const auto rule = MakeReffed<CachingDedupingRule>(MakeReffed<DefaultPlaceLabelDedupingRule>());

  std::unique_ptr<Labeler> labeler;
  reffed_ptr<RankMergingFeatureIterator> iterator;
  reffed_ptr<LabelingParams> params;
  size_t placed = 0;
  const double labeler_ms = MedianMilliseconds(
      kRuns,
      [&] {
        labeler = std::make_unique<Labeler>(nullptr);
        iterator = MakeReffed<RankMergingFeatureIterator>();
        for (const auto& list : workload.lists) iterator->AddSortedFeatures(list);
        params = testing::MakeParams(kRegion, theme.get());
        params->point_label_factory = workload.factory;
        params->filters = filters;
        params->deduping_rule_set.insert(rule);
      },
      [&] {
        labeler->StartLabeling(iterator, params);
        labeler->FinishLabeling();
        placed = labeler->GetLabels().size();
      });

  // The baseline: one sort of every feature and a linear scan of the kept boxes.
  std::vector<size_t> kept;
  const double baseline_ms = MedianMilliseconds(
      labeller_only ? 1 : kRuns, [&] { kept.clear(); },
      [&] {
        std::vector<size_t> order(workload.all.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
          return Labeler::CompareByLabelingOrder(workload.all[a], workload.all[b]);
        });
        for (size_t i : order) {
          const bool free = std::none_of(kept.begin(), kept.end(), [&](size_t k) {
            return workload.boxes[i].IntersectsRectangle2D(workload.boxes[k]);
          });
          if (free) kept.push_back(i);
        }
      });

  std::printf("label placement: %d candidates in %d sorted lists, 1 deduping rule, %zu filters\n",
              kFeatureCount, kListCount, filters.size());
  std::printf("  labeller          median %8.3f ms  %10.0f candidates/s  placed %zu\n", labeler_ms,
              kFeatureCount / (labeler_ms / 1000.0), placed);
  std::printf("  greedy baseline   median %8.3f ms  %10.0f candidates/s  placed %zu\n", baseline_ms,
              kFeatureCount / (baseline_ms / 1000.0), kept.size());
  std::printf("  ratio labeller / baseline: %.2f (target: under 4 ms per pass)\n",
              labeler_ms / baseline_ms);
  return 0;
}
