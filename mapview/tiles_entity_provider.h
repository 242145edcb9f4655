#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mapview/gl_tile_updater_behavior.h"
#include "mapview/tappable_feature_items.h"
#include "mapview/vector_map_view_providers.h"
#include "platform/foundation/notification_center.h"
#include "renderer/model_renderer_value.h"
#include "tiles/tile_coordinate_generator.h"
#include "tiles/tile_request_coordinator.h"
#include "vector/gl_style_table_source.h"
#include "vector/gl_tile_provider.h"
#include "vector/gl_tile_provider_state.h"
#include "vector/global_style_gate.h"
#include "vector/tile_observer.h"

class KRVLabelsEntityProvider;
class KRVTileServiceRegistry;
namespace krvcore::vector {
class GLBuildingGroupFadeBehavior;
}
class KRVVectorMapView;

// Makes the GL tile providers of a map view by kind: the provider kinds of the tile pipeline,
// the vector ones drawing with the given style tables. Tests make their own kinds.
class KRVTileProviderMaker {
 public:
  using ProviderPtr = std::shared_ptr<KRVGLTileProvider>;
  using ServicePtr = std::shared_ptr<KRVTileService>;
  using GeneratorPtr = std::shared_ptr<KRVGLTileCoordsGenerator>;
  using CoordinatorPtr = std::shared_ptr<KRVTileRequestCoordinator>;

  explicit KRVTileProviderMaker(std::shared_ptr<KRVGLStyleTableSource> styleTables = nullptr)
      : styleTables_(std::move(styleTables)) {}
  virtual ~KRVTileProviderMaker() = default;
  virtual ProviderPtr imageTileProvider(ServicePtr service, GeneratorPtr generator,
                                        CoordinatorPtr coordinator);
  virtual ProviderPtr vectorTileProvider(ServicePtr service, GeneratorPtr generator,
                                         CoordinatorPtr coordinator, bool contributesLabels);
  virtual ProviderPtr hybridRoadsVectorTileProvider(ServicePtr service, GeneratorPtr generator,
                                                    CoordinatorPtr coordinator,
                                                    bool contributesLabels, bool useLabelsOnly);
  virtual ProviderPtr overlayVectorTileProvider(ServicePtr service, GeneratorPtr generator,
                                                CoordinatorPtr coordinator, bool contributesLabels);
  // The floor plans of the indoor session (null without one).
  virtual ProviderPtr indoorVectorTileProvider(const std::shared_ptr<KRVMapIndoor>& indoor,
                                               ServicePtr baseService, ServicePtr indoorService,
                                               CoordinatorPtr coordinator,
                                               std::shared_ptr<KRVZoomTableQuadTreeSource> params);

 private:
  const std::shared_ptr<KRVGLStyleTableSource> styleTables_;
};

// The map style a mode draws with (values of the style tables' map-style enumeration).
int32_t KRVMapStyleForMode(int32_t imageMode, int32_t vectorMode, bool navigating, bool nightMode,
                           uint64_t providersWantingMutedMap);

