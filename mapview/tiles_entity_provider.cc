#include "mapview/tiles_entity_provider.h"

#include <algorithm>

#include "mapview/analytics_tile_prep_timing.h"
#include "mapview/gl_label_item_label.h"
#include "mapview/labels_entity_provider.h"
#include "mapview/vector_map_view.h"
#include "platform/foundation/dispatch_queue.h"
#include "renderer/entity_renderer.h"
#include "tiles/tile_coordinate_generator_labeling.h"
#include "tiles/tile_coordinate_generator_multi_zoom.h"
#include "tiles/zoom_table_quad_tree.h"
#include "tileservice/tile_service_registry.h"
#include "vector/gl_building_group_fade_behavior.h"
#include "vector/gl_image_tile_provider.h"
#include "vector/gl_uwf_vector_tile.h"
#include "vector/vector_map_resources.h"

namespace {

using TileTypePtr = std::shared_ptr<KRVTileType>;

// Name and priority under which the constructor creates the performance-mode value, starting at 0.
const char kPerformanceModeName[] = "KRVTilesEntityProvider::_performanceMode";
constexpr int32_t kPerformanceModePriority = 76;
// dataType() codes: an image-coded base gets the multi-zoom image provider, and only the vector
// code makes a type eligible in rirTileType.
constexpr int32_t kTileDataTypeImage = 0;
constexpr int32_t kTileDataTypeVector = 3;

// Largest multi-zoom tile edges over imagery: without roads, and with roads drawn over them.
const uint64_t kImageTileEdgeWithoutRoads = static_cast<uint64_t>(256.0f * 1.3f);
// The casts truncate: 256 x 1.3 = 332.8 gives 332, and 256 x 1.507 = 385.792 gives 385.
const uint64_t kImageTileEdgeWithRoads = static_cast<uint64_t>(256.0f * 1.507f);

// Types counted in numProvidersWantingMutedMap_ when added from outside; any one of them moves the
// style from 8 to 10 in KRVMapStyleForMode when no earlier rule decides it.
bool WantsMutedMap(const TileTypePtr& type) {
  return type && (type == KRVTileTypeTraffic() || type == KRVTileTypeTrafficRoadwise() ||
                  type == KRVTileTypeTrafficV2());
}

// Providers whose type passes this get setMapStyle from updateGlobalMapStyle.
bool UsesMapStyle(const TileTypePtr& type) {
  return type && (type->useGlobalStyles() || type == KRVTileTypePersonalPlaces());
}

}  // namespace

// ---- makers and styles

KRVTileProviderMaker::ProviderPtr KRVTileProviderMaker::imageTileProvider(
    ServicePtr service, GeneratorPtr generator, CoordinatorPtr coordinator) {
  // The image provider takes no style tables; the three vector makers below all pass styleTables_.
  return KRVGLTileProvider::imageTileProviderWithTileService(
      std::move(service), std::move(generator), std::move(coordinator));
}

KRVTileProviderMaker::ProviderPtr KRVTileProviderMaker::vectorTileProvider(
    ServicePtr service, GeneratorPtr generator, CoordinatorPtr coordinator,
    bool contributesLabels) {
  return KRVGLTileProvider::vectorTileProviderWithTileService(
      std::move(service), styleTables_, std::move(generator), std::move(coordinator),
      contributesLabels);
}

KRVTileProviderMaker::ProviderPtr KRVTileProviderMaker::hybridRoadsVectorTileProvider(
    ServicePtr service, GeneratorPtr generator, CoordinatorPtr coordinator, bool contributesLabels,
    bool useLabelsOnly) {
  return KRVGLTileProvider::hybridRoadsVectorTileProviderWithTileService(
      std::move(service), styleTables_, std::move(generator), std::move(coordinator),
      contributesLabels, useLabelsOnly);
}

KRVTileProviderMaker::ProviderPtr KRVTileProviderMaker::overlayVectorTileProvider(
    ServicePtr service, GeneratorPtr generator, CoordinatorPtr coordinator,
    bool contributesLabels) {
  return KRVGLTileProvider::overlayVectorTileProviderWithTileService(
      std::move(service), styleTables_, std::move(generator), std::move(coordinator),
      contributesLabels);
}

// The first matching rule decides: image mode outranks vector mode, which outranks navigation. For
// example, imageMode 0 with vectorMode 4 gives 5 only when both navigating and at night, else 7;
// imageMode 0 with vectorMode 1, not navigating and with two muted-map providers, gives 10.
int32_t KRVMapStyleForMode(int32_t imageMode, int32_t vectorMode, bool navigating, bool nightMode,
                           uint64_t providersWantingMutedMap) {
  if (imageMode == 1) return 11;
  if (imageMode == 2) return 12;
  if (vectorMode == 2 || vectorMode == 3) return 7;
  if (vectorMode == 4) return navigating && nightMode ? 5 : 7;
  if (navigating) return nightMode ? 5 : 13;
  return providersWantingMutedMap > 0 ? 10 : 8;
}

