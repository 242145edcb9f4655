#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace krvcore {
namespace utils {
namespace detail {

// The storage both LRU caches share: a hash map that owns the entries and a doubly linked
// recency list through them, oldest to youngest. Every link and unlink counts as a mutation.
template <class Key, class Value, class Hash>
class LRUList {
 public:
  struct Entry {
    Key key;
    Value value;
    Entry* older = nullptr;
    Entry* younger = nullptr;
  };

  LRUList() { map_.max_load_factor(1.0f); }
  LRUList(const LRUList&) = delete;
  LRUList& operator=(const LRUList&) = delete;

  size_t size() const { return map_.size(); }
  Entry* oldest() const { return oldest_; }
  Entry* youngest() const { return youngest_; }
  uint64_t mutations() const { return mutations_; }

  Entry* Find(const Key& key) const {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : it->second.get();
  }

  // Adds a new key at the youngest end. The key must not be present.
  Entry* Insert(const Key& key, Value value) {
    auto entry = std::make_unique<Entry>(Entry{key, std::move(value)});
    Entry* raw = entry.get();
    map_.emplace(key, std::move(entry));
    Link(raw);
    return raw;
  }

  // Moves the entry to the youngest end.
  void Promote(Entry* entry) {
    if (entry == youngest_) return;
    Unlink(entry);
    Link(entry);
  }

  // Takes the entry out of the list and the map; the caller owns it.
  std::unique_ptr<Entry> Remove(Entry* entry) {
    Unlink(entry);
    auto it = map_.find(entry->key);
    std::unique_ptr<Entry> owned = std::move(it->second);
    map_.erase(it);
    return owned;
  }

  // Walks from the oldest entry while more than target entries remain, removing every entry
  // whose key is not reserved. Reserved entries keep their place, so when every remaining entry
  // is reserved the count stays above the target. Returns the removed entries, oldest first.
  template <class IsReserved>
  std::vector<std::unique_ptr<Entry>> Trim(uint64_t target, IsReserved&& is_reserved) {
    std::vector<std::unique_ptr<Entry>> removed;
    Entry* entry = oldest_;
    while (entry != nullptr && map_.size() > target) {
      Entry* next = entry->younger;
      if (!is_reserved(entry->key)) removed.push_back(Remove(entry));
      entry = next;
    }
    return removed;
  }

  // Frees every entry without reporting any.
  void Clear() {
    oldest_ = youngest_ = nullptr;
    mutations_ += map_.size();
    map_.clear();
  }

  std::vector<Key> Keys() const {
    std::vector<Key> keys;
    keys.reserve(map_.size());
    for (Entry* e = oldest_; e != nullptr; e = e->younger) keys.push_back(e->key);
    return keys;
  }

  // 0 when consistent, else the code of the first inconsistency found (see KRVLRUCache).
  template <class IsReserved>
  int IntegrityCheck(uint64_t max_entries, IsReserved&& is_reserved) const {
    const size_t count = map_.size();
    if (count > max_entries) {
      uint64_t reserved = 0;
      for (const auto& [key, entry] : map_) reserved += is_reserved(key) ? 1 : 0;
      if (reserved < max_entries) return 2;
    }
    if (count == 0) return (oldest_ != nullptr || youngest_ != nullptr) ? 3 : 0;
    if (oldest_ == nullptr || youngest_ == nullptr) return 4;
    if (count == 1 && oldest_ != youngest_) return 5;
    const Entry* previous = nullptr;
    const Entry* entry = oldest_;
    for (size_t i = 0; i < count; ++i) {
      if (entry == nullptr) return 6;
      if (entry->older != nullptr && entry->older->younger != entry) return 7;
      if (entry->older != previous) return 8;
      if (Find(entry->key) != entry) return 9;
      previous = entry;
      entry = entry->younger;
    }
    if (entry != nullptr) return 10;
    if (previous != youngest_) return 11;
    return 0;
  }

 private:
  void Link(Entry* entry) {
    entry->older = youngest_;
    entry->younger = nullptr;
    if (youngest_ != nullptr) youngest_->younger = entry;
    youngest_ = entry;
    if (oldest_ == nullptr) oldest_ = entry;
    ++mutations_;
  }

  void Unlink(Entry* entry) {
    if (entry->older != nullptr) entry->older->younger = entry->younger;
    if (entry->younger != nullptr) entry->younger->older = entry->older;
    if (oldest_ == entry) oldest_ = entry->younger;
    if (youngest_ == entry) youngest_ = entry->older;
    entry->older = entry->younger = nullptr;
    ++mutations_;
  }

  std::unordered_map<Key, std::unique_ptr<Entry>, Hash> map_;
  Entry* oldest_ = nullptr;
  Entry* youngest_ = nullptr;
  uint64_t mutations_ = 0;
};

}  // namespace detail
}  // namespace utils
}  // namespace krvcore
