/*
 * Checks the default place rule's 100 m cluster edge, its choice by zoom then rank, callouts, keys
 * and clustering against first members only. Also checks the caching rule: reuse per group,
 * eviction, clearing while a worker thread deduplicates, and its key hash.
 */
#include "labels/label_deduping_rule.h"

#include <doctest/doctest.h>

#include <atomic>
#include <thread>

#include "labels/caching_deduping_rule.h"
#include "vector/labelable_feature_test_support.h"

namespace krvcore::vector {
namespace {

using testing::MakePOI;
using testing::POISpec;

const model::FeatureID kPlace(11, 22);
// Metres per degree of latitude on the sphere the fast distance uses.
constexpr double kMetresPerDegree = 6371009.0 * 3.141592653589793 / 180.0;

// Turns metres north into degrees of latitude, with the other coordinate fixed at 10, so two
// places lie as far apart as their metre values differ.
POISpec PlaceAt(double metres_north, const model::FeatureID& id = kPlace) {
  POISpec poi;
  poi.location = model::Point2D::MakeWithCoordinate({metres_north / kMetresPerDegree, 10.0});
  poi.server_id = id;
  return poi;
}

// Copies the spec to set its rank, then builds a labelable feature at that zoom.
std::shared_ptr<LabelableFeature> Feature(const POISpec& poi, int32_t zoom, int16_t rank = 0) {
  POISpec ranked = poi;
  ranked.rank = rank;
  return testing::MakePOIFeature(ranked, zoom, base::MakeReffed<LabelSource>("base"));
}

// Three features whose set order is their declaration order, as members of one object.
struct ThreeInOrder {
  // Members of one object are laid out in declaration order, and the aliasing pointers made from
  // them compare by address, so the set orders them a, b, c.
  ThreeInOrder(const POISpec& a, const POISpec& b, const POISpec& c)
      : a(Make(a)), b(Make(b)), c(Make(c)) {}
  static POILabelableFeature Make(const POISpec& poi);
  POILabelableFeature a;
  POILabelableFeature b;
  POILabelableFeature c;
};

// Counts the inner rule's runs, so the caching test can tell cached results from fresh ones.
class CountingRule : public DefaultPlaceLabelDedupingRule {
 public:
  void Dedup(const LabelableFeatureSet& group, LabelableFeatureSet* kept) override {
    ++runs;
    DefaultPlaceLabelDedupingRule::Dedup(group, kept);
  }
  int runs = 0;
};

LabelableFeatureSet Kept(LabelDedupingRule& rule, const LabelableFeatureSet& group) {
  LabelableFeatureSet kept;
  rule.Dedup(group, &kept);
  return kept;
}

TEST_CASE("the default place rule keeps the deepest tile's place per cluster") {
  DefaultPlaceLabelDedupingRule rule;
  CHECK(rule.name() == "DefaultPlaceLabelDedupingRule");
  struct Case {
    double apart_metres;
    size_t survivors;
  };
  // The cases straddle the 100 m radius: 99 m squared is 9801, below 10000, so one cluster; 101 m
  // gives 10201 and two clusters. Either way the zoom-15 feature stays, and in one cluster it
  // beats zoom 14 despite its lower rank.
  for (const Case& c : {Case{50, 1}, Case{99, 1}, Case{101, 2}, Case{150, 2}}) {
    CAPTURE(c.apart_metres);
    const auto shallow = Feature(PlaceAt(0), 14, 50);
    const auto deep = Feature(PlaceAt(c.apart_metres), 15, 1);
    const auto kept = Kept(rule, {shallow, deep});
    CHECK(kept.size() == c.survivors);
    CHECK(kept.count(deep) == 1);
  }

  SUBCASE("equal zooms keep the higher rank, then the earlier member") {
    const auto low = Feature(PlaceAt(0), 15, 1);
    const auto high = Feature(PlaceAt(10), 15, 9);
    CHECK(Kept(rule, {low, high}) == LabelableFeatureSet{high});
    const auto twin = Feature(PlaceAt(10), 15, 1);
    const auto kept = Kept(rule, {low, twin});
    // With equal zoom and rank, the first in set order (the smaller pointer) stays.
    CHECK(kept == LabelableFeatureSet{std::min(low, twin)});
  }
  SUBCASE("callouts (zoom -1) always stay") {
    const auto callout = Feature(PlaceAt(0), -1);
    const auto place = Feature(PlaceAt(5), 15);
    // The callout is kept outright, so the place wins its cluster alone.
    CHECK(Kept(rule, {callout, place}) == LabelableFeatureSet{callout, place});
  }
  SUBCASE("only points of interest with a server ID take part") {
    CHECK(rule.DedupingKeyForFeature(Feature(PlaceAt(0), 15)) == kPlace.StringValue());
    CHECK(rule.DedupingKeyForFeature(Feature(PlaceAt(0, model::FeatureID()), 15)).empty());
  }
}

POILabelableFeature ThreeInOrder::Make(const POISpec& poi) {
  return POILabelableFeature(MakePOI(poi), 15, base::MakeReffed<LabelSource>("base"), {}, false,
                             KRVTileTypeBase(), nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST_CASE("clusters compare with their first member only") {
  auto three = std::make_shared<ThreeInOrder>(PlaceAt(0), PlaceAt(80), PlaceAt(160));
  const std::shared_ptr<LabelableFeature> a(three, &three->a);
  const std::shared_ptr<LabelableFeature> b(three, &three->b);
  const std::shared_ptr<LabelableFeature> c(three, &three->c);
  REQUIRE(a < b);
  REQUIRE(b < c);
  // b is 80 m from a and joins it; c is 160 m from a, the first member, so it starts its own
  // cluster although it is only 80 m from b.
  const auto clusters = LabelDedupingRule::GroupPOILabelsByLocation({a, b, c});
  REQUIRE(clusters.size() == 2);
  CHECK(clusters[0] == LabelableFeatureSet{a, b});
  CHECK(clusters[1] == LabelableFeatureSet{c});
  DefaultPlaceLabelDedupingRule rule;
  CHECK(Kept(rule, {a, b, c}).size() == 2);
}

TEST_CASE("the caching rule runs its inner rule once per group") {
  auto inner = base::MakeReffed<CountingRule>();
  auto caching = base::MakeReffed<CachingDedupingRule>(inner);
  CHECK(caching->name() == "DefaultPlaceLabelDedupingRule(caching)");
  const auto a = Feature(PlaceAt(0), 14);
  const auto b = Feature(PlaceAt(20), 15);
  CHECK(caching->DedupingKeyForFeature(a) == inner->DedupingKeyForFeature(a));

  const auto first = Kept(*caching, {a, b});
  // The identical group is answered from the cache, so the inner rule has run once.
  const auto second = Kept(*caching, {a, b});
  CHECK(inner->runs == 1);
  CHECK(first == second);
  CHECK(first == LabelableFeatureSet{b});

  const auto c = Feature(PlaceAt(40), 15, 3);
  // A new group runs the inner rule again; c ties b at zoom 15 and wins on rank 3, while a is only
  // at zoom 14.
  CHECK(Kept(*caching, {a, b, c}) == LabelableFeatureSet{c});
  CHECK(inner->runs == 2);

  // Dropping c's entries leaves only the {a, b} group cached.
  caching->RemoveEntriesForFeature(c);
  CHECK(caching->cache_size() == 1);
  caching->ClearCache();
  CHECK(caching->cache_size() == 0);
  Kept(*caching, {a, b});
  CHECK(inner->runs == 3);
}

TEST_CASE("clearing the cache while another thread deduplicates is safe") {
  // The worker deduplicates while the rendering thread clears; both reach the one cache.
  auto caching = base::MakeReffed<CachingDedupingRule>(base::MakeReffed<CountingRule>());
  // Each group holds a zoom-14 and a zoom-15 place 10 m apart, so exactly one must survive whether
  // or not the cache was just cleared.
  std::vector<LabelableFeatureSet> groups;
  for (int i = 0; i < 8; ++i) {
    groups.push_back({Feature(PlaceAt(0), 14), Feature(PlaceAt(10), 15)});
  }
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::thread worker([&] {
    for (int round = 0; round < 400; ++round) {
      for (const auto& group : groups) {
        if (Kept(*caching, group).size() != 1) ++wrong;
      }
    }
    done = true;
  });
  while (!done) caching->ClearCache();
  worker.join();
  CHECK(wrong == 0);
}

TEST_CASE("cache keys hash the members' addresses in set order") {
  const auto a = Feature(PlaceAt(0), 15);
  const auto b = Feature(PlaceAt(0), 15);
  const CachingDedupingRule::CacheKey empty{LabelableFeatureSet()};
  CHECK(empty.hash == 0);
  const CachingDedupingRule::CacheKey key{LabelableFeatureSet{a, b}};
  const auto first = std::min(a, b), second = std::max(a, b);
  CHECK(key.hash ==
        reinterpret_cast<uintptr_t>(first.get()) * 31 + reinterpret_cast<uintptr_t>(second.get()));
  // The set sorts its members, so the order they are listed in does not change the key.
  CHECK(key == CachingDedupingRule::CacheKey{LabelableFeatureSet{b, a}});
  CHECK_FALSE(key == CachingDedupingRule::CacheKey{LabelableFeatureSet{a}});
}

}  // namespace
}  // namespace krvcore::vector
