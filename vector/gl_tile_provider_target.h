#pragma once

#include <memory>

#include "vector/gl_tile_provider.h"

// One of the provider's three tile service targets (cache-only, network through the
// coordinator, prefetch). Each routes its answers to the matching callback of the provider,
// which it holds weakly: a provider that has gone hears nothing. A target made for a look-up
// without request parameters answers for the coordinates that carry them, so that the answer
// finds the request it belongs to.
class KRVGLTileProvider::Target : public KRVTileServiceTarget {
 public:
  Target(std::weak_ptr<KRVGLTileProvider> provider, Callback callback,
         std::shared_ptr<const KRVTileCoords> answerFor = nullptr)
      : provider_(std::move(provider)), callback_(callback), answerFor_(std::move(answerFor)) {}

  void tileService(KRVTileService& service, const std::shared_ptr<const KRVTileCoords>& answered,
                   KRVTileRequestStatus status, const std::shared_ptr<KRVTile>& tile,
                   const KRVTileList& diffTiles) override {
    auto provider = provider_.lock();
    if (!provider) return;
    const auto& coords = answerFor_ ? answerFor_ : answered;
    switch (callback_) {
      case Callback::kCached:
        provider->tileServiceCachedCoords(service, coords, status, tile, diffTiles);
        break;
      case Callback::kRequested:
        provider->tileServiceRequestedCoords(service, coords, status, tile, diffTiles);
        break;
      case Callback::kPrefetch:
        provider->tileServicePrefetchCoords(service, coords, status, tile, diffTiles);
        break;
    }
  }

 private:
  const std::weak_ptr<KRVGLTileProvider> provider_;
  const Callback callback_;
  const std::shared_ptr<const KRVTileCoords> answerFor_;
};
