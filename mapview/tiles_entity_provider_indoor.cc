// The tiles entity provider's indoor side: the floor plans' provider among the map's own, the
// indoor tile observer, the labels' ghosting by level, and what the tile updater learns of the
// indoor state and the focused building.

#include "labels/indoor_label_update_delegate.h"
#include "mapview/labels_entity_provider.h"
#include "mapview/tiles_entity_provider.h"
#include "mapview/vector_map_view.h"
#include "tiles/tile_type.h"
#include "tileservice/tile_service_registry.h"
#include "vector/gl_building_group_fade_behavior.h"

namespace {

// Lower limit handed to the floor plans' provider through setTileFallbackLowerLimit once that
// provider is made.
constexpr int32_t kIndoorTileFallbackLowerLimit = 14;

}  // namespace

KRVTileProviderMaker::ProviderPtr KRVTileProviderMaker::indoorVectorTileProvider(
    const std::shared_ptr<KRVMapIndoor>& indoor, ServicePtr baseService, ServicePtr indoorService,
    CoordinatorPtr coordinator, std::shared_ptr<KRVZoomTableQuadTreeSource> params) {
  // No provider without an indoor session or a base service; updateIndoorTileProvider then adds
  // nothing and leaves its position where it was.
  if (!indoor || !baseService) return nullptr;
  return indoor->makeIndoorTileProvider(std::move(baseService), std::move(indoorService),
                                        styleTables_, std::move(coordinator), std::move(params));
}

KRVMapIndoorContext KRVTilesEntityProvider::indoorContext() const {
  KRVMapIndoorContext context;
  // The lambda holds its own copy of the registry pointer, so the context can outlive a later
  // registry change; without a registry the lookup function stays empty.
  if (auto registry = tileServiceRegistry_) {
    context.tileServiceRegistry = [registry](const std::shared_ptr<KRVTileType>& type) {
      return registry->tileServiceForTileType(type);
    };
  }
  context.requestCoordinator = requestCoordinator_;
  context.styleTableService = styleTableService_;
  return context;
}

void KRVTilesEntityProvider::setIndoorState(const std::shared_ptr<KRVMapIndoor>& indoor) {
  // Setting the same state again returns at once, so its observer is not added twice and the
  // providers are not rebuilt.
  if (indoor == indoor_) return;
  if (indoor_) {
    // The old state's observer leaves the list before the state is swapped, or it would keep
    // receiving tile events.
    if (auto observer = indoor_->tileObserver()) removeTileObserver(observer);
  }
  indoor_ = indoor;
  if (indoor_) {
    if (auto observer = indoor_->tileObserver()) addTileObserver(observer);
  }
  // The labels are ghosted by the visible levels of the state in force, and by none without
  // one: a delegate left behind would keep ghosting by a state nobody updates.
  if (auto view = mapView_.lock()) {
    if (auto labels =
            std::dynamic_pointer_cast<KRVLabelsEntityProvider>(view->labelsEntityProvider())) {
      // Stays null without a state or without a level state, and a null delegate clears the
      // labels' ghosting.
      krvcore::base::reffed_ptr<krvcore::vector::LabelUpdateDelegate> delegate;
      if (indoor_) {
        if (auto levels = indoor_->levelState()) {
          delegate = krvcore::base::MakeReffed<krvcore::vector::IndoorLabelUpdateDelegate>(levels);
        }
      }
      labels->setLabelUpdateDelegate(delegate);
    }
  }
  // Building fading runs only while an indoor state is set.
  if (buildingFadeBehavior_) buildingFadeBehavior_->SetEnabled(indoor_ != nullptr);
  if (!indoor_) focusedBuilding_ = nullptr;
  updateTileUpdaterBehavior([indoor](GLTileUpdaterBehavior& b) { b.SetIndoorState(indoor); });
  // Re-applies the current image and vector modes so the own providers are chosen again against
  // the new state.
  setMapImageMode(mapImageMode_, mapVectorMode_);
}

