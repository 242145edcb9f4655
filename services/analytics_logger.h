#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

// Receives the engine's counter increments and elapsed times. No implementation exists in the
// SDK: counters and timers are made without one and report nowhere.
class KRVAnalyticsLogger {
 public:
  virtual ~KRVAnalyticsLogger() = default;
  virtual void logCounterIncrement(const std::optional<std::string>& counterName, int64_t bucket,
                                   int64_t amount,
                                   const std::optional<platform::Value>& dimensions) = 0;
  virtual void logElapsedTime(int64_t milliseconds, const std::optional<std::string>& counterName,
                              const std::optional<platform::Value>& dimensions) = 0;
};
