#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/animation/animation.h"
#include "platform/animation/layer.h"

// Hints for layers that draw themselves when they display and must display on every frame while
// some other key animates: a do-nothing animation of the follow-along key, a key the layer
// displays for, keeps the layer displaying for as long as it runs.

inline constexpr const char kKRVFollowAlongKey[] = "krv_followAlong";

// Calls `block` with each top-level property animation of the group, in order; nested groups
// are not entered.
void KRVAnimationGroupEnumeratePropertyAnimations(
    const platform::AnimationGroup& group,
    const std::function<void(const std::shared_ptr<platform::PropertyAnimation>&)>& block);

// True for the follow-along key; otherwise the plain layer's answer.
bool KRVLayerNeedsDisplayForKeyFollowAlong(const std::string& key);
// Keeps the layer displaying for `duration` seconds.
void KRVLayerHintDuration(platform::Layer& layer, double duration);
// A key the layer displays for changed without animation: display on the next frame. Only on a
// model layer and outside animating transactions.
void KRVLayerHintDidChangeValueForDisplayKey(platform::Layer& layer);
// An animation of one of the candidate keys (or a group holding one) runs where the layer cannot
// see it: keep displaying for its duration (or the transaction's, when longer).
void KRVLayerHintBrokenDisplayAnimation(platform::Layer& layer,
                                        const std::shared_ptr<platform::Animation>& animation,
                                        const std::set<std::string>& candidateKeys);
// Displays along with `animation`, or for one frame without one.
void KRVLayerFollowAlongToAnimation(platform::Layer& layer,
                                    const std::shared_ptr<platform::Animation>& animation);
