/*
 * Connects a map view to its overlays through one KRVMapOverlays, which ensureOn creates and
 * stores as the map's overlay handler. Markers go to the stickers provider. Ground overlays,
 * polylines and polygons go to the markup provider, and tile layers get their own overlay tile
 * providers. An overlay's id is the provider item it is drawn under, with 0 meaning not drawn.
 * updateOverlay hands overlays over and keeps the known, proxy, tappable and accessibility records
 * in step, counting add and remove events. clear sets clearingMarkup_ so detaching overlays skip
 * the providers, which are then emptied in bulk.
 */
#include "overlays/map_overlays.h"

#include <algorithm>
#include <utility>

#include "base/internal_report.h"
#include "mapview/map_view_events.h"
#include "mapview/projection.h"
#include "mapview/ui_settings.h"
#include "mapview/vector_map_view.h"
#include "model/point_2d.h"
#include "overlays/circle.h"
#include "overlays/custom_tile_service.h"
#include "overlays/ground_overlay.h"
#include "overlays/info_window_view.h"
#include "overlays/polygon.h"
#include "overlays/polyline.h"
#include "platform/animation/transaction.h"
#include "platform/location/location_coordinate.h"
#include "platform/ui/gesture_recognizer.h"
#include "renderer/vector_map_passes.h"
#include "tiles/tile_coordinate_generator_multi_zoom.h"
#include "vector/gl_image_tile_provider.h"
#include "vector/gl_tile_provider.h"

namespace {

// Types without an event give nullptr, which CountOnMap ignores.
const KRVSDKEvent* AddEventForType(uint32_t type) {
  switch (type) {
    case kKRVOverlayTypeMarker: return &kKRVSDKEventMapAddMarker;
    case kKRVOverlayTypeGroundOverlay: return &kKRVSDKEventMapAddGroundOverlay;
    case kKRVOverlayTypePolyline: return &kKRVSDKEventMapAddPolyline;
    case kKRVOverlayTypePolygon: return &kKRVSDKEventMapAddPolygon;
    default: return nullptr;
  }
}

const KRVSDKEvent* RemoveEventForType(uint32_t type) {
  switch (type) {
    case kKRVOverlayTypeMarker: return &kKRVSDKEventMapRemoveMarker;
    case kKRVOverlayTypeGroundOverlay: return &kKRVSDKEventMapRemoveGroundOverlay;
    case kKRVOverlayTypePolyline: return &kKRVSDKEventMapRemovePolyline;
    case kKRVOverlayTypePolygon: return &kKRVSDKEventMapRemovePolygon;
    default: return nullptr;
  }
}

// Overlay events go to the map's own service graph, not the shared sink.
void CountOnMap(KRVMapView& map, const KRVSDKEvent* event) {
  if (event && map.services()) map.services()->addAPIEvent(event->code);
}

}  // namespace

void KRVMapOverlays::ensureOn(const std::shared_ptr<KRVMapView>& map) {
  // Nothing happens for a null map or one that already has a handler.
  if (!map || map->overlayHandler()) return;
  auto overlays = std::make_shared<KRVMapOverlays>(map);
  map->setOverlayHandler(overlays);
  // install calls shared_from_this, so it can only run once the object is owned by a shared_ptr,
  // which is why it is not called from the constructor.
  overlays->install(*map);
}

KRVMapOverlays::KRVMapOverlays(const std::shared_ptr<KRVMapView>& /*map*/) {
  overlayLayer_ = platform::Layer::create();
  markupProvider_ =
      KRVMarkupProvider::providerWithPassID(krvcore::renderer::KRVVectorMap::kPassIDMarkup);
  markupProvider_->setTapPriority(KRVMarkupProvider::kMapTapPriority);
  offscreenHost_ = KRVOffscreenEntitiesHostView::create();
  // The stickers and bubble providers share one off-screen host view.
  stickersProvider_ = std::make_shared<KRVStickersEntityProvider>(offscreenHost_);
  bubbleProvider_ = KRVBubbleEntityProvider::create(offscreenHost_);
}

