/*
 * Checks the feature table against a std::map through thousands of inserts, several growths,
 * present and absent lookups, a full visit and a clear.
 */
#include "labels/labeler_feature_table.h"

#include <doctest/doctest.h>

#include <map>
#include <random>

namespace krvcore::vector::labeler_feature_table_cases {
namespace {

const LabelableFeature* Feature(uintptr_t i) {
  return reinterpret_cast<const LabelableFeature*>(i);
}

TEST_CASE("the labeller's feature table keeps every record through growth and clearing") {
  LabelerFeatureTable table;
  CHECK(table.Find(Feature(64)) == nullptr);
  std::map<uintptr_t, long> expected;
  std::mt19937_64 random(3);
  // Aligned addresses, close together and far apart, and the null feature.
  for (long i = 0; i < 3000; ++i) {
    // Address 0, multiples of 16 and random multiples of 16; 3000 records need 8192 slots, since
    // the table stays at most half full.
    const uintptr_t address = i == 0 ? 0 : (i % 3 == 0 ? random() & ~uintptr_t{15} : 16 * i);
    table.FindOrAdd(Feature(address)).label = i;
    expected[address] = i;
  }
  // A repeated address overwrites its record, so the size counts distinct addresses.
  CHECK(table.size() == expected.size());
  for (const auto& [address, label] : expected) {
    const LabelerFeatureTable::Record* record = table.Find(Feature(address));
    REQUIRE(record != nullptr);
    CHECK(record->feature == Feature(address));
    CHECK(record->label == label);
    CHECK(record->previous == -1);
    CHECK_FALSE(record->indexed);
  }
  // 8 is never a key: every inserted address is a multiple of 16.
  CHECK(table.Find(Feature(8)) == nullptr);
  size_t visited = 0;
  // Visits only used slots.
  table.ForEach([&](LabelerFeatureTable::Record&) { ++visited; });
  CHECK(visited == expected.size());

  table.Clear();
  CHECK(table.size() == 0);
  CHECK(table.Find(Feature(16)) == nullptr);
  CHECK(table.Find(Feature(0)) == nullptr);
  // A record made again after clearing starts empty.
  CHECK(table.FindOrAdd(Feature(16)).label == -1);
}

}  // namespace
}  // namespace krvcore::vector::labeler_feature_table_cases
