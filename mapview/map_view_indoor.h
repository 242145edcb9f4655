#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/reffed_ptr.h"
#include "labels/indoor_level_state.h"
#include "model/coordinate.h"
#include "model/indoor_id.h"
#include "vector/camera.h"
#include "vector/mutable_state.h"
#include "vector/tile_fetching_tile_observer.h"

class KRVGLStyleTableSource;
class KRVGLTile;
class KRVGLTileProvider;
class KRVGLTileResources;
class KRVGlobalStyleGate;
class KRVIndoorBuilding;
class KRVIndoorDisplay;
class KRVIndoorLevel;
class KRVTileObserver;
class KRVTileRequestCoordinator;
class KRVTileService;
class KRVUISettingsFloorPicker;
class KRVZoomTableQuadTreeSource;
namespace krvcore::renderer {
class EntityRenderer;
}
namespace platform {
class Image;
}

// Indoor maps live above the map view, so the map view reaches them only through the interfaces
// of this file, which the indoor layer fills in by registering its maker
// (KRVMapViewIndoorMaker::setMaker) before the first map view is made. Without a maker a map has
// no indoor maps: the switch stays off and no display or floor picker exists.

// What the vector map view hears of its indoor objects, always on the main thread.
class KRVMapIndoorListener {
 public:
  virtual ~KRVMapIndoorListener() = default;
  // The focused building changed: the new one (or null), the previous one (or null) and the new
  // one's active level (or null).
  virtual void indoorDidUpdateFocusedBuilding(const std::shared_ptr<KRVIndoorBuilding>& building,
                                              const std::shared_ptr<KRVIndoorBuilding>& from,
                                              const std::shared_ptr<KRVIndoorLevel>& level) = 0;
  // A building's active level changed (an invalid id: no level).
  virtual void indoorDidChangeActiveLevel(krvcore::model::IndoorID levelID,
                                          krvcore::model::IndoorID fromLevelID) = 0;
  // The tile observer finished a batch of tiles.
  virtual void indoorTileObserverProcessedTileBatch() = 0;
};

// The level cross-fade as the tile updater drives it in the renderer's frame.
class KRVMapIndoorCrossFade {
 public:
  virtual ~KRVMapIndoorCrossFade() = default;
  virtual void setIndoorTileProvider(const std::shared_ptr<KRVGLTileProvider>& provider) = 0;
  // Turns the last level change heard into a cross-fade, if its tiles are there.
  virtual void startIfNeeded(krvcore::renderer::EntityRenderer* renderer,
                             const std::shared_ptr<KRVGLTileResources>& tileResources) = 0;
  virtual void abort(krvcore::renderer::EntityRenderer* renderer) = 0;
  // A level change heard and not yet turned into a cross-fade. The state's token moves at the
  // change, its listeners hear of it later on the main queue: a frame between the two finds
  // nothing to start, and the next frame must look again.
  virtual bool hasPendingChange() const = 0;
  virtual bool inProgress() const = 0;
  virtual std::vector<std::shared_ptr<KRVGLTile>> animatingTiles() const = 0;
  // Moves when a cross-fade ends by itself.
  virtual krvcore::base::reffed_ptr<krvcore::vector::MutableState> endedState() const = 0;
};

// The indoor objects of one map view while indoor maps are on: the indoor state, the focus
// manager and the tile observer that feeds the state. Main thread, but for levelState().
class KRVMapIndoor {
 public:
  virtual ~KRVMapIndoor() = default;

  // The labels' and the render side's view of the state: visible levels and the change token.
  virtual std::shared_ptr<const krvcore::vector::IndoorLevelState> levelState() const = 0;
  // The state's own object, for the indoor layer's display and floor picker.
  virtual std::shared_ptr<void> indoorState() const = 0;

