#pragma once

#include <memory>

#include "model/coordinate.h"
#include "platform/graphics/geometry.h"

namespace platform {
class GestureRecognizer;
}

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

  // Selection and info window. The defaults select nothing: a marker of no drawing slot is never
  // on the map.
  virtual std::shared_ptr<KRVMarker> selectedMarker() const { return nullptr; }
  virtual void setSelectedMarker(KRVMapView& /*map*/,
                                 const std::shared_ptr<KRVMarker>& /*marker*/) {}
  // Opaque objects kept until clear.
  virtual void addOverlayInfo(const std::shared_ptr<void>& /*info*/) {}
  virtual void removeOverlayInfo(const std::shared_ptr<void>& /*info*/) {}
  // Taps the map view resolves: before the tappable items are asked; a long press at a
  // coordinate (true when it fell on the info window and was reported as such); the marker-drag
  // recogniser's action.
  virtual void willTapAt(KRVMapView& /*map*/, platform::Point /*point*/) {}
  virtual bool didLongPressInfoWindowAt(KRVMapView& /*map*/, KRVCoordinate /*coordinate*/) {
    return false;
  }
  virtual void handleDragGesture(KRVMapView& /*map*/,
                                 platform::GestureRecognizer& /*recognizer*/) {}
  // Whether a marker is popping in (the snapshot is not ready meanwhile).
  virtual bool hasAnimatingStickers() const { return false; }
  // The map view goes: its drawing leaves the inner view.
  virtual void mapViewWillDeallocate(KRVMapView& /*map*/) {}
};