// ---- creation

void KRVTilesEntityProvider::finishCreation(uint64_t mapViewFlags) {
  // shared_from_this needs the object already held by a shared_ptr, which is why this runs here
  // and not in the constructor; the receiver is a weak_ptr, so the tap items do not own this
  // provider.
  tapItems_ = std::make_shared<KRVTappableFeatureItems>(
      (mapViewFlags & 2) != 0, std::weak_ptr<KRVFeatureTapReceiver>(shared_from_this()));
  // Starts with no imagery and vector mode 1, which asks for the base, navigation and labels types
  // of that mode.
  setMapImageMode(0, 1);
  // A new zoom table and a change of the style tables' state both rebuild the own providers.
  std::weak_ptr<KRVTilesEntityProvider> weak = weak_from_this();
  // Captures a weak pointer so the observer blocks do not keep the provider alive, and does
  // nothing once it is gone; it reruns the current modes, which rebuilds any own provider whose
  // type changed.
  auto reapply = [weak] {
    if (auto self = weak.lock()) self->setMapImageMode(self->mapImageMode_, self->mapVectorMode_);
  };
  auto center = platform::NotificationCenter::defaultCenter();
  if (clientParameters_) {
    observerTokens_.push_back(center->addObserver(
        std::string(kKRVClientParametersUpdated),
        clientParameters_->clientParametersNotificationObject(), platform::DispatchQueue::main(),
        [reapply](const platform::Notification& notification) {
          const platform::Value* updated =
              notification.userInfo.find(kKRVClientParametersTileZoomProgressionGroup);
          // Only an update whose user info flags the zoom progression group as true triggers the
          // rebuild.
          if (updated && updated->boolValue()) reapply();
        }));
  }
  if (styleTableService_) {
    observerTokens_.push_back(center->addObserver(
        std::string(kKRVGlobalStyleStateChangeNotification),
        styleTableService_->notificationSender(), platform::DispatchQueue::main(),
        [reapply](const platform::Notification&) { reapply(); }));
  }
}

KRVTilesEntityProvider::KRVTilesEntityProvider(
    std::weak_ptr<KRVVectorMapView> mapView,
    std::shared_ptr<KRVTileServiceRegistry> tileServiceRegistry,
    std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator,
    std::shared_ptr<KRVTileProviderMaker> maker,
    std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters,
    std::shared_ptr<const KRVGlobalStyleGate> styleTableService)
    : mapView_(std::move(mapView)),
      tileServiceRegistry_(std::move(tileServiceRegistry)),
      requestCoordinator_(std::move(requestCoordinator)),
      maker_(std::move(maker)),
      clientParameters_(std::move(clientParameters)),
      styleTableService_(std::move(styleTableService)),
      performanceMode_(krvcore::base::MakeReffed<krvcore::vector::ModelRendererValue<unsigned int>>(
          kPerformanceModeName, kPerformanceModePriority, 0u)) {}

KRVTilesEntityProvider::~KRVTilesEntityProvider() {
  auto center = platform::NotificationCenter::defaultCenter();
  // Each provider still in the bind table is unbound once, whatever its count.
  for (auto token : observerTokens_) center->removeObserver(token);
  std::lock_guard<std::mutex> guard(boundTileProvidersLock_);
  for (const auto& provider : tileProviders_) {
    if (boundTileProviders_.count(provider.get()) > 0) provider->unbind();
  }
}

std::shared_ptr<KRVTileService> KRVTilesEntityProvider::serviceFor(const TileTypePtr& type) const {
  // Null when either the type or the registry is missing, so callers can pass an unset type
  // straight through.
  return type && tileServiceRegistry_ ? tileServiceRegistry_->tileServiceForTileType(type)
                                      : nullptr;
}

TileTypePtr KRVTilesEntityProvider::typeOf(const ProviderPtr& provider) {
  return provider && provider->tileService() ? provider->tileService()->serverTileType() : nullptr;
}

// ---- map modes

