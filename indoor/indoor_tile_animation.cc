/*
 * Animates a change of active indoor level by cross-fading and sliding the tiles of the old and
 * new level. KRVIndoorTileAnimation hears state broadcasts through a weakly held callback and
 * keeps the latest change as pending. On the render side, startAnimationIfNeeded takes that
 * change, or finds it sooner by comparing the visible buildings' active levels with those seen
 * last. It then gets the outgoing and incoming tiles from the provider and adds an
 * IndoorTileAnimationBehavior to the renderer. Each Commit sets shader alphas and tile offsets
 * until the animation finishes. Then the tiles are reset, the provider's persistent tiles are
 * cleared and animationEndedState_ moves its token. lock_ guards the fields that both the
 * broadcast side and the render side touch.
 */
#include "indoor/indoor_tile_animation.h"

#include "renderer/entity_renderer.h"
#include "renderer/interpolation.h"

using krvcore::base::MakeReffed;
using krvcore::model::IndoorID;
using krvcore::renderer::EntityRenderer;

namespace {

// Puts tiles back to fade state 0 and no vertical offset.
void ResetTiles(const KRVGLVectorTiles& tiles) {
  for (const auto& tile : tiles) {
    tile->setFadeState(0);
    tile->setVerticalOffset(0);
  }
}

}  // namespace

IndoorTileAnimationBehavior::IndoorTileAnimationBehavior(
    bool goingUp, KRVGLVectorTiles tilesOut, KRVGLVectorTiles tilesIn,
    std::shared_ptr<KRVGLTileResources> tileResources, std::function<void()> finishBlock)
    : krvcore::renderer::Behavior(krvcore::renderer::kDefaultBehaviorID, kPriority, 0),
      goingUp_(goingUp),
      tilesOut_(std::move(tilesOut)),
      tilesIn_(std::move(tilesIn)),
      tileResources_(std::move(tileResources)),
      finishBlock_(std::move(finishBlock)) {}

// The duration comes from PlatformCalculateAnimationDuration and progress is linear, played once
// from the renderer's current time.
bool IndoorTileAnimationBehavior::Initialize(EntityRenderer* renderer) {
  animation_ = std::make_unique<krvcore::renderer::Animation3D>();
  animation_->set_duration(krvcore::renderer::PlatformCalculateAnimationDuration(kDurationSeconds));
  animation_->set_interpolation(std::make_unique<krvcore::renderer::LinearInterpolation>());
  animation_->set_repeat_count(1);
  animation_->Start(renderer->time());
  return true;
}

// Returns false when no animation is running, which is the case after finishing. The finish block
// is taken by exchange, so it runs at most once.
bool IndoorTileAnimationBehavior::Commit(EntityRenderer* renderer) {
  if (!animation_) return false;
  const float t = animation_->Update(renderer->time());
  if (animation_->finished()) {
    FinishAnimation(renderer);
    if (auto block = std::exchange(finishBlock_, nullptr)) block();
    return true;
  }
  SetCrossFade(t);
  const KRVGLVectorTiles& reference = tilesOut_.empty() ? tilesIn_ : tilesOut_;
  if (reference.empty()) return true;
  // The slide is measured in meters and converted with the first outgoing tile, or the first
  // incoming tile when there is none. With w world units at t = 0.25, going up puts incoming tiles
  // at 0.75w and going down lifts outgoing tiles to 0.25w.
  const float w = reference.front()->worldUnitsFromMeters(kSlideMeters);
  if (goingUp_) {
    // The new floor comes down from above.
    for (const auto& tile : tilesIn_) tile->setVerticalOffset(w - t * w);
  } else {
    // The old floor lifts away.
    for (const auto& tile : tilesOut_) tile->setVerticalOffset(t * w);
  }
  return true;
}

// Incoming shaders get alpha t and outgoing ones 1 − t. Nothing is set while the tile resources
// are absent.
void IndoorTileAnimationBehavior::SetCrossFade(float t) {
  if (!tileResources_ || !tileResources_->resources()) return;
  const auto& resources = *tileResources_->resources();
  resources.basicFadeInShader()->set_alpha(t);
  resources.premultipliedFadeInTextureShader()->set_alpha(t);
  resources.basicFadeOutShader()->set_alpha(1 - t);
  resources.premultipliedFadeOutTextureShader()->set_alpha(1 - t);
}