// Puts the map's tiles on the screen of one map view. It owns the map's GL tile providers — up
// to four of its own chosen from the image and vector modes (base, labels, roads over imagery,
// one extra overlay), then the providers the application adds — chooses the map style globally
// styled providers draw with, binds every provider, carries the tile observers, and while a
// renderer exists keeps the tile updater behaviour with one provider state per provider. Each
// frame's report tells the map view whether all visible tiles are present and, on a change,
// the visible copyrights, and refreshes the tappable features. Main thread only.
class KRVTilesEntityProvider : public KRVVectorMapTilesProvider,
                               public KRVGLTileUpdaterOwner,
                               public KRVGLTileProviderConsumer,
                               public KRVFeatureTapReceiver,
                               public std::enable_shared_from_this<KRVTilesEntityProvider> {
 public:
  using ProviderPtr = std::shared_ptr<KRVGLTileProvider>;

  // Bit 1 (value 2) of the flags makes points of interest tappable. Without a maker the image
  // kinds alone are made. A kind derived from this class is made with the same arguments.
  template <class Kind = KRVTilesEntityProvider>
  static std::shared_ptr<Kind> create(
      std::weak_ptr<KRVVectorMapView> mapView,
      std::shared_ptr<KRVTileServiceRegistry> tileServiceRegistry,
      std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator, uint64_t mapViewFlags,
      std::shared_ptr<KRVTileProviderMaker> maker = nullptr,
      std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters = nullptr,
      std::shared_ptr<const KRVGlobalStyleGate> styleTableService = nullptr) {
    auto provider = std::make_shared<Kind>(
        std::move(mapView), std::move(tileServiceRegistry), std::move(requestCoordinator),
        maker ? std::move(maker) : std::make_shared<KRVTileProviderMaker>(),
        std::move(clientParameters), std::move(styleTableService));
    provider->finishCreation(mapViewFlags);
    return provider;
  }
  ~KRVTilesEntityProvider() override;

  // KRVEntityProvider.
  void didCreateRenderer(krvcore::renderer::EntityRenderer& renderer,
                         const KRVEntityProviderResources& resources,
                         krvcore::base::reffed_ptr<krvcore::vector::Camera> camera) override;
  void willDestroyRenderer(krvcore::renderer::EntityRenderer& renderer) override;
  void wasBoundToEntityUIHandler(KRVEntityUIHandler& handler) override;
  void wasReleasedFromEntityUIHandler(KRVEntityUIHandler& handler) override;

  // KRVVectorMapTilesProvider.
  bool isNightMode() const override { return nightMode_; }
  void setNightMode(bool night) override;
  bool isBuildingsEnabled() const override { return buildingsEnabled_; }
  void setBuildingsEnabled(bool enabled) override;
  bool shouldMakePOIsTappable() const override { return tapItems_->shouldMakePOIsTappable(); }
  void setMakePOIsTappable(bool tappable) override { tapItems_->setMakePOIsTappable(tappable); }
  int mapImageMode() const override { return mapImageMode_; }
  int mapVectorMode() const override { return mapVectorMode_; }
  void setMapImageMode(int imageMode, int vectorMode) override;
  bool lastTileUpdateHadAllTiles() const override { return lastTileUpdateHadAllTiles_; }
  void setNavigating(bool navigating) override;
  void networkWasLost() override;
  void networkWasFound() override;
  uint32_t glVectorTilePerformanceMode() const override;
  void setGLVectorTilePerformanceMode(uint32_t mode,
                                      krvcore::renderer::EntityRenderer* renderer) override;
  void setFetchOnlyRequiredBaseTiles(bool only) override;
  // Indoor maps (tiles_entity_provider_indoor.cc). A new state replaces the labels' ghosting of
  // the old one, and no state clears it: labels are no longer dimmed by levels nobody updates.
  KRVMapIndoorContext indoorContext() const override;
  void setIndoorState(const std::shared_ptr<KRVMapIndoor>& indoor) override;
  const std::shared_ptr<KRVMapIndoor>& indoorState() const { return indoor_; }
  void setFocusedBuilding(const std::shared_ptr<KRVIndoorBuilding>& building) override;
  std::shared_ptr<KRVIndoorBuilding> focusedBuilding() const override { return focusedBuilding_; }
  krvcore::model::IndoorID levelIDForCoordinate(KRVCoordinate coordinate) const override;
  const ProviderPtr& indoorTileProvider() const { return indoorTileProvider_; }
  // Every provider, own or added, times its tiles with these analytics' tile-preparation timer.
  void setAnalytics(const std::shared_ptr<KRVAnalytics>& analytics) override;
  const std::shared_ptr<KRVAnalytics>& analytics() const { return analytics_; }

  // Providers.
  const std::vector<ProviderPtr>& tileProviders() const { return tileProviders_; }
  void addOverlayTileProvider(const ProviderPtr& provider);
  void removeOverlayTileProvider(const ProviderPtr& provider);
  void bindGLTileProvider(const ProviderPtr& provider) override;
  void unbindGLTileProvider(const ProviderPtr& provider) override;
  uint32_t bindCount(const ProviderPtr& provider) const;
  std::shared_ptr<KRVGLTileProviderState> createTileProviderStateForProvider(
      const ProviderPtr& provider);
  void setTileServiceRegistry(std::shared_ptr<KRVTileServiceRegistry> registry);
  std::shared_ptr<KRVTileType> baseTileType() const;
  std::shared_ptr<KRVTileType> rirTileType() const;
  int32_t mapStyleForCurrentMode() const;
  uint64_t totalVisibleTiles() const;
  uint64_t totalMissingVisibleTiles() const;

  // Observers.
  void addTileObserver(const std::shared_ptr<KRVTileObserver>& observer);
  void removeTileObserver(const std::shared_ptr<KRVTileObserver>& observer);

  // The tappable features.
  const std::shared_ptr<KRVTappableFeatureItems>& tapItems() const { return tapItems_; }
  // Where the labels of the rendered labels come from; absent until the labeller is there.
  void setRenderedLabelsSource(
      krvcore::base::reffed_ptr<krvcore::vector::MutableState> token,
      std::function<std::vector<KRVTappableFeatureItems::RenderedLabel>()> renderedLabels);
  // The clickable features of a visible tile; absent until the vector tiles are there.
  void setClickableFeaturesSource(
      std::function<std::vector<std::shared_ptr<const KRVFeature>>(const KRVGLTile&)> source);

  // Exists while a renderer exists.
  const krvcore::base::reffed_ptr<krvcore::vector::TileLabelProvider>& tileLabelProvider() const {
    return tileLabelProvider_;
  }
  const krvcore::base::reffed_ptr<GLTileUpdaterBehavior>& tileUpdaterBehavior() const {
    return glTileUpdaterBehavior_;
  }

  // KRVGLTileUpdaterOwner.
  void tileUpdaterBehaviorDidUpdate(const GLTileUpdaterBehavior* behavior, bool hadAllTiles,
                                    bool tilesChanged, bool copyrightsChanged,
                                    const std::optional<Copyrights>& copyrights,
                                    const std::optional<Copyrights>& imageryCopyrights,
                                    int32_t copyrightYear) override;

  // KRVFeatureTapReceiver: the map view's delegate, read at the time of the tap.
  void didTapFeature(const std::shared_ptr<const KRVFeature>& feature) override;
  void didTapCallout(const std::shared_ptr<const KRVFeature>& callout) override;
  std::optional<bool> handleForceTouchOnFeature(
      const std::shared_ptr<const KRVFeature>& feature) override;

  KRVTilesEntityProvider(std::weak_ptr<KRVVectorMapView> mapView,
                         std::shared_ptr<KRVTileServiceRegistry> tileServiceRegistry,
                         std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator,
                         std::shared_ptr<KRVTileProviderMaker> maker,
                         std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters,
                         std::shared_ptr<const KRVGlobalStyleGate> styleTableService);

 private:
  void finishCreation(uint64_t mapViewFlags);
  void internalAddOverlayTileProvider(const ProviderPtr& provider, size_t index);
  void internalRemoveOverlayTileProvider(const ProviderPtr& provider);
  void removeOwnProvider(ProviderPtr& provider);
  // Step 5 of the map modes: the indoor provider at p + 1 when wanted; p moves past it.
  void updateIndoorTileProvider(bool wanted, size_t& p);
  void replaceIndoorTileObserver();
  // The indoor token the state of a provider of this type tracks; none when it tracks nothing.
  std::vector<krvcore::base::reffed_ptr<krvcore::vector::MutableState>> indoorTokensFor(
      const ProviderPtr& provider) const;
  void postIndoorToBehavior();
  void updateGlobalMapStyle();
  void updateBaseLabelSources();
  // Hands the tile label provider to the map view's labeller and reads its rendered labels.
  void joinLabeling();
  void updateTileUpdaterBehavior(const std::function<void(GLTileUpdaterBehavior&)>& block);
  std::shared_ptr<KRVTileService> serviceFor(const std::shared_ptr<KRVTileType>& type) const;
  static std::shared_ptr<KRVTileType> typeOf(const ProviderPtr& provider);

  std::weak_ptr<KRVVectorMapView> mapView_;
  std::shared_ptr<KRVTileServiceRegistry> tileServiceRegistry_;
  std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator_;
  std::shared_ptr<KRVTileProviderMaker> maker_;
  std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters_;
  // Without one the global style tables count as enabled.
  const std::shared_ptr<const KRVGlobalStyleGate> styleTableService_;
  std::vector<platform::NotificationObserverToken> observerTokens_;

  ProviderPtr baseTileProvider_;
  ProviderPtr labelsTileProvider_;
  bool roadsProviderUsesLabelsOnly_ = false;
  bool roadsNeedHybridTiles_ = false;
  ProviderPtr roadsProvider_;
  ProviderPtr indoorTileProvider_;
  ProviderPtr extraOverlayProvider_;
  std::vector<ProviderPtr> tileProviders_;
  std::shared_ptr<KRVMapIndoor> indoor_;
  std::shared_ptr<KRVIndoorBuilding> focusedBuilding_;
  uint64_t numProvidersWantingMutedMap_ = 0;
  std::map<const KRVGLTileProvider*, uint32_t> boundTileProviders_;
  mutable std::mutex boundTileProvidersLock_;
  std::vector<std::shared_ptr<KRVTileObserver>> tileObservers_;

  std::shared_ptr<KRVGLTileResources> tileResources_;
  krvcore::renderer::EntityRenderer* cachedRenderer_ = nullptr;
  krvcore::base::reffed_ptr<krvcore::vector::Camera> cachedBehaviorCamera_;
  krvcore::base::reffed_ptr<GLTileUpdaterBehavior> glTileUpdaterBehavior_;
  krvcore::base::reffed_ptr<krvcore::vector::TileLabelProvider> tileLabelProvider_;
  krvcore::base::reffed_ptr<krvcore::vector::GLBuildingGroupFadeBehavior> buildingFadeBehavior_;
  std::shared_ptr<KRVLabelsEntityProvider> labelsProvider_;
  krvcore::base::reffed_ptr<krvcore::vector::ModelRendererValue<unsigned int>> performanceMode_;

  std::shared_ptr<KRVTappableFeatureItems> tapItems_;
  krvcore::base::reffed_ptr<krvcore::vector::MutableState> renderedLabelsToken_;
  std::function<std::vector<KRVTappableFeatureItems::RenderedLabel>()> renderedLabels_;
  std::function<std::vector<std::shared_ptr<const KRVFeature>>(const KRVGLTile&)>
      clickableFeatures_;

  std::shared_ptr<KRVAnalytics> analytics_;
  // The analytics as the providers take them; null without analytics.
  std::shared_ptr<const KRVTilePrepTiming> tilePrepTiming_;

  bool fetchOnlyRequiredBaseTiles_ = false;
  bool navigating_ = false;
  bool nightMode_ = false;
  bool buildingsEnabled_ = true;
  bool lastTileUpdateHadAllTiles_ = false;
  int32_t mapImageMode_ = -1;
  int32_t mapVectorMode_ = -1;
};