void KRVTilesEntityProvider::setMapImageMode(int imageMode, int vectorMode) {
  mapImageMode_ = imageMode;
  mapVectorMode_ = vectorMode;
  // e holds when there is no style gate or it is enabled. With it off, modes 2 to 4 use their own
  // base types, mode 4 drops the bicycling overlay, and roads over imagery need hybrid tiles.
  const bool e = !styleTableService_ || styleTableService_->enabled();

  TileTypePtr vectorBase, vectorNavigation, labelsType, extraType;
  // Any vector mode other than 1 to 4, such as 0, leaves the base, navigation and labels types
  // null. The transit overlay comes only with mode 2 when not navigating.
  switch (vectorMode) {
    case 1:
      vectorBase = KRVTileTypeBase();
      vectorNavigation = KRVTileTypeBaseRoadwise();
      labelsType = KRVTileTypeLabelsOnly();
      break;
    case 2:
    case 3:
      vectorBase = e ? KRVTileTypeBase() : KRVTileTypeBaseTransit();
      vectorNavigation = vectorBase;
      labelsType = KRVTileTypeLabelsOnlyTransit();
      if (vectorMode == 2 && !navigating_) extraType = KRVTileTypeTransit();
      break;
    case 4:
      vectorBase = e ? KRVTileTypeBase() : KRVTileTypeBaseBicycling();
      vectorNavigation = vectorBase;
      labelsType = KRVTileTypeLabelsOnly();
      if (e) extraType = KRVTileTypeBicyclingOverlay();
      break;
    default:
      break;
  }
  TileTypePtr imageType;
  bool roadsUseLabelsOnly = false;
  bool roadsNeedHybridTiles = !e;
  if (imageMode == 1) {
    imageType = KRVTileTypeSatellite();
  } else if (imageMode == 2) {
    imageType = KRVTileTypeTerrain();
    roadsUseLabelsOnly = true;
    roadsNeedHybridTiles = true;
  }
  // Imagery replaces the vector base, and the vector base then draws as roads over it. For
  // example, imageMode 1 with vectorMode 1 gives satellite base and navigation types and
  // KRVTileTypeBase as roads; without imagery there is no roads type.
  const TileTypePtr baseType = imageType ? imageType : vectorBase;
  const TileTypePtr navigationType = imageType ? imageType : vectorNavigation;
  const TileTypePtr roadsType = imageType ? vectorBase : nullptr;
  // Off navigation, a complete base zoom table drops the separate labels provider.
  if (!navigating_ && clientParameters_) {
    auto tree = clientParameters_->zoomTableQuadTree();
    if (tree && tree->isBaseZoomTableComplete()) labelsType = nullptr;
  }

  // 1. What observers last heard.
  const TileTypePtr oldRir = rirTileType();
  // Taken before any change, for the comparison in step 9.
  const TileTypePtr oldBase = typeOf(baseTileProvider_);

  // 2. Base.
  if (baseType != oldBase) {
    // The base is rebuilt only when its type changes, and the indoor provider is removed with it.
    removeOwnProvider(baseTileProvider_);
    removeOwnProvider(indoorTileProvider_);
    if (baseType) {
      auto service = serviceFor(baseType);
      ProviderPtr provider;
      // Image data gets the multi-zoom generator with an edge cap, 385 with roads over it or 332
      // without; any other data type gets the vector provider with indoor filtering.
      if (service && baseType->dataType() == kTileDataTypeImage) {
        auto generator = KRVMultiZoomGLTileCoordsGenerator::generatorForTileTypeForZoomTable(
            baseType, navigationType, clientParameters_);
        generator->setMaxTileEdgeLength(roadsType ? kImageTileEdgeWithRoads
                                                  : kImageTileEdgeWithoutRoads);
        provider = maker_->imageTileProvider(service, generator, requestCoordinator_);
      } else if (service) {
        auto generator = KRVGLTileCoordsGenerator::generatorForTileTypeForZoomTable(
            baseType, navigationType, clientParameters_);
        provider = maker_->vectorTileProvider(service, generator, requestCoordinator_, true);
        if (provider) provider->setIndoorFilteringEnabled(true);
      }
      if (provider) {
        provider->setTileFallbackForDeadCoords(true);
        provider->setBuildingsEnabled(buildingsEnabled_);
        baseTileProvider_ = provider;
        // Index 0: the base sits first in tileProviders_.
        internalAddOverlayTileProvider(provider, 0);
      }
    }
    // Observers hear the new base type, null included, only when it changed.
    for (const auto& observer : tileObservers_) observer->didSwitchToBaseTileType(baseType);
  }

  // 3. Labels.
  if (labelsType != typeOf(labelsTileProvider_)) {
    removeOwnProvider(labelsTileProvider_);
    if (auto service = serviceFor(labelsType)) {
      auto generator = KRVLabelingGLTileCoordsGenerator::generatorForTileTypeForZoomTable(
          labelsType, labelsType, clientParameters_);
      labelsTileProvider_ =
          maker_->vectorTileProvider(service, generator, requestCoordinator_, true);
      if (labelsTileProvider_) internalAddOverlayTileProvider(labelsTileProvider_, 1);
    }
  }
  // p is the index of the last own provider placed so far, counting the base at 0 and labels at 1.
  size_t p = labelsTileProvider_ ? 1 : 0;

  // 4. Roads over imagery.
  if (roadsType == typeOf(roadsProvider_) && roadsUseLabelsOnly == roadsProviderUsesLabelsOnly_ &&
      roadsNeedHybridTiles == roadsNeedHybridTiles_ && roadsProvider_) {
    // The roads provider is kept only when its type and both flags match; it still takes a slot,
    // hence the increment.
    ++p;
  } else {
    removeOwnProvider(roadsProvider_);
    if (auto service = serviceFor(roadsType)) {
      auto generator = KRVGLTileCoordsGenerator::generatorForTileTypeForZoomTable(
          roadsType, vectorNavigation, clientParameters_);
      // Recorded before the maker runs, so the next call compares against what was asked for even
      // if the maker returns null.
      roadsProviderUsesLabelsOnly_ = roadsUseLabelsOnly;
      roadsNeedHybridTiles_ = roadsNeedHybridTiles;
      if (roadsNeedHybridTiles) {
        roadsProvider_ = maker_->hybridRoadsVectorTileProvider(
            service, generator, requestCoordinator_, true, roadsUseLabelsOnly);
      } else {
        roadsProvider_ = maker_->vectorTileProvider(service, generator, requestCoordinator_, true);
        if (roadsProvider_) roadsProvider_->setIndoorFilteringEnabled(true);
      }
      // Inserted right after labels, or after the base when there are no labels; p becomes its
      // index.
      if (roadsProvider_) internalAddOverlayTileProvider(roadsProvider_, ++p);
    }
  }

  // 5. Indoor floor plans, over the vector map only.
  updateIndoorTileProvider(indoor_ && !navigating_ && vectorMode != 0 && !imageType, p);

  // 6. The extra overlay (transit, bicycling).
  if (extraType != typeOf(extraOverlayProvider_)) {
    removeOwnProvider(extraOverlayProvider_);
    if (auto service = serviceFor(extraType)) {
      auto generator =
          KRVGLTileCoordsGenerator::generatorForTileTypeForZoomTable(extraType, clientParameters_);
      extraOverlayProvider_ =
          maker_->overlayVectorTileProvider(service, generator, requestCoordinator_, true);
      if (extraOverlayProvider_) internalAddOverlayTileProvider(extraOverlayProvider_, p + 1);
    }
  }

  // 8. The labels the base map may show.
  updateBaseLabelSources();

  // 9. The roads tile type observers follow, and whether it is the base type.
  const TileTypePtr rir = rirTileType();
  const TileTypePtr base = typeOf(baseTileProvider_);
  // Notifies when the roads type changes or when it starts or stops being the base type; a vector
  // base turning into imagery, with that same vector type now as roads, leaves rir equal but flips
  // rir == base.
  if (rir != oldRir || (rir == base) != (oldRir == oldBase)) {
    for (const auto& observer : tileObservers_) {
      if (observer->wantsRIRTileTypeSwitches()) observer->didSwitchToRIRTileType(rir, rir == base);
    }
  }
  // Runs last so the style reaches every provider placed above.
  updateGlobalMapStyle();
}

