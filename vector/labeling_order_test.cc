/*
 * Checks CompareByLabelingOrder on pairs of point of interest features. Each pair is compared in
 * both directions, so the first must strictly precede the second. For equal keys, the address
 * alone decides the order.
 */
#include "vector/labeling_order.h"

#include <doctest/doctest.h>

#include "vector/labelable_feature_test_support.h"

using krvcore::vector::CompareByLabelingOrder;
using krvcore::vector::testing::MakePOIFeature;
using krvcore::vector::testing::POISpec;

TEST_CASE("The labelling order of a tile's features") {
  auto source = krvcore::base::MakeReffed<krvcore::vector::LabelSource>("base");
  // Makes a point of interest feature at zoom 15 with the given rank, attributes and order within
  // the grade.
  auto poi = [&](int16_t rank, int32_t attributes, uint32_t within = 0) {
    POISpec point;
    point.rank = rank;
    point.attributes = attributes;
    point.z_within_grade = within;
    return MakePOIFeature(point, 15, source);
  };
  using P = KRVPointOfInterest;
  struct Case {
    const char* name;
    std::shared_ptr<krvcore::vector::POILabelableFeature> first, second;
  };
  // In the first three cases the earlier feature has the lower rank, so its required or clobbering
  // flag must outweigh rank.
  const Case cases[] = {
      {"required first", poi(0, P::kRequiredWithClobbering), poi(100, 0)},
      {"clobbering before not clobbering", poi(0, P::kRequiredWithClobbering),
       poi(100, P::kRequiredWithoutClobbering)},
      {"a required secondary label first",
       poi(0, P::kRequiredWithClobbering), poi(100, P::kRequiredWithClobbering | P::kSecondaryLabelOptional)},
      {"higher rank first", poi(5, 0), poi(4, 0)},
      {"an optional secondary label counts only when required", poi(5, P::kSecondaryLabelOptional),
       poi(4, 0)},
      {"later within the grade first", poi(5, 0, 9), poi(5, 0, 8)},
  };
  for (const auto& c : cases) {
    CAPTURE(std::string(c.name));
    CHECK(CompareByLabelingOrder(*c.first, *c.second));
    CHECK_FALSE(CompareByLabelingOrder(*c.second, *c.first));
  }
  // Equal keys: the higher address first, and a feature never before itself.
  auto a = poi(1, 0), b = poi(1, 0);
  // Features whose keys are equal fall back to their address, the higher one first.
  CHECK(CompareByLabelingOrder(*a, *b) == (a.get() > b.get()));
  CHECK(CompareByLabelingOrder(*a, *b) != CompareByLabelingOrder(*b, *a));
  // The order is irreflexive: a feature never comes before itself.
  CHECK_FALSE(CompareByLabelingOrder(*a, *a));
}