void KRVTilesEntityProvider::setFocusedBuilding(
    const std::shared_ptr<KRVIndoorBuilding>& building) {
  focusedBuilding_ = building;
  updateTileUpdaterBehavior([building](GLTileUpdaterBehavior& b) { b.SetFocusedBuilding(building); });
}

krvcore::model::IndoorID KRVTilesEntityProvider::levelIDForCoordinate(
    KRVCoordinate coordinate) const {
  // An empty ID when there is no state or no floor plans' provider to look the level up in.
  if (!indoor_ || !indoorTileProvider_) return {};
  return indoor_->levelIDForCoordinate(indoorTileProvider_, coordinate);
}

void KRVTilesEntityProvider::updateIndoorTileProvider(bool wanted, size_t& p) {
  // When not wanted, any existing provider is removed and p does not move.
  if (!wanted) {
    removeOwnProvider(indoorTileProvider_);
    return;
  }
  // Already present: just step past its slot, for example p = 2 becomes 3.
  if (indoorTileProvider_) {
    ++p;
    return;
  }
  auto baseService = serviceFor(typeOf(baseTileProvider_));
  indoorTileProvider_ = maker_->indoorVectorTileProvider(
      indoor_, baseService, serviceFor(KRVTileTypeIndoor()), requestCoordinator_, clientParameters_);
  // The maker returned null, so nothing is inserted and p keeps its value.
  if (!indoorTileProvider_) return;
  indoorTileProvider_->setIndoorFilteringEnabled(true);
  indoorTileProvider_->setTileFallbackLowerLimit(kIndoorTileFallbackLowerLimit);
  // Inserted right after p, which then points at it: with p = 1 the provider goes to index 2 and p
  // becomes 2.
  internalAddOverlayTileProvider(indoorTileProvider_, ++p);
  auto provider = indoorTileProvider_;
  updateTileUpdaterBehavior(
      [provider](GLTileUpdaterBehavior& b) { b.SetIndoorTileProvider(provider); });
}

void KRVTilesEntityProvider::replaceIndoorTileObserver() {
  if (!indoor_) return;
  auto registry = tileServiceRegistry_;
  // The state swaps its observer and returns the pair; this list is then kept in step. With no
  // registry every service lookup yields null.
  auto [old, replacement] = indoor_->replaceTileObserver(
      [registry](const std::shared_ptr<KRVTileType>& type) -> std::shared_ptr<KRVTileService> {
        return registry ? registry->tileServiceForTileType(type) : nullptr;
      });
  if (old) removeTileObserver(old);
  if (replacement) addTileObserver(replacement);
}

std::vector<krvcore::base::reffed_ptr<krvcore::vector::MutableState>>
KRVTilesEntityProvider::indoorTokensFor(const ProviderPtr& provider) const {
  if (!indoor_) return {};
  const auto type = typeOf(provider);
  // A provider tracks the levels when it serves the indoor type, or a type with indoor features
  // that is not the base provider.
  const bool tracks = type && (type == KRVTileTypeIndoor() ||
                               (type->includesIndoorFeatures() && provider != baseTileProvider_));
  // The floor plans' provider is served from the base type below the indoor zooms.
  if (!tracks && provider != indoorTileProvider_) return {};
  // At most one token, the level state's mutation state; none when the state has no levels.
  auto levels = indoor_->levelState();
  if (!levels) return {};
  return {levels->mutationState()};
}

void KRVTilesEntityProvider::postIndoorToBehavior() {
  // Nothing to post before a renderer has created the behaviour.
  if (!glTileUpdaterBehavior_) return;
  glTileUpdaterBehavior_->SetIndoorState(indoor_);
  // The indoor provider is posted only when it exists.
  if (indoorTileProvider_) glTileUpdaterBehavior_->SetIndoorTileProvider(indoorTileProvider_);
  glTileUpdaterBehavior_->SetFocusedBuilding(focusedBuilding_);
}
