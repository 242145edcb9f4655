#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/lru_list.h"
#include "base/reservations.h"
#include "platform/foundation/exception.h"

template <class Key, class Object, class Hash>
class KRVLRUCache;

// Told of every object that leaves a cache or is replaced in it.
template <class Key, class Object, class Hash = std::hash<Key>>
class KRVLRUCacheDelegate {
 public:
  virtual ~KRVLRUCacheDelegate() = default;
  virtual void cache(KRVLRUCache<Key, Object, Hash>& cache, const Key& removedKey,
                     const std::shared_ptr<Object>& object) = 0;
};

// The interface layer's least-recently-used cache of shared objects by copied keys. It counts
// entries, evicts from the oldest end and never evicts a key that some client has reserved. Not
// locked: owners that share one between threads serialise every call.
template <class Key, class Object, class Hash = std::hash<Key>>
class KRVLRUCache {
 public:
  using Delegate = KRVLRUCacheDelegate<Key, Object, Hash>;
  using KeySet = std::unordered_set<Key, Hash>;

  // A cache of that capacity, or null when the capacity is 0.
  static std::shared_ptr<KRVLRUCache> create(uint64_t maxEntries, std::string cacheName) {
    if (maxEntries == 0) return nullptr;
    return std::make_shared<KRVLRUCache>(maxEntries, std::move(cacheName));
  }

  // Prefer create(); a capacity of 0 is refused here with NSInvalidArgumentException.
  KRVLRUCache(uint64_t maxEntries, std::string cacheName)
      : maxEntries_(maxEntries), cacheName_(std::move(cacheName)) {
    if (maxEntries == 0) {
      throw platform::Exception(platform::kInvalidArgumentException,
                                "KRVLRUCache needs a capacity of at least one entry");
    }
  }
  KRVLRUCache(const KRVLRUCache&) = delete;
  KRVLRUCache& operator=(const KRVLRUCache&) = delete;

  size_t count() const { return list_.size(); }
  // Oldest first.
  std::vector<Key> allKeys() const { return list_.Keys(); }
  std::vector<std::shared_ptr<Object>> allObjects() const {
    std::vector<std::shared_ptr<Object>> objects;
    objects.reserve(list_.size());
    for (auto* e = list_.oldest(); e != nullptr; e = e->younger) objects.push_back(e->value);
    return objects;
  }

  // Stores the object as the youngest entry. Replacing a key reports the old object to the
  // delegate and never evicts another entry. A null object is refused, as a miss reads as null.
  void setObject(std::shared_ptr<Object> object, const Key& key) {
    if (!object) {
      throw platform::Exception(platform::kInvalidArgumentException,
                                "KRVLRUCache setObject: object cannot be nil");
    }
    if (auto* entry = list_.Find(key)) {
      list_.Promote(entry);
      entry->key = key;
      std::shared_ptr<Object> old = std::exchange(entry->value, std::move(object));
      Notify(key, old);
      return;
    }
    trimToTargetSize(maxEntries_ - 1);
    list_.Insert(key, std::move(object));
  }

  // Lookup that makes the key the youngest.
  std::shared_ptr<Object> objectForKey(const Key& key) {
    auto* entry = list_.Find(key);
    if (entry == nullptr) {
      ++missCounter_;
      return nullptr;
    }
    ++hitCounter_;
    list_.Promote(entry);
    return entry->value;
  }

  // Lookup that leaves recency alone (it still counts a hit or a miss).
  std::shared_ptr<Object> findObjectForKey(const Key& key) {
    auto* entry = list_.Find(key);
    ++(entry == nullptr ? missCounter_ : hitCounter_);
    return entry == nullptr ? nullptr : entry->value;
  }

  // The removed object, or null when the key was absent.
  std::shared_ptr<Object> removeObjectForKey(const Key& key) {
    auto* entry = list_.Find(key);
    return entry == nullptr ? nullptr : RemoveEntry(entry);
  }
  std::shared_ptr<Object> removeOldestObject() {
    return list_.oldest() == nullptr ? nullptr : RemoveEntry(list_.oldest());
  }
  std::shared_ptr<Object> removeYoungestObject() {
    return list_.youngest() == nullptr ? nullptr : RemoveEntry(list_.youngest());
  }

