#include "mapview/analytics_tile_prep_timing.h"

namespace {

class AnalyticsTilePrepTimer : public KRVTilePrepTimer {
 public:
  explicit AnalyticsTilePrepTimer(std::unique_ptr<KRVAnalyticsTimer> timer)
      : timer_(std::move(timer)) {}
  void start() override { timer_->start(); }
  void stopAndLogTime() override { timer_->stopAndLogTime(); }

 private:
  const std::unique_ptr<KRVAnalyticsTimer> timer_;
};

}  // namespace

std::unique_ptr<KRVTilePrepTimer> KRVAnalyticsTilePrepTiming::makeTilePrepTimer() const {
  // Only copied, never started, the template is safe to read from every tile thread.
  return std::make_unique<AnalyticsTilePrepTimer>(analytics_->tilePrepTimer().copy());
}
