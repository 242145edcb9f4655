#pragma once

#include <memory>

class KRVGLImageTileProvider;
class KRVMapView;
class KRVMarker;
class KRVOverlay;
class KRVTileLayer;

// The map's side of the overlays: what a map view does when an overlay, a marker or a tile layer
// on it changes or is tapped. Overlays live above the map view, so the map view reaches them only
// through this interface, which the overlays' own layer fills in (KRVMapView::setOverlayHandler).
// Main thread only.
class KRVMapViewOverlay {
 public:
  virtual ~KRVMapViewOverlay() = default;

  // The overlay changed, joined or left the map (its map is then no longer this one): the map
  // draws it from its current accessors, replaces its drawing, or removes it.
  virtual void updateOverlay(KRVMapView& map, const std::shared_ptr<KRVOverlay>& overlay) = 0;
  // Taps on the proxy's drawing are reported as taps on the overlay (a circle's polygon).
  virtual void registerProxy(KRVMapView& map, const std::shared_ptr<KRVOverlay>& proxy,
                             const std::shared_ptr<KRVOverlay>& overlay) = 0;
  virtual void didTapMarker(KRVMapView& map, const std::shared_ptr<KRVMarker>& marker) = 0;
  virtual void didTapOverlay(KRVMapView& map, const std::shared_ptr<KRVOverlay>& overlay) = 0;
  // The tile layer joined or left the map.
  virtual void updateTileLayer(KRVMapView& map, const std::shared_ptr<KRVTileLayer>& layer) = 0;
  virtual std::shared_ptr<KRVGLImageTileProvider> imageTileProviderForTileLayer(
      KRVMapView& map, const std::shared_ptr<KRVTileLayer>& layer) = 0;
  // Every overlay leaves the map at once.
  virtual void clear(KRVMapView& map) = 0;
};
