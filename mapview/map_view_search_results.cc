/*
 * Shows search results as an extra tile layer over the base map. setSpotlightDescription keeps a
 * copy of the description and removes the previous search layer's provider. When the map can show
 * tiles, it then adds a new spotlight provider whose every tile request carries the serialized
 * description. updateSpotlightQuery builds a dense-search description from text, and empty text
 * clears the layer. The getter returns a fresh copy each time, so the stored message is never
 * handed out.
 */
#include <atomic>

#include "mapview/map_view.h"
#include "mapview/tiles_entity_provider.h"
#include "proto/messages/search_params.pb.h"
#include "proto/messages/spotlight_description.pb.h"
#include "tiles/tile_coordinate_generator_labeling.h"
#include "tiles/tile_type.h"
#include "tileservice/map_tile_service.h"

namespace {

// Each search layer's labels are a label source of their own, never merged with an earlier
// layer's still fading out.
uint64_t NextLabelSourceDifferentiator() {
  // The counter is a function-local atomic. The pre-increment makes the first value 1, and calls
  // from several threads still get distinct values.
  static std::atomic<uint64_t> counter{0};
  return ++counter;
}

// Copies by parsing the message's serialized bytes, so the result shares no state with the source.
std::shared_ptr<KRVx_KRVLSpotlightDescription> CopyOf(const KRVx_KRVLSpotlightDescription& d) {
  return KRVx_KRVLSpotlightDescription::parseFromData(d.data());
}

}  // namespace

std::shared_ptr<KRVx_KRVLSpotlightDescription> KRVMapView::spotlightDescription() const {
  return spotlightDescription_ ? CopyOf(*spotlightDescription_) : nullptr;
}

void KRVMapView::setSpotlightDescription(
    const std::shared_ptr<const KRVx_KRVLSpotlightDescription>& description) {
  // The old layer goes first, so a cleared or failed update leaves no stale results on the map.
  if (searchLayerProvider_ && tilesEntityProvider_) {
    tilesEntityProvider_->removeOverlayTileProvider(searchLayerProvider_);
    markSnapshotNotReady();
  }
  searchLayerProvider_ = nullptr;
  // A copy: the caller may go on changing its message.
  spotlightDescription_ = description ? CopyOf(*description) : nullptr;
  // Without an entity provider, the description is kept but no layer is made.
  if (!spotlightDescription_ || !tilesEntityProvider_) return;

  // Search results are asked for on the base map's tiles, each request carrying the
  // description.
  auto generator = KRVLabelingGLTileCoordsGenerator::generatorForTileTypeForZoomTable(
      KRVTileTypeBase(), KRVTileTypeBase(), services_->zoomTableSource());
  generator->setRequestParams(std::make_shared<const platform::Value::Dictionary>(
      platform::Value::Dictionary{{kKRVMapTileServiceCoordsSpotlightDescription,
                                   platform::Value(spotlightDescription_->data())}}));
  auto provider = tileProviderForTileType(KRVTileTypeSpotlight(), generator);
  // On a null provider, searchLayerProvider_ stays null and no results show, though the
  // description is kept.
  if (!provider) return;
  provider->setLabelSourceUnlimited(true);
  provider->setExtractIndoorMetadataForLabels(true);
  provider->setLabelSourceDifferentiator(NextLabelSourceDifferentiator());
  searchLayerProvider_ = provider;
  tilesEntityProvider_->addOverlayTileProvider(searchLayerProvider_);
  markSnapshotNotReady();
}

void KRVMapView::updateSpotlightQuery(const std::string& text) {
  // Empty text means no search, so both the layer and the description are cleared.
  if (text.empty()) {
    setSpotlightDescription(nullptr);
    return;
  }
  auto description = KRVx_KRVLSpotlightDescription::message();
  description->searchParams()->setQuery(text);
  description->searchParams()->setIsDense(true);
  setSpotlightDescription(description);
}