// Nulling the member makes typeOf return null, so the comparisons in setMapImageMode treat the
// slot as empty.
void KRVTilesEntityProvider::removeOwnProvider(ProviderPtr& provider) {
  if (!provider) return;
  internalRemoveOverlayTileProvider(provider);
  provider = nullptr;
}

void KRVTilesEntityProvider::updateBaseLabelSources() {
  // Does nothing until didCreateRenderer has made the label provider.
  if (!tileLabelProvider_) return;
  krvcore::vector::LabelSourceSet sources;
  if (baseTileProvider_) baseTileProvider_->collectLabelSources(sources);
  if (labelsTileProvider_) labelsTileProvider_->collectLabelSources(sources);
  tileLabelProvider_->SetBaseLabelSources(std::move(sources));
}

int32_t KRVTilesEntityProvider::mapStyleForCurrentMode() const {
  return KRVMapStyleForMode(mapImageMode_, mapVectorMode_, navigating_, nightMode_,
                            numProvidersWantingMutedMap_);
}

void KRVTilesEntityProvider::updateGlobalMapStyle() {
  const int32_t style = mapStyleForCurrentMode();
  for (const auto& provider : tileProviders_) {
    if (UsesMapStyle(typeOf(provider))) provider->setMapStyle(style);
  }
}

std::shared_ptr<KRVTileType> KRVTilesEntityProvider::baseTileType() const {
  return typeOf(baseTileProvider_);
}

// Prefers the base when it holds vector data, then the roads provider; a map with no vector base
// and no vector roads has none.
std::shared_ptr<KRVTileType> KRVTilesEntityProvider::rirTileType() const {
  const auto base = typeOf(baseTileProvider_);
  if (base && base->dataType() == kTileDataTypeVector) return base;
  const auto roads = typeOf(roadsProvider_);
  if (roads && roads->dataType() == kTileDataTypeVector) return roads;
  return nullptr;
}

// ---- switches