// Reached both from Commit and from abortAnimation. Only the Commit path runs the finish block, so
// an abort leaves animationEndedState_ unchanged.
void IndoorTileAnimationBehavior::FinishAnimation(EntityRenderer* renderer) {
  SetCrossFade(1);
  ResetTiles(tilesIn_);
  // The outgoing tiles go back to plain too: they stay in the provider's cache, and when they
  // are shown again without a cross-fade (a change to a level below ground, a restored
  // snapshot) they must not draw invisible or 100 m up.
  ResetTiles(tilesOut_);
  tilesIn_.clear();
  tilesOut_.clear();
  animation_.reset();
  if (renderer) {
    renderer->RemoveBehavior(
        krvcore::base::reffed_ptr<krvcore::renderer::Behavior>(this, krvcore::base::kTakeNewRef));
  }
}

std::shared_ptr<KRVIndoorTileAnimation> KRVIndoorTileAnimation::create(
    std::shared_ptr<KRVIndoorState> state) {
  // The listener's target is the animation itself, and the callback holds only a weak pointer. The
  // state therefore never keeps the animation alive.
  auto animation = std::make_shared<KRVIndoorTileAnimation>(PassKey{}, state);
  std::weak_ptr<KRVIndoorTileAnimation> weak = animation;
  state->addActiveLevelChangeListener(animation, [weak](KRVIndoorState&, IndoorID to, IndoorID from) {
    if (auto self = weak.lock()) self->indoorStateDidChangeActiveLevel(to, from);
  });
  return animation;
}

KRVIndoorTileAnimation::KRVIndoorTileAnimation(PassKey, std::shared_ptr<KRVIndoorState> state)
    : indoorState_(std::move(state)),
      animationEndedState_(MakeReffed<krvcore::vector::MutableState>()) {
  // Records the levels already active, so that the first frame does not read them as a change.
  readActiveLevelChange();
}

KRVIndoorTileAnimation::~KRVIndoorTileAnimation() {
  indoorState_->removeActiveLevelChangeListener(this);
}

void KRVIndoorTileAnimation::indoorStateDidChangeActiveLevel(IndoorID levelID,
                                                             IndoorID fromLevelID) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A change the render side already animated ahead of its report is dropped once here, and no
  // pending change is left behind.
  if (takenAhead_.erase(levelID) > 0) return;
  lastLevelChangeTo_ = levelID;
  lastLevelChangeFrom_ = fromLevelID;
}

bool KRVIndoorTileAnimation::hasPendingLevelChange() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return lastLevelChangeFrom_.valid() || lastLevelChangeTo_.valid();
}

