#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/reffed_ptr.h"
#include "indoor/gl_indoor_vector_tile_provider.h"
#include "indoor/indoor_state.h"
#include "model/indoor_id.h"
#include "renderer/animation_3d.h"
#include "renderer/behavior.h"
#include "vector/gl_vector_tile.h"
#include "vector/mutable_state.h"
#include "vector/vector_map_resources.h"

namespace krvcore::renderer {
class EntityRenderer;
}

using KRVGLVectorTiles = std::vector<std::shared_ptr<KRVGLVectorTile>>;

// Drives one level cross-fade frame by frame: the new level's tiles fade in while the old
// level's fade out, and the upper of the two floors slides by 100 metres.
class IndoorTileAnimationBehavior : public krvcore::renderer::Behavior {
 public:
  static constexpr double kDurationSeconds = 0.3;
  // Above the tile updater's: a frame's fade and offsets are set before the updater places the
  // tiles, and the frame that ends a cross-fade already has the outgoing floor dropped, instead
  // of drawing it back at full opacity over the new one.
  static constexpr int32_t kPriority = 76;
  static constexpr float kSlideMeters = 100.0f;

  IndoorTileAnimationBehavior(bool goingUp, KRVGLVectorTiles tilesOut, KRVGLVectorTiles tilesIn,
                              std::shared_ptr<KRVGLTileResources> tileResources,
                              std::function<void()> finishBlock);

  bool Initialize(krvcore::renderer::EntityRenderer* renderer) override;
  bool Commit(krvcore::renderer::EntityRenderer* renderer) override;
  std::string StringValue() const override { return "<IndoorTileAnimationBehavior>"; }

  // t into the fade-in states' alpha, 1 − t into the fade-out states'.
  void SetCrossFade(float t);
  // Both floors back in place: every tile taking part ends at fade 0 and offset 0. The
  // behaviour's removal is queued.
  void FinishAnimation(krvcore::renderer::EntityRenderer* renderer);

 protected:
  ~IndoorTileAnimationBehavior() override = default;

 private:
  const bool goingUp_;
  KRVGLVectorTiles tilesOut_;
  KRVGLVectorTiles tilesIn_;
  const std::shared_ptr<KRVGLTileResources> tileResources_;
  std::function<void()> finishBlock_;
  std::unique_ptr<krvcore::renderer::Animation3D> animation_;
};

// Hears level changes from the indoor state and, when the tile updater asks at its next frame,
// turns the last of them into a cross-fade between the tiles the indoor provider has cached.
class KRVIndoorTileAnimation : public std::enable_shared_from_this<KRVIndoorTileAnimation> {
  struct PassKey {};

 public:
  // Registers with the state.
  static std::shared_ptr<KRVIndoorTileAnimation> create(std::shared_ptr<KRVIndoorState> state);
  KRVIndoorTileAnimation(PassKey, std::shared_ptr<KRVIndoorState> state);
  ~KRVIndoorTileAnimation();
  KRVIndoorTileAnimation(const KRVIndoorTileAnimation&) = delete;
  KRVIndoorTileAnimation& operator=(const KRVIndoorTileAnimation&) = delete;

  // The last change heard wins. The renderer reads changes from the state itself in the frame
  // they take effect, so a heard change it already took is dropped.
  void indoorStateDidChangeActiveLevel(krvcore::model::IndoorID levelID,
                                       krvcore::model::IndoorID fromLevelID);
  // In the renderer's frame (main thread).
  void startAnimationIfNeeded(krvcore::renderer::EntityRenderer* renderer,
                              const std::shared_ptr<KRVGLTileResources>& tileResources);
  void abortAnimation(krvcore::renderer::EntityRenderer* renderer);

  // A change heard that no start has taken yet.
  bool hasPendingLevelChange() const;
  bool animationInProgress() const;
  // Incoming tiles first, then outgoing; empty when none runs.
  KRVGLVectorTiles animatingTiles() const;
  // Bumped when a cross-fade ends by itself.
  const krvcore::base::reffed_ptr<krvcore::vector::MutableState>& animationEndedState() const {
    return animationEndedState_;
  }
  std::shared_ptr<KRVGLIndoorVectorTileProvider> indoorTileProvider() const;
  void setIndoorTileProvider(const std::shared_ptr<KRVGLIndoorVectorTileProvider>& provider);

 private:
  void animationDidFinish();
  // The active levels of the visible buildings against those of the last frame: the last
  // building whose level moved gives (from, to); both invalid when none moved.
  std::pair<krvcore::model::IndoorID, krvcore::model::IndoorID> readActiveLevelChange();

  mutable std::recursive_mutex lock_;
  krvcore::base::reffed_ptr<IndoorTileAnimationBehavior> tileAnimationBehavior_;
  const std::shared_ptr<KRVIndoorState> indoorState_;
  krvcore::model::IndoorID lastLevelChangeFrom_;
  krvcore::model::IndoorID lastLevelChangeTo_;
  // Per visible building, its active level at the last frame.
  KRVIndoorIDMap<krvcore::model::IndoorID> seenActiveLevels_;
  // Levels changed to that a frame took before the main queue's report of the change came.
  KRVIndoorIDOrderedSet takenAhead_;
  KRVGLVectorTiles animatingTiles_;
  std::weak_ptr<KRVGLIndoorVectorTileProvider> indoorTileProvider_;
  const krvcore::base::reffed_ptr<krvcore::vector::MutableState> animationEndedState_;
};