  void removeAllUnreservedObjects() { trimToTargetSize(0); }
  // Forgets every reservation, then removes everything (each removal counts as an ejection).
  void removeAllObjects() {
    reservations_.removeAllReservations();
    trimToTargetSize(0);
  }

  // Reserving or cancelling trims to the capacity, so entries that only a cancelled
  // reservation kept beyond it go at once.
  void reserveSet(const KeySet& keys, const void* client) {
    reservations_.reserveSet(keys, client);
    trimToTargetSize(maxEntries_);
  }
  void cancelReservationForClient(const void* client) {
    reservations_.cancelReservationForClient(client);
    trimToTargetSize(maxEntries_);
  }

  // Evicts unreserved entries from the oldest end until at most target remain.
  void trimToTargetSize(uint64_t target) {
    auto removed = list_.Trim(target, [this](const Key& k) { return reservations_.isReserved(k); });
    ejectCounter_ += removed.size();
    // Told once the list is consistent again, so a delegate may look at the cache.
    for (const auto& entry : removed) Notify(entry->key, entry->value);
  }

  void resetCounters() { hitCounter_ = missCounter_ = ejectCounter_ = 0; }
  float hitRatio() const {
    const uint64_t lookups = hitCounter_ + missCounter_;
    return lookups == 0 ? 0.0f : static_cast<float>(hitCounter_) / static_cast<float>(lookups);
  }

  // 0 when consistent; otherwise 2 (over capacity with fewer reserved entries than the capacity),
  // 3 (no entries but a list end set), 4 (entries but a list end missing), 5 (one entry, ends
  // differ), 6 (list ends early), 7 (older neighbour does not point back), 8 (older link is not
  // the entry walked before), 9 (map holds another entry for the key), 10 (list goes on past the
  // entries), 11 (last entry walked is not the youngest).
  int integrityCheck() const {
    return list_.IntegrityCheck(maxEntries_,
                                [this](const Key& k) { return reservations_.isReserved(k); });
  }
  bool isValid() const { return integrityCheck() == 0; }

  // Calls body with every key, oldest first. Changing the cache meanwhile, a promoting lookup
  // included, raises NSGenericException.
  template <class Body>
  void enumerateKeys(Body&& body) const {
    const uint64_t marker = list_.mutations();
    for (auto* e = list_.oldest(); e != nullptr;) {
      body(static_cast<const Key&>(e->key));
      if (list_.mutations() != marker) {
        throw platform::Exception(
            "NSGenericException",
            "*** Collection <KRVLRUCache: " + cacheName_ + "> was mutated while being enumerated.");
      }
      e = e->younger;
    }
  }

  uint64_t maxEntries() const { return maxEntries_; }
  const std::string& cacheName() const { return cacheName_; }
  std::shared_ptr<Delegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<Delegate>& delegate) { delegate_ = delegate; }
  uint64_t hitCounter() const { return hitCounter_; }
  uint64_t missCounter() const { return missCounter_; }
  uint64_t ejectCounter() const { return ejectCounter_; }
  uint64_t mutationsCounter() const { return list_.mutations(); }
  bool isTuning() const { return tuning_; }
  void setTuning(bool tuning) { tuning_ = tuning; }

 private:
  using detail_list = krvcore::utils::detail::LRUList<Key, std::shared_ptr<Object>, Hash>;

  std::shared_ptr<Object> RemoveEntry(typename detail_list::Entry* entry) {
    auto removed = list_.Remove(entry);
    Notify(removed->key, removed->value);
    return removed->value;
  }

  void Notify(const Key& key, const std::shared_ptr<Object>& object) {
    if (auto delegate = delegate_.lock()) delegate->cache(*this, key, object);
  }

  const uint64_t maxEntries_;
  const std::string cacheName_;
  std::weak_ptr<Delegate> delegate_;
  KRVReservations<Key, Hash> reservations_;
  detail_list list_;
  uint64_t hitCounter_ = 0;
  uint64_t missCounter_ = 0;
  uint64_t ejectCounter_ = 0;
  bool tuning_ = false;
};
