#pragma once

// Test helper: an analytics logger that counts what it hears (included by tests only).

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "services/analytics_logger.h"

namespace services_test {

// Counts the elapsed times reported under each counter name; timers may report from any thread.
class RecordingAnalyticsLogger : public KRVAnalyticsLogger {
 public:
  void logCounterIncrement(const std::optional<std::string>&, int64_t, int64_t,
                           const std::optional<platform::Value>&) override {}
  void logElapsedTime(int64_t, const std::optional<std::string>& counterName,
                      const std::optional<platform::Value>&) override {
    std::lock_guard lock(mutex_);
    ++times_[counterName.value_or("")];
  }
  int times(const std::string& counterName) const {
    std::lock_guard lock(mutex_);
    auto it = times_.find(counterName);
    return it == times_.end() ? 0 : it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, int> times_;
};

}  // namespace services_test
