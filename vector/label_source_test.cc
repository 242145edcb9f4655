/*
 * Tests that label sources compare and hash by name and both flags. It also checks that a source
 * set keeps one of each equal value, ignores null, reports probe slots and empties on Clear.
 */
#include "vector/label_source.h"

#include <doctest/doctest.h>

namespace krvcore::vector {
namespace {

base::reffed_ptr<LabelSource> Source(const std::string& name, bool indoor = false,
                                     bool unfiltered = false) {
  return base::MakeReffed<LabelSource>(name, indoor, unfiltered);
}

TEST_CASE("label sources are equal by name and flags and a set holds one of equal ones") {
  const auto a = Source("KRVTileProvider:vector:0");
  const auto same = Source("KRVTileProvider:vector:0");
  const auto indoor = Source("KRVTileProvider:vector:0", true, false);
  const auto unfiltered = Source("KRVTileProvider:vector:0", false, true);
  const auto other = Source("KRVTileProvider:vector:1");

  CHECK(a->IsEqual(*same));
  CHECK(a->HashCode() == same->HashCode());
  CHECK_FALSE(a->IsEqual(*indoor));
  CHECK_FALSE(a->IsEqual(*unfiltered));
  CHECK_FALSE(a->IsEqual(*other));
  // The expected hashes follow the bit layout: indoor xors in 1 and unfiltered xors in 2.
  CHECK(a->HashCode() == ((std::hash<std::string>()(a->name()) * 31) ^ 0));
  CHECK(indoor->HashCode() == ((std::hash<std::string>()(a->name()) * 31) ^ 1));
  CHECK(unfiltered->HashCode() == ((std::hash<std::string>()(a->name()) * 31) ^ 2));

  LabelSourceSet set;
  set.Add(a);
  // same equals a and nullptr is ignored, so only a and indoor are stored, giving a size of 2.
  set.Add(same);
  set.Add(indoor);
  set.Add(nullptr);
  CHECK(set.size() == 2);
  CHECK(set.Contains(same));
  CHECK(set.Contains(indoor));
  CHECK_FALSE(set.Contains(unfiltered));
  CHECK_FALSE(set.Contains(nullptr));

  uint64_t slot = 0;
  CHECK(set.Find(same, &slot));
  // An equal source is found under the key of the first one added, which is a's own hash.
  CHECK(slot == a->HashCode());
  CHECK_FALSE(set.Find(other, &slot));
  // The check expects other's hash to be a free key, so a miss reports that hash unchanged as the
  // slot.
  CHECK(slot == other->HashCode());

  set.Clear();
  CHECK(set.empty());
  // After Clear the slot map is empty too, so a source that was present is no longer found.
  CHECK_FALSE(set.Contains(a));
}

}  // namespace
}  // namespace krvcore::vector