void KRVIndoorTileAnimation::startAnimationIfNeeded(
    EntityRenderer* renderer, const std::shared_ptr<KRVGLTileResources>& tileResources) {
  // Nothing is animated without a renderer, and the pending change then stays for a later call.
  if (!renderer) return;
  IndoorID from, to;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    from = std::exchange(lastLevelChangeFrom_, IndoorID());
    to = std::exchange(lastLevelChangeTo_, IndoorID());
    // The state's token moved at the change, the main queue reports it later: frames between
    // the two would already show the new level's tiles plainly, and the cross-fade then taking
    // them back to transparent and 100 m up would flicker. The frame that first sees the change
    // starts it; the report that follows is dropped.
    auto [seenFrom, seenTo] = readActiveLevelChange();
    if (seenFrom.valid() || seenTo.valid()) {
      // When the frame's own reading differs from the report taken, the new level is kept, so its
      // later report is dropped instead of animating twice.
      if (!KRVIndoorIDsMatch(seenTo, to)) takenAhead_.insert(seenTo);
      from = seenFrom;
      to = seenTo;
    }
  }
  if (!from.valid() && !to.valid()) return;
  // A running animation is finished at once before the next change starts.
  abortAnimation(renderer);
  auto provider = indoorTileProvider();
  if (!provider) return;
  KRVGLVectorTiles tilesOut, tilesIn;
  // Without tiles for either level nothing is set up, and the pending change has already been
  // consumed.
  if (provider->collectTilesForAnimation(&from, &to, &tilesOut, &tilesIn) == 0) return;

  auto elevation = [this](const IndoorID& id) {
    auto level = indoorState_->findKnownLevelByID(&id);
    return level ? level->relativeElevation() : 0;
  };
  const int32_t fromElevation = elevation(from);
  const int32_t toElevation = elevation(to);
  if (toElevation < 0) {
    // No cross-fade into a level below ground: it switches at once.
    ResetTiles(tilesIn);
    return;
  }
  // The outgoing tiles are kept as persistent so they go on drawing while they fade out. The two
  // sets get different fade states for the two shader pairs.
  provider->setPersistentTiles(tilesOut);
  for (const auto& tile : tilesOut) tile->setFadeState(2);
  for (const auto& tile : tilesIn) tile->setFadeState(1);
  KRVGLVectorTiles animating = tilesIn;
  animating.insert(animating.end(), tilesOut.begin(), tilesOut.end());

  std::weak_ptr<KRVIndoorTileAnimation> weak = weak_from_this();
  // Moving to a higher elevation slides the new floor down. Otherwise the old floor lifts away.
  auto behavior = MakeReffed<IndoorTileAnimationBehavior>(
      toElevation > fromElevation, std::move(tilesOut), std::move(tilesIn), tileResources,
      [weak] {
        if (auto self = weak.lock()) self->animationDidFinish();
      });
  // The alphas are set before the first Commit, so the incoming tiles start out transparent.
  behavior->SetCrossFade(0);
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    tileAnimationBehavior_ = behavior;
    animatingTiles_ = std::move(animating);
  }
  renderer->AddBehavior(behavior);
}

// Compares each visible building's active level with the one seen last. If several buildings
// changed, the last one in iteration order wins. The result is (from, to), or a pair of invalid
// ids when nothing changed.
std::pair<IndoorID, IndoorID> KRVIndoorTileAnimation::readActiveLevelChange() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::pair<IndoorID, IndoorID> change;
  KRVIndoorIDMap<IndoorID> seen;
  for (const auto& building : indoorState_->visibleBuildings()) {
    const IndoorID& buildingID = *building->indoorID();
    const IndoorID level = indoorState_->activeLevelIDForBuilding(*building);
    auto before = seenActiveLevels_.find(buildingID);
    // A building first seen brings its level without a change.
    if (before != seenActiveLevels_.end() && !KRVIndoorIDsMatch(before->second, level)) {
      change = {before->second, level};
    }
    seen.emplace(buildingID, level);
  }
  // Replacing the map drops buildings that are no longer visible, so a building that comes back is
  // treated as first seen.
  seenActiveLevels_ = std::move(seen);
  return change;
}

// Runs from the behavior's finish block. The persistent tiles are released before the token tells
// observers the animation has ended.
void KRVIndoorTileAnimation::animationDidFinish() {
  if (auto provider = indoorTileProvider()) provider->setPersistentTiles({});
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    tileAnimationBehavior_ = nullptr;
    animatingTiles_.clear();
  }
  animationEndedState_->mutate_state();
}

void KRVIndoorTileAnimation::abortAnimation(EntityRenderer* renderer) {
  krvcore::base::reffed_ptr<IndoorTileAnimationBehavior> behavior;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The behavior is taken under the lock but finished outside it, so FinishAnimation does not
    // run while lock_ is held.
    behavior = std::move(tileAnimationBehavior_);
    tileAnimationBehavior_ = nullptr;
    animatingTiles_.clear();
  }
  if (!behavior) return;
  behavior->FinishAnimation(renderer);
  if (auto provider = indoorTileProvider()) provider->setPersistentTiles({});
}

bool KRVIndoorTileAnimation::animationInProgress() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return tileAnimationBehavior_ != nullptr;
}

KRVGLVectorTiles KRVIndoorTileAnimation::animatingTiles() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return animatingTiles_;
}

std::shared_ptr<KRVGLIndoorVectorTileProvider> KRVIndoorTileAnimation::indoorTileProvider() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return indoorTileProvider_.lock();
}

void KRVIndoorTileAnimation::setIndoorTileProvider(
    const std::shared_ptr<KRVGLIndoorVectorTileProvider>& provider) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  indoorTileProvider_ = provider;
}
