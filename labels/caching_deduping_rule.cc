/*
 * Memoises an inner deduping rule per exact feature group in an LRU cache of up to 100 entries,
 * guarded by a mutex. Dedup fills kept either from a cache hit or from a fresh run of the inner
 * rule. ClearCache and RemoveEntriesForFeature drop stale answers.
 */
#include "labels/caching_deduping_rule.h"

namespace krvcore {
namespace vector {

CachingDedupingRule::CacheKey::CacheKey(const LabelableFeatureSet& group) : features(group) {
  for (const auto& feature : features) {
    // The hash depends on the set's iteration order and the features' addresses. operator== still
    // compares the full sets, so colliding hashes never mix groups.
    hash = hash * 31 + static_cast<uint64_t>(reinterpret_cast<uintptr_t>(feature.get()));
  }
}

bool CachingDedupingRule::CacheKey::operator==(const CacheKey& other) const {
  return hash == other.hash && features == other.features;
}

CachingDedupingRule::CachingDedupingRule(const base::reffed_ptr<LabelDedupingRule>& inner)
    : LabelDedupingRule(inner->name() + "(caching)"),
      inner_(inner),
      cache_(kCapacity, inner->name()) {}

std::string CachingDedupingRule::DedupingKeyForFeature(
    const std::shared_ptr<LabelableFeature>& feature) const {
  return inner_->DedupingKeyForFeature(feature);
}

void CachingDedupingRule::Dedup(const LabelableFeatureSet& group, LabelableFeatureSet* kept) {
  const CacheKey key(group);
  {
    base::MutexLock lock(&mutex_);
    if (const auto cached = cache_.GetValue(key)) {
      kept->insert(cached->begin(), cached->end());
      return;
    }
  }
  // The inner rule runs outside the lock: ClearCache never waits for a dedup.
  auto fresh = std::make_shared<LabelableFeatureSet>();
  inner_->Dedup(group, fresh.get());
  {
    base::MutexLock lock(&mutex_);
    // Concurrent misses on one group can each run the inner rule before either stores its answer.
    cache_.SetValue(key, fresh);
  }
  kept->insert(fresh->begin(), fresh->end());
}

void CachingDedupingRule::ClearCache() {
  base::MutexLock lock(&mutex_);
  cache_.Clear();
}

void CachingDedupingRule::RemoveEntriesForFeature(
    const std::shared_ptr<LabelableFeature>& feature) {
  base::MutexLock lock(&mutex_);
  for (const CacheKey& key : cache_.GetAllKeys()) {
    // Any cached group that contains the feature is dropped, whatever else it holds.
    if (key.features.count(feature) != 0) cache_.RemoveInternal(key);
  }
}

size_t CachingDedupingRule::cache_size() {
  base::MutexLock lock(&mutex_);
  return cache_.size();
}

}  // namespace vector
}  // namespace krvcore
