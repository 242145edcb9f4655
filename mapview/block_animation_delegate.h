#pragma once

#include <functional>
#include <memory>

#include "platform/animation/animation.h"

// Runs a block when an animation starts and another, with the finished flag, when it stops;
// each at most once.
class KRVBlockAnimationDelegate : public platform::AnimationDelegate {
 public:
  using StartBlock = std::function<void()>;
  using CompletionBlock = std::function<void(bool finished)>;

  const StartBlock& startBlock() const { return startBlock_; }
  void setStartBlock(StartBlock block) { startBlock_ = std::move(block); }
  const CompletionBlock& completionBlock() const { return completionBlock_; }
  void setCompletionBlock(CompletionBlock block) { completionBlock_ = std::move(block); }

  void animationDidStart(const std::shared_ptr<platform::Animation>& animation) override;
  void animationDidStop(const std::shared_ptr<platform::Animation>& animation,
                        bool finished) override;

 private:
  StartBlock startBlock_;
  CompletionBlock completionBlock_;
};

// The blocks of an animation: stored in its block delegate, which replaces any other delegate.
// The getters answer nothing when the delegate is of another kind.
KRVBlockAnimationDelegate::StartBlock KRVAnimationStartBlock(const platform::Animation& animation);
void KRVAnimationSetStartBlock(platform::Animation& animation,
                               KRVBlockAnimationDelegate::StartBlock block);
KRVBlockAnimationDelegate::CompletionBlock KRVAnimationCompletionBlock(
    const platform::Animation& animation);
void KRVAnimationSetCompletionBlock(platform::Animation& animation,
                                    KRVBlockAnimationDelegate::CompletionBlock block);
