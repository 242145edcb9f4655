#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Which cache keys each client has reserved. A client is any object, compared by identity (its
// address, not retained): a client cancels its reservation before it goes away. A key is
// reserved while any client's set holds it; caches never evict reserved keys.
//
// No lock of its own: the owner (an LRU cache, the tile memory cache) calls it under the
// owner's lock.
template <class Key, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>>
class KRVReservations {
 public:
  using KeySet = std::unordered_set<Key, Hash, Equal>;

  // Replaces the client's set with a copy of keys.
  void reserveSet(const KeySet& keys, const void* client) {
    map_[client] = keys;
    cache_.reset();
  }

  // Forgets the client's set; a client without one changes nothing.
  void cancelReservationForClient(const void* client) {
    if (map_.erase(client) > 0) cache_.reset();
  }

  bool isReserved(const Key& key) const {
    if (map_.empty()) return false;
    return Union().count(key) > 0;
  }

  // Ascending positions of the items that are reserved.
  std::vector<size_t> indexesOfReservedItemsForArray(const std::vector<Key>& array) const {
    std::vector<size_t> indexes;
    if (map_.empty()) return indexes;
    const KeySet& reserved = Union();
    for (size_t i = 0; i < array.size(); ++i) {
      if (reserved.count(array[i]) > 0) indexes.push_back(i);
    }
    return indexes;
  }

  void removeAllReservations() {
    map_.clear();
    cache_.reset();
  }

  bool hasReservations() const { return !map_.empty(); }

 private:
  // The union is rebuilt on the first query after a change and kept until the next change.
  const KeySet& Union() const {
    if (!cache_) {
      KeySet all;
      for (const auto& [client, keys] : map_) all.insert(keys.begin(), keys.end());
      cache_ = std::move(all);
    }
    return *cache_;
  }

  std::unordered_map<const void*, KeySet> map_;
  mutable std::optional<KeySet> cache_;
};
