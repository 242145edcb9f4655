/*
 * Drives the editing controller's swipe-to-dismiss pan. When a pan begins mostly sideways, it
 * picks a section (if section swipes are allowed and the list isn't editing) or else an item, asks
 * the model whether that may go, and inserts a snapshot into the list as its first subview. While
 * the finger moves, the snapshot follows freely inside a dead zone; past it, the snapshot swings
 * about a pivot and fades. On release, the translation plus a velocity term chooses between a
 * final dismissal animation and a keyframe spring-back, both ending in restoreEditingItem.
 * panningSection_, panningCellIndexPath_ and snapshot_ carry the pan from its start to those ends.
 */
#include "uikit/vnt_collection_view_editing_controller.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/animation/animation.h"
#include "platform/ui/pan_gesture_recognizer.h"
#include "uikit/animation_curve.h"

namespace vnt_collection_view_editing_swipe_detail {

using platform::AffineTransform;
using platform::Value;

// Runs a block when the spring-back group stops, without keeping the controller alive.
class AnimationStopBlock : public platform::AnimationDelegate {
 public:
  // Holds the block until the first stop. Moving it out in animationDidStop means it runs at most
  // once, whether or not the animation finished and however often a stop is reported.
  explicit AnimationStopBlock(std::function<void()> block) : block_(std::move(block)) {}
  void animationDidStop(const std::shared_ptr<platform::Animation>& /*animation*/,
                        bool /*finished*/) override {
    if (auto block = std::move(block_)) block();
  }

 private:
  std::function<void()> block_;
};

// Packs a transform as a six-number array in the order a, b, c, d, tx, ty, the form in which the
// spring-back keyframes take their values.
Value TransformValue(const AffineTransform& t) {
  return Value(Value::Array{Value(t.a), Value(t.b), Value(t.c), Value(t.d), Value(t.tx),
                            Value(t.ty)});
}

}  // namespace vnt_collection_view_editing_swipe_detail

namespace editing_swipe_detail = vnt_collection_view_editing_swipe_detail;

// The editing controller's swipes: an item, or outside editing a whole section, swings and
// fades with the finger and is dismissed or springs back.

void KRVx_VNTCollectionViewEditingController::panToDismissWithRecognizer(
    platform::PanGestureRecognizer& recognizer) {
  // Without a list, every state is ignored, including an end that would otherwise restore a pan.
  auto view = collectionView();
  if (!view) return;
  auto model = this->model();
  const platform::Point velocity = recognizer.velocityInView(view.get());
  switch (recognizer.state()) {
    case platform::GestureRecognizerState::kBegan: {
      // A pan that starts more vertical than horizontal is ended at once; equal speeds count as a
      // sideways swipe.
      if (std::fabs(velocity.x) < std::fabs(velocity.y)) {
        exitPanToDismissWithRecognizer(recognizer);
        return;
      }
      const platform::Point location = recognizer.locationInView(view.get());
      // Whole-section swipes take precedence over item swipes, but only outside editing. A section
      // the location doesn't find, or one the model refuses, ends the pan.
      if (view->allowsSwipeToDismissSection() && !view->isEditing()) {
        const int64_t section = swipedSectionAtLocation(location);
        if (section == platform::kNotFound ||
            (model && model->canSwipeToDismissSection(*view, section) == false)) {
          exitPanToDismissWithRecognizer(recognizer);
          return;
        }
        // Recorded before the model is told, so the end and cancel paths, which check
        // panningSection_ before panningCellIndexPath_, know what was taken.
        panningSection_ = section;
        if (model) model->willBeginSwipeToDismissSection(*view, section);
        // Index 0 puts the snapshot beneath the list's other subviews.
        view->insertSubview(snapshotWithSection(section), 0);
      } else if (view->allowsSwipeToDismissItem()) {
        const std::optional<platform::IndexPath> path = view->indexPathForItemAtPoint(location);
        if (!path || (model && model->canSwipeToDismissItemAtIndexPath(*view, *path) == false)) {
          exitPanToDismissWithRecognizer(recognizer);
          return;
        }
        panningCellIndexPath_ = path;
        if (model) model->willBeginSwipeToDismissItemAtIndexPath(*view, *path);
        view->insertSubview(snapshotWithIndexPath(*path), 0);
      }
      // Otherwise the pan began only because the list is editing: nothing is taken.
      break;
    }
    case platform::GestureRecognizerState::kChanged: {
      if (!snapshot_) return;
      const double x = recognizer.translationInView(view.get()).x;
      // Inside the dead zone the snapshot just slides with the finger at full alpha; the swing and
      // the fade start only past it.
      if (std::fabs(x) <= kSwipeDeadZone) {
        snapshot_->setTransform(platform::AffineTransform::translation(x, 0));
        snapshot_->setAlpha(1);
      } else {
        snapshot_->setTransform(transformItemDismissalToTranslationX(x));
        snapshot_->setAlpha(dismissalAlphaForTranslationX(x));
      }
      break;
    }
    case platform::GestureRecognizerState::kEnded: {
      const double x = recognizer.translationInView(view.get()).x;
      const double momentum = velocity.x * kMomentumFactor;
      const double projected = x + momentum;
      // The release adds speed to position. With a 320-wide list the threshold is 160: x = 120
      // plus a momentum of 60 gives 180 and dismisses, while the same x with a momentum of -60
      // gives 60 and springs back.
      if (std::fabs(projected) > distanceThresholdForDismissal()) {
        // The dismissal travels at least the list's width, so 180 becomes 320, signed like
        // projected; a leftward flick goes to -320.
        const double distance = std::max(std::fabs(projected), view->bounds().size.width);
        animateFinalItemDismissalToTranslationX(std::copysign(distance, projected));
      } else {
        // The momentum alone, not the projected point, feeds the spring-back's overshoot keyframe.
        restorePanningItemIfNecessaryWithMomentumX(momentum);
      }
      break;
    }
    default:
      // Every other state springs back with no overshoot.
      restorePanningItemIfNecessaryWithMomentumX(0);
      break;
  }
}

