#include "platform/animation/layer_animator.h"

#include <algorithm>

#include "platform/animation/display_link.h"
#include "platform/animation/layer.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"

namespace platform {

namespace {

bool Contains(const std::vector<std::weak_ptr<Layer>>& list, const std::shared_ptr<Layer>& layer) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::weak_ptr<Layer>& w) { return w.lock() == layer; });
}

}  // namespace

LayerAnimator& LayerAnimator::shared() {
  // Never destroyed: layers may outlive static destruction order at exit.
  static LayerAnimator* animator = new LayerAnimator();
  return *animator;
}

void LayerAnimator::ensureLink() {
  if (link_) return;
  link_ = DisplayLink::create([this](DisplayLink&) { tick(); });
  link_->setPaused(true);
  link_->addToRunLoop(RunLoop::main(), kRunLoopCommonModes);
}

void LayerAnimator::layerDidAddAnimation(const std::shared_ptr<Layer>& layer) {
  ensureLink();
  if (!Contains(animating_, layer)) animating_.push_back(layer);
  if (ticking_) addedDuringTick_.push_back(layer);
  link_->setPaused(false);
}

void LayerAnimator::layerNeedsDisplay(const std::shared_ptr<Layer>& layer) {
  if (!Contains(needingDisplay_, layer)) needingDisplay_.push_back(layer);
}

void LayerAnimator::layerNeedsLayout(const std::shared_ptr<Layer>& layer) {
  if (!Contains(needingLayout_, layer)) needingLayout_.push_back(layer);
}

void LayerAnimator::layOutLayersNeedingLayout() {
  // A layout may mark further layers; those wait for the next commit.
  auto pending = std::move(needingLayout_);
  needingLayout_.clear();
  for (const auto& weak : pending) {
    if (auto layer = weak.lock()) layer->layoutIfNeeded();
  }
}

void LayerAnimator::displayLayersNeedingDisplay() {
  // Displays may mark further layers; those wait for the next commit or tick.
  auto pending = std::move(needingDisplay_);
  needingDisplay_.clear();
  for (const auto& weak : pending) {
    if (auto layer = weak.lock()) layer->displayIfNeeded();
  }
}

bool LayerAnimator::isTicking() const { return link_ && !link_->isPaused(); }

void LayerAnimator::tick() {
  const double now = TimeSource::mediaTimeSeconds();
  // From a snapshot: a layer's delegate may add animations (to this or other layers) or drop
  // layers while they are advanced.
  auto snapshot = animating_;
  std::vector<std::shared_ptr<Layer>> stillAnimating;
  ticking_ = true;
  for (const auto& weak : snapshot) {
    auto layer = weak.lock();
    if (layer && layer->advanceAnimations(now)) stillAnimating.push_back(layer);
  }
  ticking_ = false;
  auto added = std::move(addedDuringTick_);
  addedDuringTick_.clear();
  // Keep layers that were added during the tick, drop those that finished or went away.
  std::vector<std::weak_ptr<Layer>> next;
  for (const auto& weak : animating_) {
    auto layer = weak.lock();
    if (!layer) continue;
    const bool wasAdvanced = Contains(snapshot, layer) && !Contains(added, layer);
    const bool keeps =
        std::find(stillAnimating.begin(), stillAnimating.end(), layer) != stillAnimating.end();
    if (!wasAdvanced || keeps) next.push_back(layer);
  }
  animating_ = std::move(next);
  if (animating_.empty() && link_) link_->setPaused(true);
}

}  // namespace platform
