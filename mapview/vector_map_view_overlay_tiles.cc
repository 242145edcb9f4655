// The application's raster layers over the map go to the tiles provider, above its own layers.

#include <memory>

#include "mapview/tiles_entity_provider.h"
#include "mapview/vector_map_view.h"

namespace {

KRVTilesEntityProvider* TilesProvider(const KRVVectorMapView& view) {
  return dynamic_cast<KRVTilesEntityProvider*>(view.tilesEntityProvider().get());
}

}  // namespace

void KRVVectorMapView::addOverlayTileProvider(const std::shared_ptr<KRVGLTileProvider>& provider) {
  if (auto* tiles = TilesProvider(*this)) tiles->addOverlayTileProvider(provider);
}

void KRVVectorMapView::removeOverlayTileProvider(
    const std::shared_ptr<KRVGLTileProvider>& provider) {
  if (auto* tiles = TilesProvider(*this)) tiles->removeOverlayTileProvider(provider);
}
