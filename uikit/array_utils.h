#pragma once

#include <algorithm>
#include <functional>
#include <numeric>
#include <span>
#include <vector>

#include "platform/foundation/exception.h"

// Small helpers over vectors, named as the kits call them.

// The function's result for each element, in order.
template <typename T, typename F>
auto KRVx_zov_arrayByMappingObjects(std::span<const T> items, F map) {
  std::vector<std::invoke_result_t<F, const T&>> out;
  out.reserve(items.size());
  for (const auto& item : items) out.push_back(map(item));
  return out;
}

// Whether some element, or every element, passes the test (element, index); an empty array
// passes "every".
template <typename T, typename F>
bool KRVx_zov_anyObjectPassesTest(std::span<const T> items, F test) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (test(items[i], i)) return true;
  }
  return false;
}
template <typename T, typename F>
bool KRVx_zov_allObjectsPassTest(std::span<const T> items, F test) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (!test(items[i], i)) return false;
  }
  return true;
}

// The elements, in order, that the predicate (element, index) keeps.
template <typename T, typename F>
std::vector<T> KRVx_zov_filteredArrayUsingPredicate(std::span<const T> items, F keep) {
  std::vector<T> out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (keep(items[i], i)) out.push_back(items[i]);
  }
  return out;
}

// Sorts the objects by the keys at the same indices (stable; `less` compares two keys) and
// returns the first keys.size() objects in that order. Raises NSInvalidArgumentException when
// there are fewer objects than keys.
template <typename K, typename T, typename Less>
std::vector<T> KRVx_zov_sortArray(const std::vector<K>& keys, const std::vector<T>& objects,
                                  Less less) {
  if (objects.size() < keys.size()) {
    throw platform::Exception(platform::kInvalidArgumentException,
                              "fewer objects than sort keys");
  }
  std::vector<size_t> order(keys.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return less(keys[a], keys[b]); });
  std::vector<T> out;
  out.reserve(order.size());
  for (size_t index : order) out.push_back(objects[index]);
  return out;
}