// In the order the map view makes them: the marker layers' host, then markup, the off-screen
// host, stickers and the bubble.
void KRVMapOverlays::install(KRVMapView& map) {
  // A zero-size frame that masks to its bounds keeps marker layers in a layer tree without showing
  // them directly.
  overlayLayer_->setFrame({0, 0, 0, 0});
  overlayLayer_->setMasksToBounds(true);
  map.layer()->addSublayer(overlayLayer_);
  // The provider holds the handler only weakly.
  markupProvider_->setTapHandler(std::weak_ptr<KRVMarkupTapHandler>(shared_from_this()));
  map.mapView()->addEntityProvider(markupProvider_);
  map.addSubview(offscreenHost_);
  map.mapView()->addEntityProvider(offscreenHost_);
  map.mapView()->addEntityProvider(stickersProvider_);
  bubbleProvider_->setDelegate(std::weak_ptr<KRVBubbleEntityProviderDelegate>(shared_from_this()));
  map.mapView()->addEntityProvider(bubbleProvider_);
}

void KRVMapOverlays::mapViewWillDeallocate(KRVMapView& map) {
  // Removes the four entity providers that install added.
  map.mapView()->removeEntityProvider(stickersProvider_);
  map.mapView()->removeEntityProvider(markupProvider_);
  map.mapView()->removeEntityProvider(bubbleProvider_);
  map.mapView()->removeEntityProvider(offscreenHost_);
}

// --- Hand-over.

void KRVMapOverlays::updateOverlay(KRVMapView& map, const std::shared_ptr<KRVOverlay>& o) {
  KRVMapView::RequireMainThread();
  const bool known = overlays_.count(o) != 0;
  uint64_t id = known ? o->overlayID() : 0;
  const auto overlayMap = o->map();
  const bool onMap = overlayMap.get() == &map;
  // Continues for an overlay on this map, or for a known overlay that has lost its map. An overlay
  // on another map, or an unknown one without a map, is left alone.
  if (!onMap && !(known && !overlayMap)) return;
  map.markHasPendingOverlayChanges();

  // During clear the providers are emptied in bulk, so only the bookkeeping below runs.
  if (!clearingMarkup_) {
    switch (o->type()) {
      case kKRVOverlayTypeMarker:
        handOverMarker(map, std::static_pointer_cast<KRVMarker>(o), id);
        break;
      case kKRVOverlayTypeGroundOverlay:
      case kKRVOverlayTypePolyline:
      case kKRVOverlayTypePolygon:
        // The id's entry is dropped before redrawing; handOverMarkup registers it again under
        // whatever id it returns.
        if (id != 0) markupOverlays_.erase(id);
        if (!onMap) {
          // The removed overlay's drawing goes and its id resets to 0.
          if (id != 0) markupProvider_->removeItemWithID(id);
          id = 0;
        } else {
          handOverMarkup(o, id);
        }
        break;
      default:
        break;
    }
  }

  auto tappable = std::dynamic_pointer_cast<KRVEntityTappableUIItem>(o);
  // Removal forgets the overlay, its proxy and its accessibility item, and counts the remove
  // event. The tappable item is removed only if it was registered.
  if (!onMap) {
    overlayProxies_.erase(o);
    overlays_.erase(o);
    map.mapView()->removeAccessibleUIItem(o);
    CountOnMap(map, RemoveEventForType(o->type()));
    if (tappable && tappableOverlays_.erase(o) != 0) map.mapView()->removeTappableUIItem(tappable);
    return;
  }
  // Storing the id makes the next update redraw the same provider item.
  o->setOverlayID(id);
  overlays_.insert(o);
  // The accessibility item and the add event happen once, on first placement.
  if (!known) {
    map.mapView()->addAccessibleUIItem(o);
    CountOnMap(map, AddEventForType(o->type()));
  }
  if (tappable) {
    // The tappable set keeps add and remove calls paired as isTappable changes, with no
    // duplicates.
    if (o->isTappable() && tappableOverlays_.insert(o).second) {
      map.mapView()->addTappableUIItem(tappable);
    } else if (!o->isTappable() && tappableOverlays_.erase(o) != 0) {
      map.mapView()->removeTappableUIItem(tappable);
    }
  }
}