void KRVTilesEntityProvider::setNightMode(bool night) {
  if (night == nightMode_) return;
  nightMode_ = night;
  // The whole mode pass reruns, ending in updateGlobalMapStyle, where night mode takes effect.
  setMapImageMode(mapImageMode_, mapVectorMode_);
}

void KRVTilesEntityProvider::setAnalytics(const std::shared_ptr<KRVAnalytics>& analytics) {
  if (analytics == analytics_) return;
  analytics_ = analytics;
  // One timing object is shared by every provider; null analytics clears it on all of them.
  tilePrepTiming_ =
      analytics ? std::make_shared<const KRVAnalyticsTilePrepTiming>(analytics) : nullptr;
  for (const auto& provider : tileProviders_) provider->setAnalytics(tilePrepTiming_);
}

void KRVTilesEntityProvider::setBuildingsEnabled(bool enabled) {
  // Kept so that a base provider built later picks it up.
  buildingsEnabled_ = enabled;
  if (baseTileProvider_) baseTileProvider_->setBuildingsEnabled(enabled);
}

void KRVTilesEntityProvider::setNavigating(bool navigating) {
  if (navigating == navigating_) return;
  navigating_ = navigating;
  updateTileUpdaterBehavior(
      [navigating](GLTileUpdaterBehavior& b) { b.SetNavigating(navigating); });
  // Navigation changes the labels choice, the transit overlay, indoor plans and the style, so the
  // modes are applied again.
  setMapImageMode(mapImageMode_, mapVectorMode_);
}

void KRVTilesEntityProvider::setFetchOnlyRequiredBaseTiles(bool only) {
  if (only == fetchOnlyRequiredBaseTiles_) return;
  fetchOnlyRequiredBaseTiles_ = only;
  updateTileUpdaterBehavior(
      [only](GLTileUpdaterBehavior& b) { b.SetFetchOnlyRequiredBaseTiles(only); });
}

void KRVTilesEntityProvider::networkWasLost() {
  for (const auto& provider : tileProviders_) provider->networkWasLost();
}

void KRVTilesEntityProvider::networkWasFound() {
  for (const auto& provider : tileProviders_) provider->networkWasFound();
}

uint32_t KRVTilesEntityProvider::glVectorTilePerformanceMode() const {
  return performanceMode_->model_value();
}

void KRVTilesEntityProvider::setGLVectorTilePerformanceMode(
    uint32_t mode, krvcore::renderer::EntityRenderer* renderer) {
  performanceMode_->Set(mode, renderer, [](krvcore::renderer::EntityRenderer*) { return true; });
}

void KRVTilesEntityProvider::setTileServiceRegistry(
    std::shared_ptr<KRVTileServiceRegistry> registry) {
  if (registry == tileServiceRegistry_) return;
  tileServiceRegistry_ = std::move(registry);
  // Dropping every own provider first makes setMapImageMode build them anew from the new registry;
  // otherwise unchanged types would keep the providers made from the old services.
  for (ProviderPtr* own : {&baseTileProvider_, &labelsTileProvider_, &roadsProvider_,
                          &indoorTileProvider_, &extraOverlayProvider_}) {
    removeOwnProvider(*own);
  }
  replaceIndoorTileObserver();
  setMapImageMode(mapImageMode_, mapVectorMode_);
}

// ---- providers

void KRVTilesEntityProvider::addOverlayTileProvider(const ProviderPtr& provider) {
  // Duplicates and null are ignored; outside providers go at the end, after all own ones.
  if (!provider ||
      std::find(tileProviders_.begin(), tileProviders_.end(), provider) != tileProviders_.end()) {
    return;
  }
  internalAddOverlayTileProvider(provider, tileProviders_.size());
  if (WantsMutedMap(typeOf(provider))) {
    // Only the first muted-map provider changes the style, so every styled provider is updated
    // then; other providers that use global styles just take the current style.
    if (++numProvidersWantingMutedMap_ == 1) updateGlobalMapStyle();
  } else if (UsesMapStyle(typeOf(provider)) && typeOf(provider)->useGlobalStyles()) {
    provider->setMapStyle(mapStyleForCurrentMode());
  }
}

void KRVTilesEntityProvider::removeOverlayTileProvider(const ProviderPtr& provider) {
  if (!provider ||
      std::find(tileProviders_.begin(), tileProviders_.end(), provider) == tileProviders_.end()) {
    return;
  }
  internalRemoveOverlayTileProvider(provider);
  // The count never goes below zero; removing the last muted-map provider updates the style
  // everywhere.
  if (WantsMutedMap(typeOf(provider)) && numProvidersWantingMutedMap_ > 0) {
    if (--numProvidersWantingMutedMap_ == 0) updateGlobalMapStyle();
  }
}

