/*
 * Measures intervals on the platform media clock in whole milliseconds and reports them under a
 * counter-table name to a weakly held logger. start stamps the clock; stopAndLogTime reports the
 * interval and resets the stamp to kStopped.
 */
#include "services/analytics_timer.h"

#include <cmath>
#include <utility>

#include "platform/foundation/time_source.h"
#include "services/skylog_counter_name.h"

KRVAnalyticsTimer::KRVAnalyticsTimer(int32_t counter,
                                     const std::shared_ptr<KRVAnalyticsLogger>& analyticsLogger)
    : KRVAnalyticsTimer(KRVSkylogCounterName(counter), analyticsLogger) {}

KRVAnalyticsTimer::KRVAnalyticsTimer(std::optional<std::string> counterName,
                                     const std::shared_ptr<KRVAnalyticsLogger>& analyticsLogger)
    : counterName_(std::move(counterName)), analyticsLogger_(analyticsLogger) {}

std::unique_ptr<KRVAnalyticsTimer> KRVAnalyticsTimer::copy() const {
  return std::make_unique<KRVAnalyticsTimer>(counterName_, analyticsLogger_.lock());
}

void KRVAnalyticsTimer::start() { startTime_ = platform::MediaTimeSeconds(); }

int64_t KRVAnalyticsTimer::elapsedTime() const {
  // For a start at 1000.0 s read at 1000.0169 s: 0.0169 × 1000 = 16.9, truncated to 16.
  return static_cast<int64_t>(std::trunc((platform::MediaTimeSeconds() - startTime_) * 1000.0));
}

void KRVAnalyticsTimer::stopAndLogTimeWithDimensions(
    const std::optional<platform::Value>& dimensions) {
  if (auto logger = analyticsLogger_.lock()) {
    logger->logElapsedTime(elapsedTime(), counterName_, dimensions);
  }
  // The timer stops even when no logger is left, so isTimerRunning turns false either way.
  startTime_ = kStopped;
}
