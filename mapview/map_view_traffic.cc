#include "mapview/map_view.h"

#include "mapview/tiles_entity_provider.h"
#include "tiles/tile_coordinate_generator.h"
#include "tiles/tile_type.h"
#include "tileservice/tile_service_registry.h"

void KRVMapView::setTrafficEnabled(bool enabled) {
  RequireMainThread();
  if (enabled == trafficEnabled_) return;
  trafficEnabled_ = enabled;
  updateTraffic();
}

// Only a map of no type at all goes without traffic; satellite and hybrid keep it. A snapshot
// taken before the change is drawn would show the map without it: the map is not ready until the
// next frames have run.
void KRVMapView::updateTraffic() {
  const bool wanted = trafficEnabled_ && mapType_ != kKRVTypeNone;
  if (wanted) {
    if (trafficOverlay_ || !tilesEntityProvider_) return;
    trafficOverlay_ = tileProviderForTileType(KRVTileTypeTraffic());
    if (!trafficOverlay_) return;
    tilesEntityProvider_->addOverlayTileProvider(trafficOverlay_);
    markSnapshotNotReady();
    KRVRecordSDKEvent(kKRVSDKEventMapSetTrafficEnabled);
  } else if (trafficOverlay_) {
    tilesEntityProvider_->removeOverlayTileProvider(trafficOverlay_);
    trafficOverlay_ = nullptr;
    markSnapshotNotReady();
    KRVRecordSDKEvent(kKRVSDKEventMapSetTrafficDisabled);
  }
}

std::shared_ptr<KRVGLTileProvider> KRVMapView::tileProviderForTileType(
    const std::shared_ptr<KRVTileType>& tileType,
    std::shared_ptr<KRVGLTileCoordsGenerator> generator) {
  auto registry = services_->tileServiceRegistry();
  if (!tileProviderMaker_ || !registry) return nullptr;
  auto service = registry->tileServiceForTileType(tileType);
  if (!service) return nullptr;
  if (!generator) {
    generator = KRVGLTileCoordsGenerator::generatorForTileTypeForZoomTable(
        tileType, services_->zoomTableSource());
  }
  return tileProviderMaker_->vectorTileProvider(std::move(service), std::move(generator),
                                                services_->tileRequestCoordinator(), true);
}