void KRVTilesEntityProvider::internalAddOverlayTileProvider(const ProviderPtr& provider,
                                                            size_t index) {
  if (!provider ||
      std::find(tileProviders_.begin(), tileProviders_.end(), provider) != tileProviders_.end()) {
    return;
  }
  // An index past the end appends. The behavior gets its state at the same index, keeping its list
  // in the order of tileProviders_; without a behavior, didCreateRenderer builds the states later.
  index = std::min(index, tileProviders_.size());
  tileProviders_.insert(tileProviders_.begin() + static_cast<std::ptrdiff_t>(index), provider);
  bindGLTileProvider(provider);
  provider->setAnalytics(tilePrepTiming_);
  if (glTileUpdaterBehavior_) {
    auto state = createTileProviderStateForProvider(provider);
    updateTileUpdaterBehavior(
        [state, index](GLTileUpdaterBehavior& b) { b.AddProviderState(state, index); });
  }
}

void KRVTilesEntityProvider::internalRemoveOverlayTileProvider(const ProviderPtr& provider) {
  auto it = std::find(tileProviders_.begin(), tileProviders_.end(), provider);
  if (!provider || it == tileProviders_.end()) return;
  provider->setAnalytics(nullptr);
  unbindGLTileProvider(provider);
  tileProviders_.erase(it);
  updateTileUpdaterBehavior(
      [provider](GLTileUpdaterBehavior& b) { b.RemoveStateForTileProvider(provider); });
}

void KRVTilesEntityProvider::bindGLTileProvider(const ProviderPtr& provider) {
  std::lock_guard<std::mutex> guard(boundTileProvidersLock_);
  // The count is keyed by raw pointer; only the first bind of a provider calls bindConsumer.
  if (boundTileProviders_[provider.get()]++ == 0) provider->bindConsumer(shared_from_this());
}

void KRVTilesEntityProvider::unbindGLTileProvider(const ProviderPtr& provider) {
  std::lock_guard<std::mutex> guard(boundTileProvidersLock_);
  auto it = boundTileProviders_.find(provider.get());
  if (it == boundTileProviders_.end()) return;
  // A count of 1 unbinds and drops the entry; a larger count only goes down.
  if (it->second <= 1) {
    if (it->second == 1) provider->unbind();
    boundTileProviders_.erase(it);
  } else {
    --it->second;
  }
}

uint32_t KRVTilesEntityProvider::bindCount(const ProviderPtr& provider) const {
  std::lock_guard<std::mutex> guard(boundTileProvidersLock_);
  auto it = boundTileProviders_.find(provider.get());
  return it == boundTileProviders_.end() ? 0 : it->second;
}

std::shared_ptr<KRVGLTileProviderState> KRVTilesEntityProvider::createTileProviderStateForProvider(
    const ProviderPtr& provider) {
  const bool isBase = provider == baseTileProvider_;
  const auto type = typeOf(provider);
  auto tracked = indoorTokensFor(provider);
  // Fallback is on for the base, providers with indoor tokens, the spotlight type, and image
  // providers that report overdraw protection.
  bool fallback = isBase || !tracked.empty() || type == KRVTileTypeSpotlight();
  if (!fallback) {
    // Kind query in place of a class test.
    if (provider->className() == "KRVGLImageTileProvider") {
      fallback = std::static_pointer_cast<KRVGLImageTileProvider>(provider)->overdrawProtected();
    }
  }
  return std::make_shared<KRVGLTileProviderState>(provider, isBase, fallback, isBase,
                                                  std::move(tracked));
}

uint64_t KRVTilesEntityProvider::totalVisibleTiles() const {
  // Both totals are 0 until a renderer has made the behavior.
  if (!glTileUpdaterBehavior_) return 0;
  uint64_t n = 0;
  for (const auto& s : glTileUpdaterBehavior_->provider_states()) n += s->visibleTiles().size();
  return n;
}

uint64_t KRVTilesEntityProvider::totalMissingVisibleTiles() const {
  if (!glTileUpdaterBehavior_) return 0;
  uint64_t n = 0;
  for (const auto& s : glTileUpdaterBehavior_->provider_states()) {
    n += s->missingTileCoordinates().size();
  }
  return n;
}

void KRVTilesEntityProvider::updateTileUpdaterBehavior(
    const std::function<void(GLTileUpdaterBehavior&)>& block) {
  // Changes made before a renderer exists reach the behavior only through the states built in
  // didCreateRenderer.
  if (!glTileUpdaterBehavior_) return;
  // The rendering thread is the main thread: the block runs at once.
  block(*glTileUpdaterBehavior_);
}

// ---- observers

void KRVTilesEntityProvider::addTileObserver(const std::shared_ptr<KRVTileObserver>& observer) {
  if (!observer) return;
  tileObservers_.push_back(observer);
  // A new observer hears the current base and roads types at once rather than waiting for the next
  // switch.
  observer->didSwitchToBaseTileType(baseTileType());
  if (observer->wantsRIRTileTypeSwitches()) {
    const auto rir = rirTileType();
    observer->didSwitchToRIRTileType(rir, rir == baseTileType());
  }
  updateTileUpdaterBehavior([observer](GLTileUpdaterBehavior& b) { b.AddTileObserver(observer); });
}

