/*
 * Attaches start and completion blocks to an animation through a block delegate. The setters reuse
 * the animation's block delegate or install a new one, and the getters return copies of its
 * blocks. Each callback takes its block out before calling it, so it runs at most once.
 */
#include "mapview/block_animation_delegate.h"

#include <utility>

namespace {

// Null when the animation has no delegate or one of another kind.
KRVBlockAnimationDelegate* BlockDelegate(const platform::Animation& animation) {
  return dynamic_cast<KRVBlockAnimationDelegate*>(animation.delegate().get());
}

KRVBlockAnimationDelegate& EnsureBlockDelegate(platform::Animation& animation) {
  if (auto* existing = BlockDelegate(animation)) return *existing;
  // A delegate of another kind is replaced, and the new one starts with both blocks empty; setting
  // one block on an existing block delegate keeps the other.
  auto made = std::make_shared<KRVBlockAnimationDelegate>();
  animation.setDelegate(made);
  return *made;
}

}  // namespace

void KRVBlockAnimationDelegate::animationDidStart(const std::shared_ptr<platform::Animation>&) {
  // Dropped before it runs, so that a block that re-enters finds it gone.
  if (auto block = std::exchange(startBlock_, nullptr)) block();
}

void KRVBlockAnimationDelegate::animationDidStop(const std::shared_ptr<platform::Animation>&,
                                                 bool finished) {
  if (auto block = std::exchange(completionBlock_, nullptr)) block(finished);
}

KRVBlockAnimationDelegate::StartBlock KRVAnimationStartBlock(const platform::Animation& animation) {
  auto* delegate = BlockDelegate(animation);
  return delegate ? delegate->startBlock() : nullptr;
}

void KRVAnimationSetStartBlock(platform::Animation& animation,
                               KRVBlockAnimationDelegate::StartBlock block) {
  EnsureBlockDelegate(animation).setStartBlock(std::move(block));
}

KRVBlockAnimationDelegate::CompletionBlock KRVAnimationCompletionBlock(
    const platform::Animation& animation) {
  auto* delegate = BlockDelegate(animation);
  return delegate ? delegate->completionBlock() : nullptr;
}

void KRVAnimationSetCompletionBlock(platform::Animation& animation,
                                    KRVBlockAnimationDelegate::CompletionBlock block) {
  EnsureBlockDelegate(animation).setCompletionBlock(std::move(block));
}