void KRVMapOverlays::handOverMarker(KRVMapView& map, const std::shared_ptr<KRVMarker>& marker,
                                    uint64_t& id) {
  auto dragged = std::find(draggableMarkers_.begin(), draggableMarkers_.end(), marker);
  // For a removed marker, its sticker and layer go only if it was drawn, that is, if id is
  // nonzero.
  if (marker->map().get() != &map) {
    if (dragged != draggableMarkers_.end()) draggableMarkers_.erase(dragged);
    if (id != 0) {
      stickersProvider_->removeStickerWithID(id);
      id = 0;
      marker->layer()->removeFromSuperlayer();
    }
  } else {
    if (marker->isDraggable()) {
      if (dragged == draggableMarkers_.end()) draggableMarkers_.push_back(marker);
    } else if (dragged != draggableMarkers_.end()) {
      draggableMarkers_.erase(dragged);
    }
    // In a layer tree the marker's layer animates its keys.
    if (id == 0) overlayLayer_->addSublayer(marker->layer());
    KRVCoordinate position = marker->layer()->coord();
    KRVStickerDrawStyle::Ptr style = marker->style();
    // The presentation layer supplies the coordinate mid-animation.
    if (auto presentation = std::dynamic_pointer_cast<KRVMarkerLayer>(
            marker->layer()->presentationLayer())) {
      position = presentation->coord();
    } else if (!marker->layer()->animationKeys().empty()) {
      // Withdrawn until the animation presents a value.
      position = platform::kLocationCoordinate2DInvalid;
      style = nullptr;
    }
    // The id returned here replaces the old one.
    id = stickersProvider_->updateSticker(style, position, id);
  }
  // A selected marker that lost its map is deselected; otherwise its info window is refreshed to
  // follow it.
  if (marker == selectedMarker_) {
    if (!marker->map()) {
      setSelectedMarker(map, nullptr);
    } else {
      refreshInfoWindow(map);
    }
  }
}

void KRVMapOverlays::handOverMarkup(const std::shared_ptr<KRVOverlay>& o, uint64_t& id) {
  const uint32_t priority = KRVOverlayDrawPriority(o->zIndex());
  bool drawn = false;
  switch (o->type()) {
    case kKRVOverlayTypeGroundOverlay: {
      auto ground = std::static_pointer_cast<KRVGroundOverlay>(o);
      const krvcore::model::WrappedRectangle2D rectangle =
          ground->bounds() ? ground->bounds()->rectangle() : krvcore::model::WrappedRectangle2D();
      id = markupProvider_->setIcon(rectangle, ground->style(), o->isTappable(), priority, id,
                                    o->description());
      drawn = true;
      break;
    }
    case kKRVOverlayTypePolyline: {
      auto line = std::static_pointer_cast<KRVPolyline>(o);
      // An empty polyline is not drawn.
      if (!line->points().empty()) {
        id = markupProvider_->setPolyline(line->points(), line->colorSpans(), line->strokeTexture(),
                                          static_cast<float>(line->strokeWidth()),
                                          o->isTappable(), priority, id);
        drawn = true;
      }
      break;
    }
    case kKRVOverlayTypePolygon: {
      auto polygon = std::static_pointer_cast<KRVPolygon>(o);
      auto polygon2D = polygon->polygon2D();
      const auto* contours = polygon2D ? polygon2D->contourList() : nullptr;
      // A polygon with no contours is not drawn.
      if (contours && contours->ContourCount() != 0) {
        id = markupProvider_->setPolygon(polygon2D, polygon->style(), o->isTappable(),
                                         krvcore::vector::GeometryScaleMode(0), priority, id);
        drawn = true;
      }
      break;
    }
    default:
      break;
  }
  if (drawn) {
    // Lets an id from the markup provider be mapped back to its overlay.
    markupOverlays_[id] = o;
  } else if (id != 0) {
    // Nothing left to draw: the old drawing goes too, so no stale item stays tappable under an
    // id that no longer names the overlay; a later update draws it under a new id.
    markupProvider_->removeItemWithID(id);
    id = 0;
  }
}