void KRVx_VNTCollectionViewEditingController::exitPanToDismissWithRecognizer(
    platform::PanGestureRecognizer& recognizer) {
  // Ends the pan under way by switching the recognizer off and straight back on, so it can still
  // take the next pan.
  recognizer.setEnabled(false);
  recognizer.setEnabled(true);
}

platform::AffineTransform KRVx_VNTCollectionViewEditingController::transformItemDismissalToTranslationX(
    double x) const {
  auto view = collectionView();
  const double width = view ? view->bounds().size.width : 0;
  // Turn grows from 0 at the dead zone's edge by one per list width beyond it, so the angle
  // reaches pi/6 (30 degrees) when |x| is the dead zone plus a full width. With no width there is
  // no turn, and the sign of x sets the direction.
  const double turn = width > 0 ? (std::fabs(x) - kSwipeDeadZone) / width : 0;
  const double angle = (x > 0 ? turn : -turn) * std::numbers::pi / 6;
  const double s = x * kSwingSidewaysFactor;
  // The sideways move is held to at least the dead zone in size, the distance the plain
  // translation had reached at the edge, so crossing the edge never starts with a smaller move.
  const double sideways = x > 0 ? std::max(s, kSwipeDeadZone) : std::min(s, -kSwipeDeadZone);
  // Up to the pivot, turn, and back down, moved sideways.
  return platform::AffineTransform::translation(0, -kSwingPivotDistance)
      .concat(platform::AffineTransform::rotation(angle))
      .concat(platform::AffineTransform::translation(sideways, kSwingPivotDistance));
}

double KRVx_VNTCollectionViewEditingController::dismissalAlphaForTranslationX(double x) const {
  // Span is the stretch from the dead zone's edge to the dismissal threshold, over which alpha
  // falls from 1 to 0.5.
  const double span = distanceThresholdForDismissal() - kSwipeDeadZone;
  // A list no wider than twice the dead zone has no room to fade in: past the dead zone it
  // shows the faintest alpha at once.
  const double faded =
      span > 0 ? std::min(1.0, std::fabs(std::fabs(x) - kSwipeDeadZone) / span) : 1.0;
  // Halfway across the span, faded is 0.5 and alpha is 0.75. At the threshold and beyond, faded
  // stays at 1 and alpha at 0.5, never lower.
  return std::clamp(0.5 + 0.5 * (1 - faded), 0.5, 1.0);
}

