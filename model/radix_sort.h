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
  for (int shift = 0; shift < 64; shift += 8) {
    size_t counts[256] = {};
    for (const T& item : *items) ++counts[(keyOf(item) >> shift) & 0xFF];
    if (counts[(keyOf((*items)[0]) >> shift) & 0xFF] == n) continue;  // one value: no change
    size_t start = 0;
    for (size_t& c : counts) {
      const size_t count = c;
      c = start;
      start += count;
    }
    for (const T& item : *items) (*scratch)[counts[(keyOf(item) >> shift) & 0xFF]++] = item;
    items->swap(*scratch);
  }
}

}  // namespace krvcore::model
