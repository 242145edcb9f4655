#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace krvcore::model {

// Sorts by an unsigned 64-bit key, least significant byte first, skipping the bytes that all
// keys share; stable. Linear in the count, so large rings sort in a fraction of a comparison
// sort's time; below a few hundred items the comparison sort wins and is used instead.
template <class T, class KeyOf>
void SortByKey(std::vector<T>* items, std::vector<T>* scratch, KeyOf keyOf) {
  const size_t n = items->size();
  if (n < 256) {
    std::stable_sort(items->begin(), items->end(),
                     [&](const T& l, const T& r) { return keyOf(l) < keyOf(r); });
    return;
  }
  scratch->resize(n);
  // One pass counts every byte position at once; 32-bit counts, as rings are indexed by int.
  uint32_t counts[8][256] = {};
  for (const T& item : *items) {
    const uint64_t key = keyOf(item);
    for (int b = 0; b < 8; ++b) ++counts[b][(key >> (8 * b)) & 0xFF];
  }
  const uint64_t firstKey = keyOf((*items)[0]);
  for (int b = 0; b < 8; ++b) {
    const int shift = 8 * b;
    if (counts[b][(firstKey >> shift) & 0xFF] == n) continue;  // one value: no change
    uint32_t start = 0;
    for (uint32_t& c : counts[b]) {
      const uint32_t count = c;
      c = start;
      start += count;
    }
    for (const T& item : *items) (*scratch)[counts[b][(keyOf(item) >> shift) & 0xFF]++] = item;
    items->swap(*scratch);
  }
}

}  // namespace krvcore::model
