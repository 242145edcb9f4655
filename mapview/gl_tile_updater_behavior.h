#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "labels/tile_label_provider.h"
#include "mapview/map_view_indoor.h"
#include "model/frustum_2d.h"
#include "model/matrix4f.h"
#include "model/wrapped_frustum_2d.h"
#include "renderer/behavior.h"
#include "renderer/model_renderer_value.h"
#include "vector/camera.h"
#include "vector/gl_tile_provider_state.h"
#include "vector/mutable_state.h"
#include "vector/tile_observer.h"

class GLTileUpdaterBehavior;

// The owner of a tile updater behaviour (the tiles entity provider): it binds the providers the
// behaviour attaches and hears the report of every frame.
class KRVGLTileUpdaterOwner {
 public:
  using Copyrights = KRVGLTileProviderState::Copyrights;

  virtual ~KRVGLTileUpdaterOwner() = default;
  virtual void bindGLTileProvider(const std::shared_ptr<KRVGLTileProvider>& provider) = 0;
  virtual void unbindGLTileProvider(const std::shared_ptr<KRVGLTileProvider>& provider) = 0;
  // On the main queue, after the frame. The copyrights are absent and the year -1 when they did
  // not change.
  virtual void tileUpdaterBehaviorDidUpdate(const GLTileUpdaterBehavior* behavior, bool hadAllTiles,
                                            bool tilesChanged, bool copyrightsChanged,
                                            const std::optional<Copyrights>& copyrights,
                                            const std::optional<Copyrights>& imageryCopyrights,
                                            int32_t copyrightYear) = 0;
};

// The model matrix of a tile relative to the camera: the tile's local square (0 to 1 across)
// placed in camera space, with the world copy given by the offset.
krvcore::math::Matrix4f KRVTileModelMatrix(const krvcore::model::Rectangle2D& bounds,
                                           krvcore::model::Point2D offset,
                                           krvcore::model::Point2D target, float eyeHeight);

// The per-frame logic that moves the map's tiles into and out of the scene of one map view.
// In every commit it asks each provider state, in provider order, to update its visible tiles
// for the behaviour camera; removes the entities of tiles that left before adding those of
// tiles that entered (a tile fades in only the first time it is shown); places every tile
// relative to the camera, choosing the copy of the world the view shows near the antimeridian;
// feeds the tile label provider; tells tile observers, on their queues, which coordinates entered
// and left; and reports the frame to its owner on the main queue. Rendering (main) thread only.
class GLTileUpdaterBehavior : public krvcore::renderer::Behavior {
 public:
  using StatePtr = std::shared_ptr<KRVGLTileProviderState>;
  using ObserverPtr = std::shared_ptr<KRVTileObserver>;

  GLTileUpdaterBehavior(
      std::weak_ptr<KRVGLTileUpdaterOwner> owner, krvcore::renderer::EntityRenderer* renderer,
      std::shared_ptr<KRVGLTileResources> tileResources,
      krvcore::base::reffed_ptr<krvcore::vector::Camera> camera,
      krvcore::base::reffed_ptr<krvcore::vector::ModelRendererValue<unsigned int>> performanceMode,
      krvcore::base::reffed_ptr<krvcore::vector::TileLabelProvider> tileLabelProvider,
      std::vector<StatePtr> providerStates, std::vector<ObserverPtr> observers, bool navigating,
      bool fetchOnlyRequiredBaseTiles);

  bool Initialize(krvcore::renderer::EntityRenderer* renderer) override;
  bool Cleanup(krvcore::renderer::EntityRenderer* renderer) override;
  bool Commit(krvcore::renderer::EntityRenderer* renderer) override;
  std::string StringValue() const override;

