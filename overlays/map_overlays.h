#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "mapview/map_view.h"
#include "mapview/map_view_overlay.h"
#include "overlays/bubble_entity_provider.h"
#include "overlays/markup_provider.h"
#include "overlays/marker.h"
#include "overlays/offscreen_entities_host_view.h"
#include "overlays/overlay.h"
#include "overlays/stickers_entity_provider.h"
#include "overlays/tile_layer.h"
#include "platform/animation/layer.h"

// The overlays of one public map view: hands every overlay to the provider that draws it (markers
// to the stickers, lines, areas and ground overlays to the markup), keeps item ids, tappable and
// accessible items and usage counts in step, draws each tile layer through an image tile
// provider, and keeps the selected marker with its info window. The map view owns it (its overlay
// slot) and it holds the map weakly; overlays on the map are held strongly until they leave.
// Main thread only.
class KRVMapOverlays : public KRVMapViewOverlay,
                       public KRVMarkupTapHandler,
                       public KRVBubbleEntityProviderDelegate,
                       public std::enable_shared_from_this<KRVMapOverlays> {
 public:
  // The map's slot, filled on first use with a new instance whose providers join the map.
  static void ensureOn(const std::shared_ptr<KRVMapView>& map);

  explicit KRVMapOverlays(const std::shared_ptr<KRVMapView>& map);

  // KRVMapViewOverlay.
  void updateOverlay(KRVMapView& map, const std::shared_ptr<KRVOverlay>& overlay) override;
  void registerProxy(KRVMapView& map, const std::shared_ptr<KRVOverlay>& proxy,
                     const std::shared_ptr<KRVOverlay>& overlay) override;
  void didTapMarker(KRVMapView& map, const std::shared_ptr<KRVMarker>& marker) override;
  void didTapOverlay(KRVMapView& map, const std::shared_ptr<KRVOverlay>& overlay) override;
  void updateTileLayer(KRVMapView& map, const std::shared_ptr<KRVTileLayer>& layer) override;
  std::shared_ptr<KRVGLImageTileProvider> imageTileProviderForTileLayer(
      KRVMapView& map, const std::shared_ptr<KRVTileLayer>& layer) override;
  void clear(KRVMapView& map) override;
  std::shared_ptr<KRVMarker> selectedMarker() const override { return selectedMarker_; }
  void setSelectedMarker(KRVMapView& map, const std::shared_ptr<KRVMarker>& marker) override;
  void addOverlayInfo(const std::shared_ptr<void>& info) override { overlayInfos_.insert(info); }
  void removeOverlayInfo(const std::shared_ptr<void>& info) override { overlayInfos_.erase(info); }
  void willTapAt(KRVMapView& map, platform::Point point) override;
  bool didLongPressInfoWindowAt(KRVMapView& map, KRVCoordinate coordinate) override;
  void handleDragGesture(KRVMapView& map, platform::GestureRecognizer& recognizer) override;
  bool hasAnimatingStickers() const override { return stickersProvider_->hasAnimatingStickers(); }
  void mapViewWillDeallocate(KRVMapView& map) override;

  // KRVMarkupTapHandler.
  void markupProviderItemTapped(KRVMarkupProvider& provider, uint64_t itemID) override;
  // KRVBubbleEntityProviderDelegate.
  void didTapBubble() override;

  // The info window of a marker: the delegate's window, its contents in a default frame, or the
  // default window of the title and snippet; none when there is nothing to show.
  std::shared_ptr<platform::View> infoWindowForMarker(KRVMapView& map,
                                                      const std::shared_ptr<KRVMarker>& marker);
  void refreshInfoWindow(KRVMapView& map);
  void notifyInfoWindowClosed(KRVMapView& map);
  // The first draggable marker hit at the point.
  std::shared_ptr<KRVMarker> markerForStartDragAt(platform::Point point,
                                                  const krvcore::vector::Camera& camera) const;

  // State, as the map's owner and tests read it.
  const std::set<std::shared_ptr<KRVOverlay>>& overlays() const { return overlays_; }
  const std::map<uint64_t, std::shared_ptr<KRVOverlay>>& markupOverlays() const {
    return markupOverlays_;
  }
  const std::set<std::shared_ptr<KRVOverlay>>& tappableOverlays() const {
    return tappableOverlays_;
  }
  const std::map<std::shared_ptr<KRVTileLayer>, std::shared_ptr<KRVGLImageTileProvider>>&
  layerProviders() const {
    return layerProviders_;
  }
  const std::shared_ptr<platform::View>& currentInfoWindow() const { return currentInfoWindow_; }
  const std::shared_ptr<KRVMarker>& draggedMarker() const { return draggedMarker_; }
  const std::shared_ptr<KRVMarkupProvider>& markupProvider() const { return markupProvider_; }
  const std::shared_ptr<KRVStickersEntityProvider>& stickersProvider() const {
    return stickersProvider_;
  }
  const std::shared_ptr<KRVBubbleEntityProvider>& bubbleProvider() const {
    return bubbleProvider_;
  }
  const std::shared_ptr<KRVOffscreenEntitiesHostView>& offscreenHost() const {
    return offscreenHost_;
  }

 private:
  void install(KRVMapView& map);
  void handOverMarker(KRVMapView& map, const std::shared_ptr<KRVMarker>& marker, uint64_t& id);
  void handOverMarkup(const std::shared_ptr<KRVOverlay>& overlay, uint64_t& id);

  std::shared_ptr<platform::Layer> overlayLayer_;
  std::shared_ptr<KRVMarkupProvider> markupProvider_;
  std::shared_ptr<KRVOffscreenEntitiesHostView> offscreenHost_;
  std::shared_ptr<KRVStickersEntityProvider> stickersProvider_;
  std::shared_ptr<KRVBubbleEntityProvider> bubbleProvider_;

  std::set<std::shared_ptr<KRVOverlay>> overlays_;
  std::map<uint64_t, std::shared_ptr<KRVOverlay>> markupOverlays_;
  // Drawn overlay → the application's overlay it stands for.
  std::map<std::shared_ptr<KRVOverlay>, std::shared_ptr<KRVOverlay>> overlayProxies_;
  std::set<std::shared_ptr<KRVOverlay>> tappableOverlays_;
  // In the order they became draggable, which decides among overlapping markers.
  std::vector<std::shared_ptr<KRVMarker>> draggableMarkers_;
  std::map<std::shared_ptr<KRVTileLayer>, std::shared_ptr<KRVGLImageTileProvider>> layerProviders_;
  std::set<std::shared_ptr<void>> overlayInfos_;
  bool clearingMarkup_ = false;

  std::shared_ptr<KRVMarker> selectedMarker_;
  std::shared_ptr<platform::View> currentInfoWindow_;
  std::shared_ptr<KRVOverlay> currentInfoWindowMarkerData_;
  bool currentInfoWindowWasCreatedInternally_ = false;

  std::shared_ptr<KRVMarker> draggedMarker_;
  platform::Point dragOffset_;
};
