#pragma once

#include <memory>

#include "services/analytics.h"
#include "vector/tile_prep_timing.h"

// The analytics' tile-preparation timer as the GL tile providers time their tiles: each tile a
// stopped copy of the analytics' timer, reporting to its logger. The analytics are held, so a
// timer made for a tile still in flight when the map drops them stays valid.
class KRVAnalyticsTilePrepTiming : public KRVTilePrepTiming {
 public:
  explicit KRVAnalyticsTilePrepTiming(std::shared_ptr<KRVAnalytics> analytics)
      : analytics_(std::move(analytics)) {}
  std::unique_ptr<KRVTilePrepTimer> makeTilePrepTimer() const override;
  const std::shared_ptr<KRVAnalytics>& analytics() const { return analytics_; }

 private:
  const std::shared_ptr<KRVAnalytics> analytics_;
};
