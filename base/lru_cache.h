#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/lru_list.h"
#include "base/reservations.h"

namespace krvcore {
namespace utils {

// The engine's least-recently-used cache: counts entries, evicts from the oldest end and skips
// keys a client has reserved. Values are held by copy (counted pointers, identifiers, sets), so
// promotion moves no data. Not locked: users serialise access (the labelling thread, the engine
// mutex).
template <class Key, class Value, class Hash = std::hash<Key>>
class LRUCache {
 public:
  explicit LRUCache(uint64_t capacity = 1, std::string name = std::string())
      : capacity_(capacity), name_(std::move(name)) {}
  // Frees every entry without calling OnEject.
  virtual ~LRUCache() = default;
  LRUCache(const LRUCache&) = delete;
  LRUCache& operator=(const LRUCache&) = delete;

  // A copy of the value, refreshing its recency; an empty value on a miss.
  Value GetValue(const Key& key) {
    auto* entry = list_.Find(key);
    if (entry == nullptr) {
      ++misses_;
      return Value();
    }
    ++hits_;
    list_.Promote(entry);
    return entry->value;
  }

  // Stores the value as the youngest entry. Replacing a key reports the old value through
  // OnEject and never evicts another entry. With capacity 0 only reserved keys are kept.
  void SetValue(const Key& key, const Value& value) {
    if (auto* entry = list_.Find(key)) {
      list_.Promote(entry);
      Value old = std::exchange(entry->value, value);
      OnEject(key, old);
      return;
    }
    TrimToTargetSize(capacity_ == 0 ? 0 : capacity_ - 1);
    list_.Insert(key, value);
    if (capacity_ == 0) TrimToTargetSize(0);
  }

  // Removes one key if present, reporting it through OnEject.
  void RemoveInternal(const Key& key) {
    auto* entry = list_.Find(key);
    if (entry == nullptr) return;
    auto removed = list_.Remove(entry);
    OnEject(removed->key, removed->value);
  }

  // Evicts unreserved entries from the oldest end until at most target remain.
  void TrimToTargetSize(uint64_t target) {
    auto removed = list_.Trim(target, [this](const Key& key) { return IsReserved(key); });
    ejections_ += static_cast<uint32_t>(removed.size());
    // Reported once the list is consistent again, so a hook may look at the cache.
    for (const auto& entry : removed) OnEject(entry->key, entry->value);
  }

  // The users' clearing step: reservations go first, then every entry.
  void Clear() {
    reservations_.removeAllReservations();
    TrimToTargetSize(0);
  }

  // Keys from the oldest to the youngest.
  std::vector<Key> GetAllKeys() const { return list_.Keys(); }

  // No user in the system reserves engine keys; these keep the reservation rule usable.
  void ReserveKeys(const std::unordered_set<Key, Hash>& keys, const void* client) {
    reservations_.reserveSet(keys, client);
  }
  void CancelReservation(const void* client) {
    reservations_.cancelReservationForClient(client);
    TrimToTargetSize(capacity_);
  }
  bool IsReserved(const Key& key) const { return reservations_.isReserved(key); }

  uint64_t capacity() const { return capacity_; }
  void set_capacity(uint64_t capacity) { capacity_ = capacity; }
  const std::string& name() const { return name_; }
  size_t size() const { return list_.size(); }
  uint32_t mutations() const { return static_cast<uint32_t>(list_.mutations()); }
  uint32_t hits() const { return hits_; }
  uint32_t misses() const { return misses_; }
  uint32_t ejections() const { return ejections_; }
  // 0 when the entries and the recency list agree (codes as for KRVLRUCache).
  int IntegrityCheck() const {
    return list_.IntegrityCheck(capacity_, [this](const Key& key) { return IsReserved(key); });
  }

 protected:
  // Called for every value that leaves the cache or is replaced; empty here.
  virtual void OnEject(const Key& key, const Value& value) {
    static_cast<void>(key);
    static_cast<void>(value);
  }

 private:
  uint64_t capacity_;
  std::string name_;
  KRVReservations<Key, Hash> reservations_;
  detail::LRUList<Key, Value, Hash> list_;
  uint32_t hits_ = 0;
  uint32_t misses_ = 0;
  uint32_t ejections_ = 0;
};

}  // namespace utils
}  // namespace krvcore
