// Transitions between a view's looks and the system delete animation.
#include <algorithm>

#include "platform/animation/transaction.h"
#include "platform/graphics/image.h"
#include "platform/ui/view.h"
#include "platform/ui/view_animation_context.h"

namespace platform {

namespace {

bool IsFlip(uint64_t transition) {
  return transition == kViewAnimationOptionTransitionFlipFromLeft ||
         transition == kViewAnimationOptionTransitionFlipFromRight ||
         transition == kViewAnimationOptionTransitionFlipFromTop ||
         transition == kViewAnimationOptionTransitionFlipFromBottom;
}

// Lays the snapshot of the view's old look over its new one and animates the two into each
// other; answers the cover to take away at the end.
std::shared_ptr<Layer> CoverWithOldLook(View& view, std::shared_ptr<const Image> oldLook,
                                        uint64_t transition, double duration,
                                        bool allowsUserInteraction) {
  auto cover = Layer::create();
  {
    TransactionScope quiet;
    Transaction::setDisableActions(true);
    cover->setFrame(view.bounds());
    cover->setContents(std::move(oldLook));
    cover->setOpacity(0);  // the end state: the old look gone
    view.layer()->addSublayer(cover);
  }
  const auto timing = Transaction::animationTimingFunction();
  if (!allowsUserInteraction) {
    // Changes no value: it only keeps touches off the view while the transition runs.
    auto hold = PropertyAnimation::withKeyPath("transition");
    hold->setDuration(duration);
    hold->setValue(view_animation::kBlocksTouchesKey, Value(true));
    view.layer()->addAnimation(hold, "transitionTouches");
  }
  if (IsFlip(transition)) {
    // Turned edge-on half way: the old look shows on the way there, the new one on the way
    // back.
    const bool sideways = transition == kViewAnimationOptionTransitionFlipFromLeft ||
                          transition == kViewAnimationOptionTransitionFlipFromRight;
    const std::string scaleKey = sideways ? "transform.scale.x" : "transform.scale.y";
    const Value scale = view.layer()->valueForKey(scaleKey);
    auto turn = KeyframeAnimation::withKeyPath(scaleKey);
    turn->setValues({scale, Value(0.0), scale});
    turn->setDuration(duration);
    turn->setTimingFunction(timing);
    view.layer()->addAnimation(turn, "transition");
    auto swap = KeyframeAnimation::withKeyPath(kLayerOpacityKey);
    swap->setValues({Value(1.0), Value(1.0), Value(0.0), Value(0.0)});
    swap->setKeyTimes({0, 0.5, 0.5, 1});
    swap->setDuration(duration);
    swap->setTimingFunction(timing);
    cover->addAnimation(swap, "transition");
  } else {
    // Cross dissolve; the curls dissolve too.
    auto fade = BasicAnimation::withKeyPath(kLayerOpacityKey);
    fade->setFromValue(Value(1.0));
    fade->setToValue(Value(0.0));
    fade->setDuration(duration);
    fade->setTimingFunction(timing);
    cover->addAnimation(fade, "transition");
  }
  return cover;
}

}  // namespace

void View::transitionWithView(const std::shared_ptr<View>& view, double duration,
                              uint64_t options, const std::function<void()>& animations,
                              std::function<void(bool finished)> completion) {
  const uint64_t transition = options & kViewAnimationOptionTransitionMask;
  if (!view || transition == kViewAnimationOptionTransitionNone) {
    animateWithOptions(duration, 0, options, animations, std::move(completion));
    return;
  }
  auto oldLook = view->snapshotImage();
  auto cover = std::make_shared<std::shared_ptr<Layer>>();
  view_animation::Context context;
  context.duration = duration;
  view_animation::RunAnimationBlock(
      context, options,
      [&] {
        // The block's changes land at once; the transition is what moves.
        performWithoutAnimation(animations);
        if (oldLook && duration > 0) {
          *cover = CoverWithOldLook(*view, oldLook, transition, duration,
                                    view_animation::Innermost()->allowsUserInteraction);
        }
      },
      [cover, completion = std::move(completion)](bool finished) {
        if (*cover) (*cover)->removeFromSuperlayer();
        if (completion) completion(finished);
      });
}

void View::transitionFromView(const std::shared_ptr<View>& from, const std::shared_ptr<View>& to,
                              double duration, uint64_t options,
                              std::function<void(bool finished)> completion) {
  auto container = from ? from->superview() : nullptr;
  transitionWithView(
      container, duration, options,
      [&] {
        if (options & kViewAnimationOptionShowHideTransitionViews) {
          if (to) to->setHidden(false);
          if (from) from->setHidden(true);
          return;
        }
        if (!container || !to || to == from) return;
        if (to->superview() == container) to->removeFromSuperview();
        const auto& siblings = container->subviews();
        const auto index = static_cast<size_t>(
            std::find(siblings.begin(), siblings.end(), from) - siblings.begin());
        container->insertSubview(to, index);
        from->removeFromSuperview();
      },
      std::move(completion));
}

void View::performSystemAnimation(SystemAnimation animation,
                                  const std::vector<std::shared_ptr<View>>& views,
                                  uint64_t options, const std::function<void()>& animations,
                                  std::function<void(bool finished)> completion) {
  switch (animation) {
    case SystemAnimation::kDelete:
      break;
  }
  // The views fade out and leave; their alpha is given back, so that a view added again shows.
  std::vector<std::pair<std::shared_ptr<View>, double>> deleted;
  for (const auto& view : views) {
    if (view) deleted.emplace_back(view, view->alpha());
  }
  animateWithOptions(
      kSystemAnimationDuration, 0, options,
      [&] {
        for (const auto& entry : deleted) entry.first->setAlpha(0);
        if (animations) animations();
      },
      [deleted, completion = std::move(completion)](bool finished) {
        for (const auto& entry : deleted) {
          entry.first->removeFromSuperview();
          performWithoutAnimation([&] { entry.first->setAlpha(entry.second); });
        }
        if (completion) completion(finished);
      });
}

}  // namespace platform
