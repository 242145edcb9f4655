#include "mapview/gl_tile_updater_behavior.h"

#include <algorithm>
#include <array>

#include "base/string_printf.h"
#include "model/indoor_id.h"
#include "model/model_constants.h"
#include "platform/foundation/dispatch_queue.h"
#include "renderer/entity_renderer.h"
#include "vector/background_fold.h"

using krvcore::model::Point2D;
using krvcore::model::WrappedFrustum2D;

namespace {

const char kGLTileUpdaterBehaviorID[] = "GLTileUpdaterBehavior";
constexpr int32_t kGLTileUpdaterBehaviorPriority = 75;

// The copies of the world a tile may be drawn in: where it is, one world east, one world west.
const std::array<Point2D, 3> kTestPointOffsets = {Point2D{0, 0}, Point2D{KRVx_kModel_WorldWidth, 0},
                                                  Point2D{-KRVx_kModel_WorldWidth, 0}};

// Midpoints of 32-bit world coordinates, summed in 64 bits.
int32_t Mid(int32_t a, int32_t b) {
  // Adding in 64 bits keeps a sum of two large coordinates from overflowing before it is halved.
  // For example, Mid(-10, 30) is 10.
  return static_cast<int32_t>(static_cast<float>(static_cast<int64_t>(a) + b) / 2);
}

// Wrapping 32-bit sums and differences, taken in unsigned arithmetic.
int32_t WrapSub(int32_t a, int32_t b) {
  // The difference wraps around the 32-bit range. With a = INT32_MIN + 5 and b = INT32_MAX - 4,
  // the result is 10, so an extent across the wrap still measures 10.
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Compares tiles by pointer, not by value.
bool ContainsTile(const std::vector<std::shared_ptr<KRVGLTile>>& tiles, const KRVGLTile* tile) {
  return std::any_of(tiles.begin(), tiles.end(), [tile](const auto& t) { return t.get() == tile; });
}

KRVTileObserver::CoordsSet CoordsOf(const std::vector<std::shared_ptr<KRVGLTile>>& tiles) {
  KRVTileObserver::CoordsSet coords;
  for (const auto& tile : tiles) {
    // Tiles without coords add nothing to the set.
    if (auto c = tile->coords()) coords.insert(std::move(c));
  }
  return coords;
}

std::shared_ptr<KRVTileType> TileTypeOf(const KRVGLTileProviderState& state) {
  const auto& service = state.tileProvider()->tileService();
  // A provider without a tile service has a null tile type. Observers are only told about types in
  // their handled sets.
  return service ? service->serverTileType() : nullptr;
}

void Post(const std::shared_ptr<KRVTileObserver>& observer, KRVTileObserver::CoordsSet added,
          KRVTileObserver::CoordsSet removed, std::shared_ptr<KRVTileType> tileType,
          const WrappedFrustum2D& frustum) {
  auto queue = observer->dispatchQueue();
  // An observer without a dispatch queue is not told.
  if (!queue) return;
  queue->async([observer, added = std::move(added), removed = std::move(removed),
                tileType = std::move(tileType), frustum = WrappedFrustum2D(frustum)] {
    observer->viewportTilesAdded(added, removed, tileType, frustum);
  });
}

}  // namespace

krvcore::math::Matrix4f KRVTileModelMatrix(const krvcore::model::Rectangle2D& bounds,
                                           Point2D offset, Point2D target, float eyeHeight) {
  // The width alone sets the scale, and that scale is applied on all three axes. The translation
  // is the tile's low corner, shifted by the world-copy offset, relative to the look target. Both
  // are divided by the eye height. For example, a tile 200 wide at low x 1000 with target x 600
  // and eye height 100 gives scale 2 and x translation 4.
  const float s = static_cast<float>(WrapSub(bounds.high().x, bounds.low().x)) / eyeHeight;
  const float x =
      static_cast<float>(WrapSub(WrapAdd(bounds.low().x, offset.x), target.x)) / eyeHeight;
  const float y =
      static_cast<float>(WrapSub(WrapAdd(bounds.low().y, offset.y), target.y)) / eyeHeight;
  krvcore::math::Matrix4f m;
  m.at(0, 0) = s;
  m.at(1, 1) = s;
  m.at(2, 2) = s;
  m.at(3, 3) = 1;
  m.at(0, 3) = x;
  m.at(1, 3) = y;
  return m;
}

GLTileUpdaterBehavior::GLTileUpdaterBehavior(
    std::weak_ptr<KRVGLTileUpdaterOwner> owner, krvcore::renderer::EntityRenderer* renderer,
    std::shared_ptr<KRVGLTileResources> tileResources,
    krvcore::base::reffed_ptr<krvcore::vector::Camera> camera,
    krvcore::base::reffed_ptr<krvcore::vector::ModelRendererValue<unsigned int>> performanceMode,
    krvcore::base::reffed_ptr<krvcore::vector::TileLabelProvider> tileLabelProvider,
    std::vector<StatePtr> providerStates, std::vector<ObserverPtr> observers, bool navigating,
    bool fetchOnlyRequiredBaseTiles)
    : Behavior(kGLTileUpdaterBehaviorID, kGLTileUpdaterBehaviorPriority, 0),
      tiles_entity_provider_(std::move(owner)),
      renderer_(renderer),
      tile_resources_(std::move(tileResources)),
      camera_(std::move(camera)),
      performance_mode_(std::move(performanceMode)),
      navigating_(navigating),
      fetch_only_required_base_tiles_(fetchOnlyRequiredBaseTiles),
      provider_states_(std::move(providerStates)),
      provider_states_changed_(krvcore::base::MakeReffed<krvcore::vector::MutableState>()),
      tile_observers_(std::move(observers)),
      tile_label_provider_(std::move(tileLabelProvider)),
      provider_states_tracker_(provider_states_changed_) {
  // Without a camera there is no camera tracker, so Commit never sees a camera move.
  if (camera_) camera_tracker_.emplace(camera_->camera_token());
  // Marks the provider states changed so that the first Commit sets the allowed label sources.
  provider_states_changed_->mutate_state();
  // Observers given at construction are owed a snapshot, just like ones added later.
  for (const auto& observer : tile_observers_) new_tile_observers_.push_back({observer, {}});
  UpdateObservedTileTypes();
}

std::string GLTileUpdaterBehavior::StringValue() const { return "<GLTileUpdaterBehavior>"; }

// ---- renderer side

bool GLTileUpdaterBehavior::Initialize(krvcore::renderer::EntityRenderer* /*renderer*/) {
  auto owner = tiles_entity_provider_.lock();
  for (const auto& state : provider_states_) {
    // When the owner is gone, the state is still told about the renderer, but its provider is not
    // bound.
    if (owner) owner->bindGLTileProvider(state->tileProvider());
    state->didCreateRenderer(renderer_, tile_resources_, camera_);
  }
  // From here on, AddProviderState and RemoveStateForTileProvider bind and unbind states
  // themselves.
  initialized_ = true;
  return false;
}

bool GLTileUpdaterBehavior::Cleanup(krvcore::renderer::EntityRenderer* renderer) {
  // Aborting first lets the cross-fade release its tiles before the provider tiles are removed.
  if (indoor_tile_animation_) indoor_tile_animation_->abort(renderer);
  if (tiles_to_remove_) {
    for (const auto& tile : *tiles_to_remove_) RemoveTileFromRenderer(tile);
    tiles_to_remove_.reset();
  }
  auto owner = tiles_entity_provider_.lock();
  for (const auto& state : provider_states_) {
    for (const auto& tile : state->visibleTiles()) RemoveTileFromRenderer(tile);
    // Observers hear that every tile still visible in the state has gone.
    NotifyTileObserversAboutRemovedTilesFromProviderState(*state);
    if (owner) owner->unbindGLTileProvider(state->tileProvider());
    state->willDestroyRenderer(renderer);
  }
  // After cleanup, states added or removed no longer touch the renderer until Initialize runs
  // again.
  initialized_ = false;
  return true;
}

void GLTileUpdaterBehavior::RemoveTileFromRenderer(const std::shared_ptr<KRVGLTile>& tile) {
  tile->removeFromRenderer(renderer_, this, false);
  // Only tiles that contribute labels are taken out of the label provider.
  if (tile->contributesLabels() && tile_label_provider_) tile_label_provider_->RemoveTile(tile);
}

const WrappedFrustum2D& GLTileUpdaterBehavior::Frustum() {
  // The projection and its halves are computed once per camera state. Commit clears the cache when
  // the camera moves.
  if (!frustum_cache_) {
    frustum_cache_.emplace(camera_->GetFrustumProjection());
    // The unwrapped corners in loop order; the halves split it between its near and far sides.
    const auto region = frustum_cache_->UnwrappedRegion();
    Point2D p[4];
    for (int i = 0; i < 4; ++i) p[i] = region->VertexAtIndex(static_cast<uint64_t>(i));
    // m03 and m12 are the midpoints of the two sides joining the near pair to the far pair. For
    // example, with p0 = (0, 0) and p3 = (0, 100), m03 is (0, 50).
    const Point2D m03{Mid(p[0].x, p[3].x), Mid(p[0].y, p[3].y)};
    const Point2D m12{Mid(p[1].x, p[2].x), Mid(p[1].y, p[2].y)};
    // A four-sided region takes its corners as near pair then far pair; its loop is p1 p2 p4 p3.
    frustum_halves_ = {krvcore::model::Frustum2D(p[0], p[1], m03, m12),
                       krvcore::model::Frustum2D(m03, m12, p[3], p[2])};
  }
  return *frustum_cache_;
}

void GLTileUpdaterBehavior::UpdateAndTransformTile(const std::shared_ptr<KRVGLTile>& tile) {
  const auto coords = tile->coords();
  // A tile without coords, or a renderer without a camera, is not updated or placed.
  if (!coords || !camera_) return;
  const krvcore::model::Rectangle2D bounds = coords->bound2D();
  const WrappedFrustum2D& frustum = Frustum();
  Point2D offset{0, 0};
  // Only a frustum split across the world edge needs a copy offset. Otherwise the tile is placed
  // where it is.
  if (frustum.isSplit()) {
    bool found = false;
    for (const auto& half : frustum_halves_) {
      for (const Point2D& test : kTestPointOffsets) {
        const krvcore::model::Rectangle2D moved(
            Point2D{WrapAdd(bounds.low().x, test.x), bounds.low().y},
            Point2D{WrapAdd(bounds.high().x, test.x), bounds.high().y});
        // The shifted copy must not wrap itself: a tile never spans the world.
        if (moved.low().x > moved.high().x) continue;
        // The first half, and within it the first offset in the order here, east, then west, that
        // meets the copy wins. A tile that meets neither half keeps offset 0.
        if (half.IntersectsRegion2D(moved)) {
          offset = test;
          found = true;
          break;
        }
      }
      if (found) break;
    }
  }
  const auto matrix =
      KRVTileModelMatrix(bounds, offset, camera_->look_target(), camera_->eye_height());
  // Only UWF vector tiles get a renderer update with zoom, performance mode and the focused level.
  // Every tile gets its transform.
  if (tile->isUWFVectorTile()) {
    tile->updateRenderer(renderer_, this, tile_resources_, camera_->GetCameraPosition().zoom(),
                         performance_mode_ ? performance_mode_->renderer_value() : 0,
                         &focused_level_id_, navigating_);
  }
  tile->applyTransform(matrix, camera_.get());
}

// ---- indoor

void GLTileUpdaterBehavior::SetIndoorState(std::shared_ptr<KRVMapIndoor> indoor) {
  // The running fade is aborted before its pointer is replaced, so it cannot keep drawing after
  // the new state takes over.
  if (indoor_tile_animation_) indoor_tile_animation_->abort(renderer_);
  indoor_state_ = std::move(indoor);
  indoor_state_tracker_.reset();
  animation_ended_tracker_.reset();
  indoor_tile_animation_ = nullptr;
  if (indoor_state_) {
    if (auto levels = indoor_state_->levelState()) {
      // Level changes are tracked only when the indoor state has a level state. Without one,
      // Commit never sees an indoor change.
      indoor_state_tracker_.emplace(levels->mutationState());
    }
    indoor_tile_animation_ = indoor_state_->makeCrossFade();
    // The ended tracker exists only when the new state makes a cross-fade.
    if (indoor_tile_animation_) animation_ended_tracker_.emplace(indoor_tile_animation_->endedState());
  }
  UpdateFocusedIndoorLevelID();
}

void GLTileUpdaterBehavior::SetFocusedBuilding(std::shared_ptr<KRVIndoorBuilding> building) {
  focused_building_ = std::move(building);
  UpdateFocusedIndoorLevelID();
}

void GLTileUpdaterBehavior::SetIndoorTileProvider(
    const std::shared_ptr<KRVGLTileProvider>& provider) {
  // With no cross-fade, the provider is ignored.
  if (indoor_tile_animation_) indoor_tile_animation_->setIndoorTileProvider(provider);
}

void GLTileUpdaterBehavior::UpdateFocusedIndoorLevelID() {
  // Without a focused building or an indoor state, the id is the default IndoorID.
  focused_level_id_ = focused_building_ && indoor_state_
                          ? indoor_state_->activeLevelIDForBuilding(focused_building_)
                          : krvcore::model::IndoorID();
}

// ---- observers

void GLTileUpdaterBehavior::UpdateObservedTileTypes() {
  // Rebuilt as the union of every observer's handled types. NotifyObservers uses it to return
  // early.
  observed_tile_types_.clear();
  for (const auto& observer : tile_observers_) {
    const auto& types = observer->tileTypesHandled();
    observed_tile_types_.insert(types.begin(), types.end());
  }
}

bool GLTileUpdaterBehavior::ObserverQualifies(const KRVTileObserver& observer,
                                              const KRVGLTileProviderState& state,
                                              const std::shared_ptr<KRVTileType>& tileType) const {
  // For example, an observer that wants only base tiles never qualifies for a non-base state,
  // whatever types it handles.
  return (state.isBaseProvider() || !observer.onlyWantsBaseTiles()) &&
         observer.tileTypesHandled().count(tileType) > 0;
}

void GLTileUpdaterBehavior::AddTileObserver(const ObserverPtr& observer) {
  // A null observer is ignored.
  if (!observer) return;
  tile_observers_.push_back(observer);
  new_tile_observers_.push_back({observer, {}});
  UpdateObservedTileTypes();
}

void GLTileUpdaterBehavior::RemoveTileObserver(const ObserverPtr& observer) {
  // Every entry equal to the observer is removed, including one still owed a snapshot.
  std::erase(tile_observers_, observer);
  std::erase_if(new_tile_observers_, [&](const NewObserver& n) { return n.observer == observer; });
  UpdateObservedTileTypes();
  // The observer is told of its removal on its own queue, if it has one.
  if (observer && observer->dispatchQueue()) {
    observer->dispatchQueue()->async([observer] { observer->didRemoveTileObserver(); });
  }
}

void GLTileUpdaterBehavior::NotifyObservers(const KRVGLTileProviderState& state,
                                            const KRVTileObserver::CoordsSet& added,
                                            const KRVTileObserver::CoordsSet& removed) {
  const auto tileType = TileTypeOf(state);
  // camera_ is not checked here. Commit calls this only for changed tiles, and the state bits are
  // 0 without a camera.
  if (tile_observers_.empty() || observed_tile_types_.count(tileType) == 0) return;
  const WrappedFrustum2D frustum = camera_->GetFrustumProjection();
  if (!new_tile_observers_.empty()) {
    KRVTileObserver::CoordsSet snapshot = CoordsOf(state.visibleTiles());
    // The snapshot is the tiles that were already visible. The just-added ones reach the new
    // observer in the added set posted below, so none is reported twice.
    for (const auto& c : added) snapshot.erase(c);
    for (auto& entry : new_tile_observers_) {
      if (!ObserverQualifies(*entry.observer, state, tileType)) continue;
      // served holds the states that already sent this observer a snapshot, so each state sends it
      // one only once.
      if (!entry.served.insert(&state).second) continue;
      Post(entry.observer, snapshot, {}, tileType, frustum);
    }
    // An observer stays owed until every state of a type it handles has sent its snapshot.
    std::erase_if(new_tile_observers_, [&](const NewObserver& entry) {
      for (const auto& s : provider_states_) {
        if (ObserverQualifies(*entry.observer, *s, TileTypeOf(*s)) &&
            entry.served.count(s.get()) == 0) {
          return false;
        }
      }
      return true;
    });
  }
  for (const auto& observer : tile_observers_) {
    // New observers are also in tile_observers_, so after their snapshot they get this frame's
    // changes too.
    if (ObserverQualifies(*observer, state, tileType)) {
      Post(observer, added, removed, tileType, frustum);
    }
  }
}

void GLTileUpdaterBehavior::NotifyTileObserversAboutRemovedTilesFromProviderState(
    const KRVGLTileProviderState& state) {
  const auto tileType = TileTypeOf(state);
  // Nothing is posted when the state shows no tiles, no observer handles its type, or there is no
  // camera.
  if (tile_observers_.empty() || state.visibleTiles().empty() ||
      observed_tile_types_.count(tileType) == 0 || !camera_) {
    return;
  }
  const auto removed = CoordsOf(state.visibleTiles());
  const WrappedFrustum2D frustum = camera_->GetFrustumProjection();
  for (const auto& observer : tile_observers_) {
    if (ObserverQualifies(*observer, state, tileType)) {
      Post(observer, {}, removed, tileType, frustum);
    }
  }
}

// ---- providers

void GLTileUpdaterBehavior::AddProviderState(const StatePtr& state, size_t index) {
  // An out-of-range index appends. With three states, index 10 becomes 3.
  index = std::min(index, provider_states_.size());
  provider_states_.insert(provider_states_.begin() + static_cast<std::ptrdiff_t>(index), state);
  // Before Initialize, the state is left unbound; Initialize binds every state in the list.
  if (initialized_) {
    if (auto owner = tiles_entity_provider_.lock())
      owner->bindGLTileProvider(state->tileProvider());
    state->didCreateRenderer(renderer_, tile_resources_, camera_);
  }
  // Makes the next Commit recompute the allowed label sources.
  provider_states_changed_->mutate_state();
}

void GLTileUpdaterBehavior::RemoveStateForTileProvider(
    const std::shared_ptr<KRVGLTileProvider>& provider) {
  auto it = std::find_if(provider_states_.begin(), provider_states_.end(),
                         [&](const StatePtr& s) { return s->tileProvider() == provider; });
  // Only the first state for the provider is removed. An unknown provider changes nothing.
  if (it == provider_states_.end()) return;
  // Holds the state while it is erased from the list, told about and destroyed.
  StatePtr state = *it;
  provider_states_.erase(it);
  provider_states_changed_->mutate_state();
  NotifyTileObserversAboutRemovedTilesFromProviderState(*state);
  if (!tiles_to_remove_) tiles_to_remove_.emplace();
  // Its tiles leave the renderer on the next Commit, or in Cleanup if that comes first.
  tiles_to_remove_->insert(tiles_to_remove_->end(), state->visibleTiles().begin(),
                           state->visibleTiles().end());
  if (initialized_) {
    state->willDestroyRenderer(renderer_);
    if (auto owner = tiles_entity_provider_.lock()) owner->unbindGLTileProvider(provider);
  }
}

// ---- the frame

bool GLTileUpdaterBehavior::Commit(krvcore::renderer::EntityRenderer* /*renderer*/) {
  // A level change starts its cross-fade before the tiles of the new level are placed.
  bool indoorChanged = false;
  // The indoor tracker exists only when an indoor state with a level state is set.
  if (indoor_state_tracker_ && indoor_state_tracker_->CheckAndUpdate()) {
    UpdateFocusedIndoorLevelID();
    indoorChanged = true;
  }
  if (indoor_tile_animation_ &&
      (indoorChanged || indoor_tile_animation_->hasPendingChange())) {
    indoor_tile_animation_->startIfNeeded(renderer_, tile_resources_);
  }
  // Read once per frame, so a finished fade re-places the tiles on exactly one Commit.
  const bool animationEnded = animation_ended_tracker_ && animation_ended_tracker_->CheckAndUpdate();
  bool cameraMoved = false;
  if (camera_tracker_ && camera_tracker_->CheckAndUpdate()) {
    // The camera moved, so the cached frustum and its halves are stale.
    frustum_cache_.reset();
    frustum_halves_.clear();
    cameraMoved = true;
  }
  bool copyrightsChanged = false;
  if (tiles_to_remove_) {
    for (const auto& tile : *tiles_to_remove_) RemoveTileFromRenderer(tile);
    tiles_to_remove_.reset();
    copyrightsChanged = true;
  }

  bool allTilesPresent = true;
  bool tilesChanged = false;
  bool fallbacksChanged = false;
  for (size_t i = 0; i < provider_states_.size(); ++i) {
    // A state may leave the list while its tiles are told about; hold it.
    const StatePtr state = provider_states_[i];
    // Without a camera no state is updated. The bits stay 0, so tiles neither change nor get
    // reported.
    const uint64_t bits = camera_ ? state->updateTilesForCamera(camera_.get(), navigating_,
                                                                fetch_only_required_base_tiles_)
                                  : 0;
    // A provider that cannot yet tell which tiles it needs has not got them all either.
    if (bits & (kKRVTileStateTilesMissing | kKRVTileStateCoverUnknown)) allTilesPresent = false;
    if (bits & kKRVTileStateCopyrightsChanged) copyrightsChanged = true;
    if (bits & kKRVTileStateFallbacksChanged) fallbacksChanged = true;
    if (bits & kKRVTileStateTilesChanged) {
      for (const auto& tile : state->visibleTilesJustRemoved()) RemoveTileFromRenderer(tile);
      const auto& fallbacks = state->fallbackTiles();
      for (const auto& tile : state->visibleTilesJustAdded()) {
        // Fallback tiles are added to the renderer but give no labels.
        if (tile->contributesLabels() && tile_label_provider_ &&
            !(fallbacks && ContainsTile(*fallbacks, tile.get()))) {
          tile_label_provider_->AddTile(tile);
        }
        // A tile fades in only the first time it is ever shown.
        tile->addToRenderer(renderer_, this, !tile->hasBeenDisplayed());
        // Placed right after being added. The per-frame pass below skips just-added tiles for this
        // reason.
        UpdateAndTransformTile(tile);
      }
      NotifyObservers(*state, CoordsOf(state->visibleTilesJustAdded()),
                      CoordsOf(state->visibleTilesJustRemoved()));
      tilesChanged = true;
    }
    // Vector tiles with diff tiles still to apply are updated every frame.
    const auto& visible = state->visibleTiles();
    // The first visible tile's type stands for the whole state. Only vector states are scanned for
    // pending diff tiles.
    const bool pendingDiffs = !visible.empty() && visible.front()->isUWFVectorTile() &&
                              std::any_of(visible.begin(), visible.end(), [](const auto& tile) {
                                return tile->hasPendingDiffTiles();
                              });
    if (pendingDiffs || cameraMoved || animationEnded) {
      for (const auto& tile : visible) {
        if (!ContainsTile(state->visibleTilesJustAdded(), tile.get())) UpdateAndTransformTile(tile);
      }
    }
    if (pendingDiffs && tile_label_provider_) tile_label_provider_->DidUpdateTiles();
  }

  // When fallbacks change, every non-fallback label tile of every state is handed to the label
  // provider again.
  if (fallbacksChanged && tile_label_provider_) {
    for (const auto& state : provider_states_) {
      const auto& fallbacks = state->fallbackTiles();
      for (const auto& tile : state->visibleTiles()) {
        if (tile->contributesLabels() && !(fallbacks && ContainsTile(*fallbacks, tile.get()))) {
          tile_label_provider_->AddTile(tile);
        }
      }
    }
  }

  // Background folds are given the full set of tiles on screen across all states, whenever that
  // set or its placement may have changed.
  if (tilesChanged || cameraMoved || animationEnded) {
    std::vector<std::shared_ptr<KRVGLTile>> onScreen;
    for (const auto& state : provider_states_) {
      onScreen.insert(onScreen.end(), state->visibleTiles().begin(), state->visibleTiles().end());
    }
    AllowBackgroundFolds(onScreen);
  }

  // The floors of a running cross-fade move every frame; a camera move placed them already.
  if (!cameraMoved && indoor_tile_animation_ && indoor_tile_animation_->inProgress()) {
    for (const auto& tile : indoor_tile_animation_->animatingTiles()) UpdateAndTransformTile(tile);
  }

  // The label sources the providers allow, in provider order; the indoor ones follow the
  // visible levels.
  const bool statesChanged = provider_states_tracker_.CheckAndUpdate();
  // Collected in provider order from all states. An indoor change also redoes this, because indoor
  // sources follow the visible levels.
  if ((statesChanged || indoorChanged) && tile_label_provider_) {
    krvcore::vector::LabelSourceSet sources;
    for (const auto& state : provider_states_) state->tileProvider()->collectLabelSources(sources);
    tile_label_provider_->SetAllowedLabelSources(std::move(sources));
  }

  std::optional<KRVGLTileUpdaterOwner::Copyrights> copyrights;
  std::optional<KRVGLTileUpdaterOwner::Copyrights> imagery;
  int32_t year = -1;
  if (copyrightsChanged) {
    copyrights.emplace();
    imagery.emplace();
    for (const auto& state : provider_states_) {
      if (state->copyrights())
        copyrights->insert(state->copyrights()->begin(), state->copyrights()->end());
      if (state->imageryCopyrights()) {
        imagery->insert(state->imageryCopyrights()->begin(), state->imageryCopyrights()->end());
      }
      // The year is the latest year any state gives.
      year = std::max(year, state->copyrightYear());
    }
  }

  // The report runs after the frame; the block keeps the behaviour alive to name it.
  krvcore::base::reffed_ptr<GLTileUpdaterBehavior> self(this, krvcore::base::kTakeNewRef);
  platform::DispatchQueue::main()->async([self, owner = tiles_entity_provider_, allTilesPresent,
                                          tilesChanged, copyrightsChanged, copyrights, imagery,
                                          year] {
    // The owner is held weakly, so the report is dropped once the owner is gone.
    if (auto o = owner.lock()) {
      o->tileUpdaterBehaviorDidUpdate(self.get(), allTilesPresent, tilesChanged, copyrightsChanged,
                                      copyrights, imagery, year);
    }
  });
  // Always returns false, whatever changed in the frame.
  return false;
}