void KRVTilesEntityProvider::removeTileObserver(const std::shared_ptr<KRVTileObserver>& observer) {
  // std::erase removes every copy of the observer.
  std::erase(tileObservers_, observer);
  updateTileUpdaterBehavior(
      [observer](GLTileUpdaterBehavior& b) { b.RemoveTileObserver(observer); });
}

// ---- renderer

void KRVTilesEntityProvider::didCreateRenderer(
    krvcore::renderer::EntityRenderer& renderer, const KRVEntityProviderResources& resources,
    krvcore::base::reffed_ptr<krvcore::vector::Camera> camera) {
  cachedRenderer_ = &renderer;
  cachedBehaviorCamera_ = camera;
  tileResources_ = std::make_shared<KRVGLTileResources>(
      resources.sharedResources() ? resources.sharedResources()->vectorMapSharedResources()
                                  : nullptr,
      resources.resources());
  // A new renderer starts in performance mode 0.
  performanceMode_->Set(0, &renderer);
  // Made before updateBaseLabelSources, which returns early without it.
  tileLabelProvider_ = krvcore::base::MakeReffed<krvcore::vector::TileLabelProvider>();
  updateBaseLabelSources();
  std::vector<GLTileUpdaterBehavior::StatePtr> states;
  // States are built from the providers already added, in their order, for the new behavior.
  for (const auto& provider : tileProviders_) {
    states.push_back(createTileProviderStateForProvider(provider));
  }
  glTileUpdaterBehavior_ = krvcore::base::MakeReffed<GLTileUpdaterBehavior>(
      weak_from_this(), &renderer, tileResources_, camera, performanceMode_, tileLabelProvider_,
      std::move(states), tileObservers_, navigating_, fetchOnlyRequiredBaseTiles_);
  if (const auto& map = resources.resources()) {
    // Without indoor maps the buildings stay opaque; the fade only follows the zoom.
    buildingFadeBehavior_ = krvcore::base::MakeReffed<krvcore::vector::GLBuildingGroupFadeBehavior>(
        std::vector<krvcore::base::reffed_ptr<krvcore::renderer::AlphaShaderState>>{
            map->buildingsAlphaShader(), map->buildingsFadingAlphaShader()},
        indoor_ != nullptr);
    // Starts the fade at the camera's current zoom; later zooms come from each frame report.
    if (camera) buildingFadeBehavior_->SetZoom(camera->TileCoordsCameraZoom());
    renderer.AddBehavior(buildingFadeBehavior_);
  }
  postIndoorToBehavior();
  // The updater is added after the fade behavior, and labelling joins last, once the label
  // provider exists.
  renderer.AddBehavior(glTileUpdaterBehavior_);
  joinLabeling();
}

void KRVTilesEntityProvider::joinLabeling() {
  auto view = mapView_.lock();
  // Only a labels provider of this concrete type is joined; any other leaves labelling off.
  labelsProvider_ = view ? std::dynamic_pointer_cast<KRVLabelsEntityProvider>(
                               view->labelsEntityProvider())
                         : nullptr;
  if (!labelsProvider_ || !tileLabelProvider_) return;
  labelsProvider_->addLabelsProvider(tileLabelProvider_);
  // The labeller's state and labels belong to its current renderer, which it has heard of by
  // now: it joined the map view before this provider.
  std::weak_ptr<KRVLabelsEntityProvider> weakLabels = labelsProvider_;
  // The block holds the labeller weakly and yields no labels once it is gone.
  setRenderedLabelsSource(labelsProvider_->rendererMutableState(), [weakLabels] {
    auto labels = weakLabels.lock();
    return labels ? KRVRenderedLabelsForTapItems(labels->renderedLabels())
                  : std::vector<KRVTappableFeatureItems::RenderedLabel>{};
  });
}

void KRVTilesEntityProvider::willDestroyRenderer(krvcore::renderer::EntityRenderer& renderer) {
  // Undoes didCreateRenderer: behaviors removed, label provider detached, renderer state dropped
  // and tap items cleared.
  if (glTileUpdaterBehavior_) renderer.RemoveBehavior(glTileUpdaterBehavior_);
  if (buildingFadeBehavior_) renderer.RemoveBehavior(buildingFadeBehavior_);
  buildingFadeBehavior_ = nullptr;
  if (labelsProvider_ && tileLabelProvider_) labelsProvider_->removeLabelsProvider(tileLabelProvider_);
  labelsProvider_ = nullptr;
  setRenderedLabelsSource(nullptr, nullptr);
  tileResources_ = nullptr;
  cachedRenderer_ = nullptr;
  cachedBehaviorCamera_ = nullptr;
  glTileUpdaterBehavior_ = nullptr;
  tapItems_->removeTappableItems();
  tileLabelProvider_ = nullptr;
}