  virtual std::shared_ptr<KRVTileObserver> tileObserver() const = 0;
  // A new tile observer over another registry, paused as the old one was; the old one's
  // delegate is cleared. Returns the old observer and the new one.
  virtual std::pair<std::shared_ptr<KRVTileObserver>, std::shared_ptr<KRVTileObserver>>
  replaceTileObserver(KRVTileServiceLookup registry) = 0;
  virtual bool tileObserverPaused() const = 0;
  virtual void setTileObserverPaused(bool paused) = 0;

  virtual void updateViewportWithCamera(
      const krvcore::base::reffed_ptr<krvcore::vector::Camera>& camera) = 0;
  virtual std::shared_ptr<KRVIndoorBuilding> focusedBuilding() const = 0;
  // The building's active level id in the state (invalid for none), and its level object.
  virtual krvcore::model::IndoorID activeLevelIDForBuilding(
      const std::shared_ptr<KRVIndoorBuilding>& building) const = 0;
  virtual std::shared_ptr<KRVIndoorLevel> activeLevelForBuilding(
      const std::shared_ptr<KRVIndoorBuilding>& building) const = 0;

  // Whether the map is dimmed outside the building: for a focus change to this level, and for
  // an active level change (none: the dimming stays as it is).
  virtual bool levelIsBelowGround(const std::shared_ptr<KRVIndoorLevel>& level) const = 0;
  virtual std::optional<bool> dimmingForActiveLevelChange(krvcore::model::IndoorID levelID) const = 0;

  // The provider of the floor plans' tiles, and its answer for a coordinate.
  virtual std::shared_ptr<KRVGLTileProvider> makeIndoorTileProvider(
      std::shared_ptr<KRVTileService> baseTileService,
      std::shared_ptr<KRVTileService> indoorTileService,
      std::shared_ptr<KRVGLStyleTableSource> styleTables,
      std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator,
      std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters) const = 0;
  virtual krvcore::model::IndoorID levelIDForCoordinate(
      const std::shared_ptr<KRVGLTileProvider>& indoorProvider, KRVCoordinate coordinate) const = 0;
  // A cross-fade that listens to this state.
  virtual std::shared_ptr<KRVMapIndoorCrossFade> makeCrossFade() const = 0;

  // Before the map view drops the objects: no more reports reach the listener.
  virtual void shutdown() = 0;
};

// What a new indoor session is made of.
struct KRVMapIndoorContext {
  std::weak_ptr<KRVMapIndoorListener> listener;
  KRVTileServiceLookup tileServiceRegistry;
  std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator;
  std::shared_ptr<const KRVGlobalStyleGate> styleTableService;
};

// What the floor picker of a building is made with.
struct KRVFloorPickerContext {
  std::shared_ptr<KRVIndoorBuilding> building;
  std::shared_ptr<KRVIndoorLevel> activeLevel;
  std::shared_ptr<KRVMapIndoor> indoor;
  std::shared_ptr<const platform::Image> backgroundImage;
};

// The indoor layer's maker.
class KRVMapViewIndoorMaker {
 public:
  virtual ~KRVMapViewIndoorMaker() = default;

  virtual std::shared_ptr<KRVMapIndoor> makeIndoor(const KRVMapIndoorContext& context) = 0;
  virtual std::shared_ptr<KRVIndoorDisplay> makeDisplay() = 0;
  // The display hears a focus change (indoor may be null: indoor maps are off).
  virtual void displayDidUpdateFocusedBuilding(
      KRVIndoorDisplay& display, const std::shared_ptr<KRVIndoorBuilding>& building,
      const std::shared_ptr<KRVIndoorLevel>& level, const std::shared_ptr<KRVMapIndoor>& indoor) = 0;
  virtual std::shared_ptr<KRVUISettingsFloorPicker> makeFloorPicker(
      const KRVFloorPickerContext& context) = 0;

  // The process's maker; null until the indoor layer registered.
  static std::shared_ptr<KRVMapViewIndoorMaker> maker();
  static void setMaker(std::shared_ptr<KRVMapViewIndoorMaker> maker);
};