void KRVMapOverlays::registerProxy(KRVMapView& /*map*/, const std::shared_ptr<KRVOverlay>& proxy,
                                   const std::shared_ptr<KRVOverlay>& overlay) {
  overlayProxies_[overlay] = proxy;
}

// --- Tile layers.

void KRVMapOverlays::updateTileLayer(KRVMapView& map, const std::shared_ptr<KRVTileLayer>& layer) {
  KRVMapView::RequireMainThread();
  auto found = layerProviders_.find(layer);
  const auto layerMap = layer->map();
  // A provider is made once per layer. If none can be made, nothing is recorded, and a later
  // update tries again.
  if (layerMap.get() == &map && found == layerProviders_.end()) {
    auto provider = imageTileProviderForTileLayer(map, layer);
    if (!provider) return;
    layer->setTileProvider(provider);
    map.mapView()->addOverlayTileProvider(provider);
    layerProviders_[layer] = provider;
    CountOnMap(map, &kKRVSDKEventMapAddTileOverlay);
  } else if (!layerMap && found != layerProviders_.end()) {
    auto provider = found->second;
    layerProviders_.erase(found);
    map.mapView()->removeOverlayTileProvider(provider);
    CountOnMap(map, &kKRVSDKEventTileOverlayRemove);
  }
}

std::shared_ptr<KRVGLImageTileProvider> KRVMapOverlays::imageTileProviderForTileLayer(
    KRVMapView& map, const std::shared_ptr<KRVTileLayer>& layer) {
  auto registry = map.currentTileServiceRegistry();
  // There is no provider without a tile service registry and map services. The cast below also
  // gives null if the provider is not an image tile provider.
  if (!registry || !map.services()) return nullptr;
  auto generator = KRVMultiZoomGLTileCoordsGenerator::generatorForOneToOneZoomLevels();
  generator->setMaxTileEdgeLength(static_cast<uint64_t>(static_cast<double>(layer->tileSize()) * 1.3));
  auto service = KRVCustomTileServiceWithLayer(*registry, layer);
  return std::dynamic_pointer_cast<KRVGLImageTileProvider>(
      KRVGLTileProvider::overlayImageTileProviderWithTileService(
          service, generator, map.services()->tileRequestCoordinator(),
          KRVOverlayDrawPriority(layer->zIndex()), false));
}

// --- Clearing.

void KRVMapOverlays::clear(KRVMapView& map) {
  // Deselecting first takes the info window down before the markers leave.
  setSelectedMarker(map, nullptr);
  clearingMarkup_ = true;
  // A copy is iterated because detaching an overlay can come back into updateOverlay and erase it
  // from overlays_.
  const auto overlays = overlays_;
  for (const auto& overlay : overlays) overlay->setMap(nullptr);
  overlays_.clear();
  overlayProxies_.clear();
  draggableMarkers_.clear();
  const auto sublayers = overlayLayer_->sublayers();
  // A copy of the sublayer list is iterated, since removal changes it.
  for (const auto& sublayer : sublayers) sublayer->removeFromSuperlayer();
  markupProvider_->clearItems();
  markupOverlays_.clear();
  stickersProvider_->clearStickers();
  std::vector<std::shared_ptr<KRVTileLayer>> layers;
  // Layers are collected first, since detaching one can reach updateTileLayer, which erases from
  // layerProviders_.
  for (const auto& [layer, provider] : layerProviders_) layers.push_back(layer);
  for (const auto& layer : layers) layer->setMap(nullptr);
  layerProviders_.clear();
  overlayInfos_.clear();
  // Later updates reach the providers again.
  clearingMarkup_ = false;
}