void KRVTilesEntityProvider::wasBoundToEntityUIHandler(KRVEntityUIHandler& handler) {
  tapItems_->wasBoundToEntityUIHandler(handler);
}

void KRVTilesEntityProvider::wasReleasedFromEntityUIHandler(KRVEntityUIHandler& handler) {
  tapItems_->wasReleasedFromEntityUIHandler(handler);
}

void KRVTilesEntityProvider::setRenderedLabelsSource(
    krvcore::base::reffed_ptr<krvcore::vector::MutableState> token,
    std::function<std::vector<KRVTappableFeatureItems::RenderedLabel>()> renderedLabels) {
  renderedLabelsToken_ = std::move(token);
  renderedLabels_ = std::move(renderedLabels);
}

void KRVTilesEntityProvider::setClickableFeaturesSource(
    std::function<std::vector<std::shared_ptr<const KRVFeature>>(const KRVGLTile&)> source) {
  clickableFeatures_ = std::move(source);
}

// ---- the frame's report

void KRVTilesEntityProvider::tileUpdaterBehaviorDidUpdate(
    const GLTileUpdaterBehavior* behavior, bool hadAllTiles, bool tilesChanged,
    bool copyrightsChanged, const std::optional<Copyrights>& copyrights,
    const std::optional<Copyrights>& imageryCopyrights, int32_t copyrightYear) {
  // Reports from any behavior but the current one, such as one from an earlier renderer, are
  // ignored.
  if (behavior == nullptr || behavior != glTileUpdaterBehavior_.get()) return;
  lastTileUpdateHadAllTiles_ = hadAllTiles;
  if (buildingFadeBehavior_ && cachedBehaviorCamera_) {
    buildingFadeBehavior_->SetZoom(cachedBehaviorCamera_->TileCoordsCameraZoom());
  }
  auto view = mapView_.lock();
  if (view) {
    if (hadAllTiles) {
      view->lastUpdateHadAllTiles();
    } else {
      view->lastUpdateHadPendingTiles();
    }
  }
  // Tile tap items are rebuilt only when tiles changed, from the clickable features of visible UWF
  // vector tiles, through the injected source when one is set.
  if (tilesChanged) {
    std::vector<std::shared_ptr<const KRVFeature>> features;
    for (const auto& state : glTileUpdaterBehavior_->provider_states()) {
      for (const auto& tile : state->visibleTiles()) {
        if (!tile->isUWFVectorTile()) continue;
        if (clickableFeatures_) {
          auto clickable = clickableFeatures_(*tile);
          features.insert(features.end(), clickable.begin(), clickable.end());
        } else {
          // Kind query in place of a class test: this is the vector drawable tile.
          const auto& clickable = static_cast<const KRVGLUWFVectorTile&>(*tile).clickableFeatures();
          features.insert(features.end(), clickable.begin(), clickable.end());
        }
      }
    }
    tapItems_->updateTileItems(features);
  }
  // Label tap items are refreshed on every report once a labels source is set.
  if (renderedLabels_) tapItems_->updateLabelItems(renderedLabelsToken_, renderedLabels_);
  if (copyrightsChanged && view) {
    const Copyrights none;
    const Copyrights& c = copyrights ? *copyrights : none;
    const Copyrights& i = imageryCopyrights ? *imageryCopyrights : none;
    view->didUpdateVisibleCopyrights(std::vector<std::string>(c.begin(), c.end()),
                                     std::vector<std::string>(i.begin(), i.end()), copyrightYear);
  }
}

// ---- taps

void KRVTilesEntityProvider::didTapFeature(const std::shared_ptr<const KRVFeature>& feature) {
  auto view = mapView_.lock();
  auto delegate = view ? view->delegate() : nullptr;
  if (delegate) delegate->vectorMapViewDidTapFeature(*view, feature);
}

void KRVTilesEntityProvider::didTapCallout(const std::shared_ptr<const KRVFeature>& callout) {
  auto view = mapView_.lock();
  auto delegate = view ? view->delegate() : nullptr;
  if (delegate) delegate->vectorMapViewDidTapCallout(*view, callout);
}

std::optional<bool> KRVTilesEntityProvider::handleForceTouchOnFeature(
    const std::shared_ptr<const KRVFeature>& feature) {
  auto view = mapView_.lock();
  auto delegate = view ? view->delegate() : nullptr;
  // nullopt means no map view or delegate, which callers can tell apart from a delegate answering
  // false.
  if (!delegate) return std::nullopt;
  return delegate->vectorMapViewHandleForceTouchOnFeature(*view, feature);
}
