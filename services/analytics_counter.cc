/*
 * Resolves the counter number to its table name once, at construction, and forwards each increment
 * to the logger while that logger lives.
 */
#include "services/analytics_counter.h"

#include "services/skylog_counter_name.h"

KRVAnalyticsCounter::KRVAnalyticsCounter(int32_t counter,
                                         const std::shared_ptr<KRVAnalyticsLogger>& analyticsLogger)
    : counterName_(KRVSkylogCounterName(counter)), analyticsLogger_(analyticsLogger) {}

void KRVAnalyticsCounter::incrementBucket(int64_t bucket, int64_t amount,
                                          const std::optional<platform::Value>& dimensions) {
  // Locking the weak logger keeps it alive for the call; once it has been released, the increment
  // is dropped without error.
  if (auto logger = analyticsLogger_.lock()) {
    logger->logCounterIncrement(counterName_, bucket, amount, dimensions);
  }
}
