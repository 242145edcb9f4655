#pragma once

#include <cstddef>
#include <set>
#include <unordered_map>

#include "model/indoor_id.h"

// Indoor code names a building or a level by its fingerprint alone: the same level reaches the
// client under several cell ids. IndoorID's own operators also look at the cell id, so every
// container of this subsystem uses these.
struct KRVIndoorIDHash {
  size_t operator()(const krvcore::model::IndoorID& id) const {
    return static_cast<size_t>(id.hash());
  }
};
struct KRVIndoorIDEqual {
  bool operator()(const krvcore::model::IndoorID& a, const krvcore::model::IndoorID& b) const {
    return a.fingerprint() == b.fingerprint();
  }
};
struct KRVIndoorIDLess {
  bool operator()(const krvcore::model::IndoorID& a, const krvcore::model::IndoorID& b) const {
    return a.fingerprint() < b.fingerprint();
  }
};

inline bool KRVIndoorIDsMatch(const krvcore::model::IndoorID& a,
                              const krvcore::model::IndoorID& b) {
  return KRVIndoorIDEqual()(a, b);
}

// Ordered by fingerprint, one member per fingerprint.
using KRVIndoorIDOrderedSet = std::set<krvcore::model::IndoorID, KRVIndoorIDLess>;

template <typename Value>
using KRVIndoorIDMap =
    std::unordered_map<krvcore::model::IndoorID, Value, KRVIndoorIDHash, KRVIndoorIDEqual>;
