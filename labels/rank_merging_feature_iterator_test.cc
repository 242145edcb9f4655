/*
 * Checks the order in which labels are placed and the iterator that merges feature lists into that
 * order. The first test feeds pairs to Labeler::CompareByLabelingOrder and checks each pair both
 * ways, so the order must be strict. The second test splits thirty ranked features over several
 * lists and drains them through RankMergingFeatureIterator. It also checks how the iterator
 * behaves once drained, after a reset, and with a feature shared by two lists.
 */
#include "labels/rank_merging_feature_iterator.h"

#include <doctest/doctest.h>

#include "labels/labeler.h"
#include "vector/labelable_feature_test_support.h"

namespace krvcore::vector {
namespace {

using testing::MakePOIFeature;
using testing::POISpec;

// A point of interest feature with the given rank, attribute flags and order within its grade; the
// other fields come from POISpec's defaults.
std::shared_ptr<LabelableFeature> Ranked(int16_t rank, int32_t attributes = 0,
                                         uint32_t z_within_grade = 0) {
  POISpec poi;
  poi.rank = rank;
  poi.attributes = attributes;
  poi.z_within_grade = z_within_grade;
  return MakePOIFeature(poi, 15, base::MakeReffed<LabelSource>("base"));
}

// Calls Next until HasNext turns false, so the iterator is left exhausted.
std::vector<std::shared_ptr<LabelableFeature>> Drain(RankMergingFeatureIterator& iterator) {
  std::vector<std::shared_ptr<LabelableFeature>> out;
  while (iterator.HasNext()) out.push_back(iterator.Next());
  return out;
}

TEST_CASE("the labelling order") {
  using P = KRVPointOfInterest;
  struct Case {
    const char* name;
    std::shared_ptr<LabelableFeature> first;
    std::shared_ptr<LabelableFeature> second;
  };
  const Case cases[] = {
      {"required before a higher rank", Ranked(1, P::kRequiredWithClobbering), Ranked(9)},
      {"without clobbering after clobbering", Ranked(1, P::kRequiredWithClobbering),
       Ranked(9, P::kRequiredWithoutClobbering)},
      {"required: a non-optional secondary first", Ranked(1, P::kRequiredWithClobbering),
       Ranked(9, P::kRequiredWithClobbering | P::kSecondaryLabelOptional)},
      {"not required: the optional secondary does not count", Ranked(9, P::kSecondaryLabelOptional),
       Ranked(1)},
      {"higher rank first", Ranked(9), Ranked(1)},
      {"higher order within the grade first", Ranked(5, 0, 0xFFFFFFFFu), Ranked(5, 0, 1)},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    // Checking both directions shows that the order is strict for each case, not merely true for
    // both arguments.
    CHECK(Labeler::CompareByLabelingOrder(c.first, c.second));
    CHECK_FALSE(Labeler::CompareByLabelingOrder(c.second, c.first));
  }
  // Otherwise equal features are ordered by address, the higher one first; never both ways.
  const auto a = Ranked(5), b = Ranked(5);
  CHECK(Labeler::CompareByLabelingOrder(a, b) == (a.get() > b.get()));
  CHECK(Labeler::CompareByLabelingOrder(a, b) != Labeler::CompareByLabelingOrder(b, a));
  CHECK_FALSE(Labeler::CompareByLabelingOrder(a, a));
}

TEST_CASE("sorted lists merge into one labelling order") {
  std::vector<std::shared_ptr<LabelableFeature>> all;
  // Ranks 0 to 29, so the labelling order is the reverse of this vector.
  for (int16_t rank = 0; rank < 30; ++rank) all.push_back(Ranked(rank));
  auto iterator = base::MakeReffed<RankMergingFeatureIterator>();
  // Three unsorted lists of 7, 13 and 10 features; the empty sorted list is not counted as a list,
  // as the count of three shows.
  iterator->AddUnsortedFeatures({all.begin(), all.begin() + 7});
  iterator->AddUnsortedFeatures({all.begin() + 7, all.begin() + 20});
  iterator->AddSortedFeatures({});
  iterator->AddUnsortedFeatures({all.begin() + 20, all.end()});
  CHECK(iterator->list_count() == 3);
  // Peek gives the highest rank, 29, without moving the iterator.
  CHECK(iterator->Peek() == all.back());
  CHECK(iterator->GetAllFeatures().size() == 30);
  CHECK(iterator->Contains(all[3]));
  // Contains compares features by identity, so a new feature with the same rank 3 is not found.
  CHECK_FALSE(iterator->Contains(Ranked(3)));

  const auto merged = Drain(*iterator);
  std::vector<std::shared_ptr<LabelableFeature>> expected(all.rbegin(), all.rend());
  CHECK(merged == expected);
  // A drained iterator gives null instead of a feature.
  CHECK(iterator->Next() == nullptr);

  SUBCASE("lists are refused once iteration has begun, and taken again after a reset") {
    // Refused because Drain has already begun the iteration; the list count stays three.
    iterator->AddSortedFeatures({Ranked(100)});
    CHECK(iterator->list_count() == 3);
    iterator->Reset();
    iterator->AddSortedFeatures({Ranked(100)});
    CHECK(iterator->list_count() == 4);
    const auto again = Drain(*iterator);
    // Reset rewinds the lists already held, so the 30 old features are drained again together with
    // the one new feature.
    CHECK(again.size() == 31);
    CHECK(again.front()->rank() == 100);
  }
  SUBCASE("one feature in two lists comes once from each") {
    auto twice = base::MakeReffed<RankMergingFeatureIterator>();
    twice->AddSortedFeatures({all[5]});
    twice->AddSortedFeatures({all[5], all[1]});
    // Nothing is removed as a duplicate: the shared feature comes once per list, and rank 5 still
    // precedes rank 1.
    CHECK(Drain(*twice) == std::vector<std::shared_ptr<LabelableFeature>>{all[5], all[5], all[1]});
  }
}

}  // namespace
}  // namespace krvcore::vector
