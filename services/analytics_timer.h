#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "services/analytics_logger.h"

// Times one thing on the media clock and reports the elapsed milliseconds under a counter name.
// The logger is held weakly; with none the report is a no-op. Not shared between threads.
class KRVAnalyticsTimer {
 public:
  static constexpr double kStopped = -1.0;

  // The name of counter number counter in the counter table.
  KRVAnalyticsTimer(int32_t counter, const std::shared_ptr<KRVAnalyticsLogger>& analyticsLogger);
  KRVAnalyticsTimer(std::optional<std::string> counterName,
                    const std::shared_ptr<KRVAnalyticsLogger>& analyticsLogger);

  // A stopped timer with the same name and logger.
  std::unique_ptr<KRVAnalyticsTimer> copy() const;

  const std::optional<std::string>& counterName() const { return counterName_; }
  std::shared_ptr<KRVAnalyticsLogger> analyticsLogger() const { return analyticsLogger_.lock(); }
  // Media-clock seconds at start, kStopped when not running.
  double startTime() const { return startTime_; }

  // Starts, or restarts a running timer.
  void start();
  // Milliseconds since start, truncated; meaningless on a stopped timer, which it does not check.
  int64_t elapsedTime() const;
  // Reports the elapsed time, then stops.
  void stopAndLogTime() { stopAndLogTimeWithDimensions(std::nullopt); }
  void stopAndLogTimeWithDimensions(const std::optional<platform::Value>& dimensions);
  void cancel() { startTime_ = kStopped; }
  bool isTimerRunning() const { return startTime_ != kStopped; }

 private:
  std::optional<std::string> counterName_;
  std::weak_ptr<KRVAnalyticsLogger> analyticsLogger_;
  double startTime_ = kStopped;
};
