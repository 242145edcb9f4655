#pragma once

#include <memory>

#include "services/analytics_timer.h"

// The engine's three standing timers: frame time, tile preparation and tile unpacking.
class KRVAnalytics {
 public:
  explicit KRVAnalytics(const std::shared_ptr<KRVAnalyticsLogger>& analyticsLogger);

  KRVAnalyticsTimer& frameTimer() { return frameTimer_; }
  KRVAnalyticsTimer& tilePrepTimer() { return tilePrepTimer_; }
  KRVAnalyticsTimer& tileUnpackTimer() { return tileUnpackTimer_; }

 private:
  KRVAnalyticsTimer frameTimer_;
  KRVAnalyticsTimer tilePrepTimer_;
  KRVAnalyticsTimer tileUnpackTimer_;
};
