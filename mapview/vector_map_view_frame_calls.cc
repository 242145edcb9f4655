// The vector map view's calls about its frames: the analytics' frame and tile timers, the forced
// billing report and the label texture caches.

#include "mapview/vector_map_view.h"

namespace {

// The analytics' frame timer as the renderer view times its frames with it. The analytics are
// held, so the timer lives as long as the view uses it.
class AnalyticsFrameTimer : public KRVFrameTimer {
 public:
  explicit AnalyticsFrameTimer(std::shared_ptr<KRVAnalytics> analytics)
      : analytics_(std::move(analytics)) {}
  void start() override { analytics_->frameTimer().start(); }
  void cancel() override { analytics_->frameTimer().cancel(); }
  void stopAndLogTime() override { analytics_->frameTimer().stopAndLogTime(); }

 private:
  const std::shared_ptr<KRVAnalytics> analytics_;
};

}  // namespace

void KRVVectorMapView::forceSendBillingPoint() {
  if (billingPointRecorder_) billingPointRecorder_->updateCamera(behaviorCamera_, true);
}

void KRVVectorMapView::setAnalytics(std::shared_ptr<KRVAnalytics> analytics) {
  analytics_ = std::move(analytics);
  setFrameTimer(analytics_ ? std::make_shared<AnalyticsFrameTimer>(analytics_) : nullptr);
  if (tilesEntityProvider_) tilesEntityProvider_->setAnalytics(analytics_);
}

void KRVVectorMapView::waitUntilAllGlyphsLoaded() {
  if (textureAtlasesContext_ && textureAtlasesContext_->glyph_cache()) {
    textureAtlasesContext_->glyph_cache()->WaitUntilGlyphsLoaded();
  }
}

void KRVVectorMapView::clearTextureCaches() {
  if (textureAtlasesContext_) textureAtlasesContext_->ClearTextureCaches();
}