double KRVx_VNTCollectionViewEditingController::distanceThresholdForDismissal() const {
  auto view = collectionView();
  // Half the list's current width, or 0 with no list.
  return view ? view->bounds().size.width / 2 : 0;
}

void KRVx_VNTCollectionViewEditingController::animateFinalItemDismissalToTranslationX(double x) {
  auto view = collectionView();
  auto model = this->model();
  // With |x| at least the list's width, the final angle comes to about pi/6 or more.
  const platform::AffineTransform target = transformItemDismissalToTranslationX(x);
  // The model is told of the end before the animation starts. With no list or no model it is told
  // nothing, but the animation still runs.
  if (view && model) {
    if (panningSection_ != platform::kNotFound) {
      model->didEndSwipeToDismissSection(*view, panningSection_);
    } else if (panningCellIndexPath_) {
      model->didEndSwipeToDismissItemAtIndexPath(*view, *panningCellIndexPath_);
    }
  }
  std::shared_ptr<platform::View> snapshot = snapshot_;
  // The completion holds the controller only weakly, so a controller released during the fade-out
  // is not restored.
  std::weak_ptr<KRVx_VNTCollectionViewEditingController> weak = weak_from_this();
  platform::View::animateWithOptions(
      kDismissalDuration, 0, platform::kViewAnimationOptionCurveEaseOut,
      [&] {
        if (!snapshot) return;
        snapshot->setTransform(target);
        snapshot->setAlpha(0);
      },
      [weak](bool) {
        if (auto self = weak.lock()) self->restoreEditingItem();
      });
}

void KRVx_VNTCollectionViewEditingController::restorePanningItemIfNecessaryWithMomentumX(
    double momentum) {
  // With no snapshot, or one that never moved, the item is restored at once: no animation runs and
  // the model gets no cancel call.
  if (!snapshot_ || snapshot_->transform().isIdentity()) {
    restoreEditingItem();
    return;
  }
  const platform::AffineTransform current = snapshot_->transform();
  auto swing = platform::KeyframeAnimation::withKeyPath(platform::kLayerTransformKey);
  // Three keyframes: the current pose, that pose shifted sideways by the momentum as an overshoot,
  // then identity. Cubic paced keeps the speed even along that path.
  swing->setValues({editing_swipe_detail::TransformValue(current),
                    editing_swipe_detail::TransformValue(platform::AffineTransform::translation(momentum, 0).concat(current)),
                    editing_swipe_detail::TransformValue(platform::AffineTransform())});
  swing->setCalculationMode(platform::KeyframeCalculation::kCubicPaced);
  swing->setDuration(kSpringBackDuration);
  auto fade = platform::BasicAnimation::withKeyPath(platform::kLayerOpacityKey);
  fade->setFromValue(platform::Value(snapshot_->alpha()));
  fade->setToValue(platform::Value(1.0));
  fade->setDuration(kSpringBackDuration);
  auto group = platform::AnimationGroup::create();
  group->setAnimations({swing, fade});
  group->setDuration(kSpringBackDuration);
  group->setFillsBackwards(true);
  std::weak_ptr<KRVx_VNTCollectionViewEditingController> weak = weak_from_this();
  // When the group stops, cancelPanningItem tells the model and restores the item; the weak
  // reference keeps the animation from holding the controller.
  group->setDelegate(std::make_shared<editing_swipe_detail::AnimationStopBlock>([weak] {
    if (auto self = weak.lock()) self->cancelPanningItem();
  }));
  // The resting values are set before the animation is added, so when the group ends the snapshot
  // stays upright and opaque rather than jumping back to the swung pose.
  snapshot_->setTransform(platform::AffineTransform());
  snapshot_->setAlpha(1);
  snapshot_->layer()->addAnimation(group, "springBack");
}

void KRVx_VNTCollectionViewEditingController::cancelPanningItem() {
  auto view = collectionView();
  auto model = this->model();
  if (view && model) {
    // A section pan is reported in preference to an item path; without a list or a model, only the
    // restore runs.
    if (panningSection_ != platform::kNotFound) {
      model->didCancelSwipeToDismissSection(*view, panningSection_);
    } else if (panningCellIndexPath_) {
      model->didCancelSwipeToDismissItemAtIndexPath(*view, *panningCellIndexPath_);
    }
  }
  restoreEditingItem();
}
