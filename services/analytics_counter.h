#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "services/analytics_logger.h"

// Counts one thing under a counter name of the counter table. The logger is held weakly; with
// none every increment is a no-op.
class KRVAnalyticsCounter {
 public:
  KRVAnalyticsCounter(int32_t counter, const std::shared_ptr<KRVAnalyticsLogger>& analyticsLogger);

  const std::optional<std::string>& counterName() const { return counterName_; }
  std::shared_ptr<KRVAnalyticsLogger> analyticsLogger() const { return analyticsLogger_.lock(); }

  void increment() { incrementBucket(0, 1); }
  void incrementBucket(int64_t bucket) { incrementBucket(bucket, 1); }
  void incrementAmount(int64_t amount) { incrementBucket(0, amount); }
  void incrementBucket(int64_t bucket, int64_t amount) {
    incrementBucket(bucket, amount, std::nullopt);
  }
  void incrementBucket(int64_t bucket, int64_t amount,
                       const std::optional<platform::Value>& dimensions);

 private:
  std::optional<std::string> counterName_;
  std::weak_ptr<KRVAnalyticsLogger> analyticsLogger_;
};