  // Posted by the owner (rendering thread).
  void SetNavigating(bool navigating) { navigating_ = navigating; }
  void SetFetchOnlyRequiredBaseTiles(bool only) { fetch_only_required_base_tiles_ = only; }
  void AddTileObserver(const ObserverPtr& observer);
  void RemoveTileObserver(const ObserverPtr& observer);
  void AddProviderState(const StatePtr& state, size_t index);
  void RemoveStateForTileProvider(const std::shared_ptr<KRVGLTileProvider>& provider);
  // Indoor maps: a new state brings its own cross-fade (whose provider is set apart); the
  // focused building's active level is handed to every vector tile as it is placed.
  void SetIndoorState(std::shared_ptr<KRVMapIndoor> indoor);
  void SetFocusedBuilding(std::shared_ptr<KRVIndoorBuilding> building);
  void SetIndoorTileProvider(const std::shared_ptr<KRVGLTileProvider>& provider);
  const std::shared_ptr<KRVMapIndoorCrossFade>& indoor_tile_animation() const {
    return indoor_tile_animation_;
  }
  const krvcore::model::IndoorID& focused_level_id() const { return focused_level_id_; }

  const std::vector<StatePtr>& provider_states() const { return provider_states_; }
  bool initialized() const { return initialized_; }

 protected:
  ~GLTileUpdaterBehavior() override = default;

 private:
  void RemoveTileFromRenderer(const std::shared_ptr<KRVGLTile>& tile);
  void UpdateAndTransformTile(const std::shared_ptr<KRVGLTile>& tile);
  void NotifyTileObserversAboutRemovedTilesFromProviderState(const KRVGLTileProviderState& state);
  // Sends one change to every observer that qualifies for the state's tiles.
  void NotifyObservers(const KRVGLTileProviderState& state, const KRVTileObserver::CoordsSet& added,
                       const KRVTileObserver::CoordsSet& removed);
  bool ObserverQualifies(const KRVTileObserver& observer, const KRVGLTileProviderState& state,
                         const std::shared_ptr<KRVTileType>& tileType) const;
  void UpdateObservedTileTypes();
  void UpdateFocusedIndoorLevelID();
  const krvcore::model::WrappedFrustum2D& Frustum();

  std::weak_ptr<KRVGLTileUpdaterOwner> tiles_entity_provider_;
  krvcore::renderer::EntityRenderer* renderer_;
  std::shared_ptr<KRVGLTileResources> tile_resources_;
  krvcore::base::reffed_ptr<krvcore::vector::Camera> camera_;
  krvcore::base::reffed_ptr<krvcore::vector::ModelRendererValue<unsigned int>> performance_mode_;
  bool initialized_ = false;
  bool navigating_;
  bool fetch_only_required_base_tiles_;
  std::optional<krvcore::vector::MutableStateTracker> camera_tracker_;
  std::vector<StatePtr> provider_states_;
  krvcore::base::reffed_ptr<krvcore::vector::MutableState> provider_states_changed_;
  std::optional<std::vector<std::shared_ptr<KRVGLTile>>> tiles_to_remove_;
  std::vector<ObserverPtr> tile_observers_;
  // Observers still owed the snapshot of the visible tiles, with the tile types (by state)
  // already sent to them: an observer leaves only once every state of a type it handles has
  // given it its snapshot.
  struct NewObserver {
    ObserverPtr observer;
    std::set<const KRVGLTileProviderState*> served;
  };
  std::vector<NewObserver> new_tile_observers_;
  KRVTileObserver::TileTypeSet observed_tile_types_;
  krvcore::base::reffed_ptr<krvcore::vector::TileLabelProvider> tile_label_provider_;
  krvcore::vector::MutableStateTracker provider_states_tracker_;
  std::optional<krvcore::model::WrappedFrustum2D> frustum_cache_;
  std::vector<krvcore::model::Frustum2D> frustum_halves_;
  std::shared_ptr<KRVMapIndoor> indoor_state_;
  std::optional<krvcore::vector::MutableStateTracker> indoor_state_tracker_;
  krvcore::model::IndoorID focused_level_id_;
  std::shared_ptr<KRVIndoorBuilding> focused_building_;
  std::shared_ptr<KRVMapIndoorCrossFade> indoor_tile_animation_;
  std::optional<krvcore::vector::MutableStateTracker> animation_ended_tracker_;
};
