#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace platform {

// Results of text work (shaping, measuring) kept for the inputs that made them, so that a label
// measured for its height and then laid out and drawn, or scrolled away and back, does the work
// once. The key must hold everything that decides the result. Holds at most `capacity` results,
// dropping the least recently used; shared between threads under one lock, the results
// immutable once made. Callers keep only results of short texts (kKeptTextBytes), so the memory
// held stays small whatever the texts.
// The longest text whose results are kept: labels and list rows, not whole documents.
inline constexpr size_t kKeptTextBytes = 512;

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class TextResultCache {
 public:
  explicit TextResultCache(size_t capacity) : capacity_(capacity) {}

  // The result kept for the key, or the one `make` computes (outside the lock, so a slow result
  // holds up no other thread; two threads may both compute it, with the same answer).
  template <typename Make>
  std::shared_ptr<const Value> find(const Key& key, const Make& make) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (auto found = index_.find(key); found != index_.end()) {
        order_.splice(order_.begin(), order_, found->second);
        return found->second->second;
      }
    }
    auto made = std::make_shared<const Value>(make());
    std::lock_guard<std::mutex> lock(mutex_);
    if (capacity_ == 0 || index_.count(key) != 0) return made;
    if (index_.size() >= capacity_) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
    order_.emplace_front(key, made);
    index_.emplace(key, order_.begin());
    return made;
  }

  size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return index_.size();
  }

 private:
  using Entry = std::pair<Key, std::shared_ptr<const Value>>;
  const size_t capacity_;
  mutable std::mutex mutex_;
  // Most recently used first.
  std::list<Entry> order_;
  std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
};

// Mixes a value's hash into a running one.
template <typename T>
void HashCombine(size_t& seed, const T& value) {
  seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace platform
