/*
 * Implements the tile layer's properties and map binding. A layer is bound to a map by calling the
 * map's updateTileLayer, first on the old map once the layer is off it and then on the new one.
 * Changing the z-index or tile size unbinds and rebinds, so the map rebuilds what draws the layer.
 * Opacity and fade-in go straight into the current image tile provider, and also into any provider
 * set later. The invalidator sits behind a mutex because it is set and read from other threads.
 * The synchronous layer computes tiles on a global queue.
 */
#include "overlays/tile_layer.h"

#include "mapview/api_event_sink.h"
#include "mapview/map_view.h"
#include "overlays/map_overlays.h"
#include "platform/foundation/dispatch_queue.h"
#include "vector/gl_image_tile_provider.h"

// A zero-sized image shared by every layer, so receivers can tell "no tile here" apart from null
// by pointer identity.
const std::shared_ptr<platform::Image> kKRVTileLayerNoTile =
    platform::Image::withPixels(0, 0, platform::PixelFormat::ARGB32Premultiplied, {});

void KRVTileLayer::setMap(const std::shared_ptr<KRVMapView>& map) {
  KRVMapView::RequireMainThread();
  auto old = map_.lock();
  // Rebinding to the same map makes no calls, so setting the current map again does nothing.
  if (old == map) return;
  auto self = shared_from_this();
  if (old) {
    // Clearing first means the old map already sees the layer off it when it is told.
    map_.reset();
    old->updateTileLayer(self);
  }
  map_ = map;
  // The first tile layer or overlay to reach a map gives it the drawing of its overlays.
  KRVMapOverlays::ensureOn(map);
  if (map) map->updateTileLayer(self);
}

void KRVTileLayer::rebindMap() {
  auto map = map_.lock();
  if (!map) return;
  // Two updateTileLayer calls per rebind: one to take the layer off, one to put it back.
  setMap(nullptr);
  setMap(map);
}

void KRVTileLayer::setZIndex(int32_t zIndex) {
  KRVMapView::RequireMainThread();
  if (zIndex == zIndex_) return;
  zIndex_ = zIndex;
  rebindMap();
}

void KRVTileLayer::setTileSize(int64_t tileSize) {
  KRVMapView::RequireMainThread();
  if (tileSize == tileSize_) return;
  tileSize_ = tileSize;
  rebindMap();
}

void KRVTileLayer::setOpacity(float opacity) {
  KRVMapView::RequireMainThread();
  // The event is recorded before the equality check, so setting an unchanged value still counts.
  KRVRecordAPIEvent(kKRVSDKEventTileOverlayVisibility, 704);
  if (opacity == opacity_) return;
  opacity_ = opacity;
  if (auto provider = tileProvider()) provider->setAlpha(opacity);
}

void KRVTileLayer::setFadeIn(bool fadeIn) {
  KRVMapView::RequireMainThread();
  KRVRecordAPIEvent(kKRVSDKEventTileOverlayFade, 705);
  if (fadeIn == fadeIn_) return;
  fadeIn_ = fadeIn;
  if (auto provider = tileProvider()) provider->setFadeIn(fadeIn);
}

void KRVTileLayer::clearTileCache() {
  KRVRecordAPIEvent(kKRVSDKEventTileOverlayClearCache, 701);
  // No main-thread check here; the invalidator is read under its mutex.
  if (auto invalidator = tileInvalidator()) invalidator->invalidateReceivedTiles();
}

void KRVTileLayer::setTileProvider(const std::shared_ptr<KRVGLTileProvider>& provider) {
  KRVMapView::RequireMainThread();
  auto image = std::dynamic_pointer_cast<KRVGLImageTileProvider>(provider);
  // Anything that is not an image tile provider, null included, leaves the current provider in
  // place.
  if (!image) return;
  tileProvider_ = image;
  // Values set before the provider arrived are applied now.
  image->setAlpha(opacity_);
  image->setFadeIn(fadeIn_);
}

std::shared_ptr<KRVTileInvalidator> KRVTileLayer::tileInvalidator() const {
  std::lock_guard lock(invalidatorMutex_);
  return tileInvalidator_.lock();
}

void KRVTileLayer::setTileInvalidator(const std::shared_ptr<KRVTileInvalidator>& invalidator) {
  std::lock_guard lock(invalidatorMutex_);
  tileInvalidator_ = invalidator;
}

void KRVSyncTileLayer::requestTileForX(uint32_t x, uint32_t y, uint32_t zoom,
                                       const std::shared_ptr<KRVTileReceiver>& receiver) {
  // Held weakly so queued work does not keep the layer alive; if the layer is gone, the receiver
  // gets the no-tile image.
  std::weak_ptr<KRVTileLayer> weak = weak_from_this();
  platform::DispatchQueue::global()->async([weak, x, y, zoom, receiver] {
    std::shared_ptr<platform::Image> image = kKRVTileLayerNoTile;
    if (auto layer = std::static_pointer_cast<KRVSyncTileLayer>(weak.lock())) {
      image = layer->tileForX(x, y, zoom);
    }
    receiver->receiveTileWithX(x, y, zoom, std::move(image));
  });
}
