#pragma once

#include <cstdint>

#include "base/engine_mutex.h"
#include "base/lru_cache.h"
#include "labels/label_deduping_rule.h"

namespace krvcore {
namespace vector {

// Wraps a rule and remembers its answer per group, so an unchanged group is deduplicated once.
// Dedup runs on the labelling worker and ClearCache on the rendering thread, so every cache
// operation takes the rule's own mutex.
class CachingDedupingRule : public LabelDedupingRule {
 public:
  struct CacheKey {
    explicit CacheKey(const LabelableFeatureSet& group);
    LabelableFeatureSet features;
    uint64_t hash = 0;
    bool operator==(const CacheKey& other) const;
  };
  struct CacheKeyHash {
    size_t operator()(const CacheKey& key) const { return static_cast<size_t>(key.hash); }
  };

  static constexpr uint64_t kCapacity = 100;

  explicit CachingDedupingRule(const base::reffed_ptr<LabelDedupingRule>& inner);

  std::string DedupingKeyForFeature(
      const std::shared_ptr<LabelableFeature>& feature) const override;
  void Dedup(const LabelableFeatureSet& group, LabelableFeatureSet* kept) override;
  void ClearCache();
  void RemoveEntriesForFeature(const std::shared_ptr<LabelableFeature>& feature);

  const base::reffed_ptr<LabelDedupingRule>& inner() const { return inner_; }
  size_t cache_size();

 protected:
  ~CachingDedupingRule() override = default;

 private:
  const base::reffed_ptr<LabelDedupingRule> inner_;
  base::KRVx_Mutex mutex_;
  // A null value is a miss, so a rule that keeps nothing of a group is cached too.
  utils::LRUCache<CacheKey, std::shared_ptr<const LabelableFeatureSet>, CacheKeyHash> cache_;
};

}  // namespace vector
}  // namespace krvcore
