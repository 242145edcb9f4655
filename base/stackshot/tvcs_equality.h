#pragma once

#include <memory>
#include <vector>

// Equality tests that treat absent values (null pointers) the way the interface layer's nil does.

// True for the same pointer (two nulls included), false when exactly one is null, otherwise
// whether the values are equal.
template <typename T>
bool KRVx_TVCSAreEqualOrBothNil(const T* a, const T* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  return *a == *b;
}
template <typename T>
bool KRVx_TVCSAreEqualOrBothNil(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
  return KRVx_TVCSAreEqualOrBothNil<T>(a.get(), b.get());
}

// True when both arrays have no elements (a null array counts as empty), otherwise as above.
template <typename T>
bool KRVx_TVCSAreArraysEqualOrBothEmpty(const std::vector<T>* a, const std::vector<T>* b) {
  const bool aEmpty = a == nullptr || a->empty();
  const bool bEmpty = b == nullptr || b->empty();
  if (aEmpty && bEmpty) return true;
  return KRVx_TVCSAreEqualOrBothNil(a, b);
}

inline bool KRVx_TVCSAreBoolsEqual(bool a, bool b) { return a == b; }
