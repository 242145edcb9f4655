#pragma once

#include <memory>

#include "platform/animation/animation.h"

// An animation holds its delegate strongly; the map's views and layers are only weak delegates
// of the animations they make. This adaptor stands in between and passes the callbacks on while
// the real delegate lives.
class KRVWeakAnimationDelegate : public platform::AnimationDelegate {
 public:
  explicit KRVWeakAnimationDelegate(std::weak_ptr<platform::AnimationDelegate> target)
      : target_(std::move(target)) {}

  void animationDidStart(const std::shared_ptr<platform::Animation>& animation) override {
    if (auto target = target_.lock()) target->animationDidStart(animation);
  }
  void animationDidStop(const std::shared_ptr<platform::Animation>& animation,
                        bool finished) override {
    if (auto target = target_.lock()) target->animationDidStop(animation, finished);
  }

  std::shared_ptr<platform::AnimationDelegate> target() const { return target_.lock(); }

 private:
  std::weak_ptr<platform::AnimationDelegate> target_;
};
