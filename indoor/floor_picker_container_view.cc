/*
 * Lays out the picker's card. The mask view fills the bounds, the two shadow strips sit at the top
 * and bottom of the card inset by 2.5 points, and the list is inset only vertically. The first
 * layout sets the frames and puts in the rounded mask directly. Later layouts animate the mask's
 * path from its on-screen shape to the new outline, and when the card grows they keep the list
 * scrolled so its last row stays at the bottom. When that animation finishes, animationDidStop
 * puts in a fresh mask for the last bounds and sets the table's frame. Every layout tells the
 * weakly held list how many whole rows fit, and it hides both shadows when fewer than four fit.
 */
#include "indoor/floor_picker_container_view.h"

#include <cmath>

#include "platform/animation/animation.h"
#include "platform/animation/drag_coefficient.h"
#include "platform/animation/media_timing_function.h"
#include "platform/animation/transaction.h"

namespace {

// This one key names both the animated property and the animation stored on the mask, so it can be
// looked up and removed again.
constexpr char kPathAnimationKey[] = "path";

// Hears the end of the outline animation for the container, without keeping it alive.
class MaskAnimationDelegate : public platform::AnimationDelegate {
 public:
  // The container is held weakly, so the delegate, which the animation keeps, never keeps the
  // container alive; once the container is gone the callback does nothing.
  explicit MaskAnimationDelegate(std::weak_ptr<KRVFloorPickerContainerView> container)
      : container_(std::move(container)) {}
  void animationDidStop(const std::shared_ptr<platform::Animation>& /*animation*/,
                        bool finished) override {
    if (auto container = container_.lock()) container->animationDidStop(finished);
  }

 private:
  std::weak_ptr<KRVFloorPickerContainerView> container_;
};

}  // namespace

std::shared_ptr<KRVFloorPickerContainerView> KRVFloorPickerContainerView::create(
    std::shared_ptr<const platform::Image> backgroundImage, std::shared_ptr<platform::View> maskView,
    std::shared_ptr<platform::GradientLayer> topShadowLayer,
    std::shared_ptr<platform::GradientLayer> bottomShadowLayer,
    std::shared_ptr<platform::View> tableView, double rowHeight, double transitionDuration,
    std::weak_ptr<KRVFloorPickerList> list) {
  // Starts with the table's frame; later layouts size everything from the bounds.
  auto view = platform::View::make<KRVFloorPickerContainerView>(tableView->frame());
  view->setImage(std::move(backgroundImage));
  view->maskView_ = std::move(maskView);
  view->topShadowLayer_ = std::move(topShadowLayer);
  view->bottomShadowLayer_ = std::move(bottomShadowLayer);
  view->tableView_ = std::move(tableView);
  view->rowHeight_ = rowHeight;
  view->transitionDuration_ = transitionDuration;
  view->list_ = std::move(list);
  view->addSubview(view->maskView_);
  view->setUserInteractionEnabled(true);
  view->setOpaque(false);
  return view;
}

std::vector<platform::Point> KRVFloorPickerContainerView::copyRoundedRectFromBounds(
    const platform::Rect& b) {
  // The outline is inset on every side. Example: bounds 52×137 give the rect (2.5, 2.5, 47, 132),
  // so the outline reaches (49.5, 134.5).
  return platform::AnimatedShapeLayer::roundedRect(
      {b.origin.x + kInset, b.origin.y + kInset, b.size.width - 2 * kInset,
       b.size.height - 2 * kInset},
      kCornerRadius);
}

std::shared_ptr<platform::AnimatedShapeLayer> KRVFloorPickerContainerView::maskLayer() const {
  // Null when the mask view's layer has no mask or its mask is not an AnimatedShapeLayer.
  return std::dynamic_pointer_cast<platform::AnimatedShapeLayer>(maskView_->layer()->mask());
}

platform::Rect KRVFloorPickerContainerView::tableFrame(const platform::Rect& b) const {
  // The list is full width and inset only top and bottom, with its height kept at 0 or more.
  // Example: 52×181 gives {0, 2.5, 52, 176}.
  return {b.origin.x, b.origin.y + kInset, b.size.width, std::max(0.0, b.size.height - 2 * kInset)};
}

void KRVFloorPickerContainerView::installMask(const platform::Rect& b) {
  // A layer of no view would animate these changes implicitly.
  platform::TransactionScope scope;
  platform::Transaction::setDisableActions(true);
  auto mask = platform::AnimatedShapeLayer::create();
  mask->setFrame(b);
  mask->setPath(copyRoundedRectFromBounds(b));
  // Replaces any earlier mask, together with whatever animation it held.
  maskView_->layer()->setMask(mask);
}

void KRVFloorPickerContainerView::layoutSubviews() {
  platform::ImageView::layoutSubviews();
  const platform::Rect b = bounds();
  const std::vector<platform::Point> rounded = copyRoundedRectFromBounds(b);
  const platform::Rect inner{b.origin.x + kInset, b.origin.y + kInset, b.size.width - 2 * kInset,
                             b.size.height - 2 * kInset};
  // Each shadow is 0.8 of a row, rounded up: a 44-point row gives ceil(35.2) = 36.
  const double s = std::ceil(rowHeight_ * 0.8f);
  topShadowLayer_->setFrame({inner.origin.x, inner.origin.y, inner.size.width, s});
  // The bottom strip ends at the inner bottom edge. Example: a 357-point card puts it at 354.5 −
  // 36 = 318.5.
  bottomShadowLayer_->setFrame({inner.origin.x, inner.maxY() - s, inner.size.width, s});
  auto list = list_.lock();
  // Without the list there are 0 rows, so the growth branch below treats the content as empty.
  const size_t rows = list ? list->numRows() : 0;

  // The first layout has no old shape to animate from, so it sets everything directly.
  if (!lastBounds_) {
    maskView_->setFrame(b);
    tableView_->setFrame(tableFrame(b));
    installMask(b);
  } else {
    double duration = transitionDuration_;
    // A pending rotation's duration is used once and then cleared, so later layouts fall back to
    // transitionDuration_.
    if (willRotateDuration_ > 0) {
      duration = willRotateDuration_;
      willRotateDuration_ = 0;
    }
    maskView_->setFrame(b);
    if (auto mask = maskLayer()) {
      auto animation = platform::BasicAnimation::withKeyPath(kPathAnimationKey);
      // Starting from the presentation value means an animation that is cut short carries on from
      // what is on screen.
      animation->setFromValue(mask->presentationLayer()->valueForKey(kPathAnimationKey));
      // The model takes the new outline at once, so that a picture of the model tree shows
      // where the animation goes.
      {
        platform::TransactionScope scope;
        platform::Transaction::setDisableActions(true);
        mask->setFrame(b);
        mask->setPath(rounded);
      }
      animation->setToValue(platform::AnimatedShapeLayer::pathValue(rounded));
      // Scaled by the platform's drag coefficient; the tests set it to 1 so the durations stay as
      // given.
      animation->setDuration(duration * platform::AnimationDragCoefficient());
      animation->setTimingFunction(platform::MediaTimingFunction::named(platform::kMediaTimingFunctionEaseInEaseOut));
      // Keeps the end shape on screen until animationDidStop swaps in a new mask.
      animation->setRemovedOnCompletion(false);
      animation->setDelegate(std::make_shared<MaskAnimationDelegate>(
          std::static_pointer_cast<KRVFloorPickerContainerView>(shared_from_this())));
      mask->addAnimation(animation, kPathAnimationKey);
    }
    // Only growth moves the table here; after a shrink the table keeps its frame until
    // animationDidStop sets it.
    if (b.size.height > lastBounds_->size.height) {
      const double listHeight = b.size.height - 2 * kInset;
      const double contentHeight = static_cast<double>(rows) * rowHeight_;
      // Example: 10 rows of 44 give 440 points of content; growing to a 176-point list while
      // scrolled to 300 gives 476 > 440, so the bounds origin becomes 440 − 176 = 264.
      if (tableView_->bounds().origin.y + listHeight > contentHeight) {
        // Grown past the end of the rows: the list slides so that its last row stays at the
        // bottom.
        const platform::Rect target = tableFrame(b);
        auto table = tableView_;
        platform::View::animate(duration, 0, [table, target, contentHeight, listHeight] {
          table->setCenter({target.origin.x + target.size.width / 2,
                            target.origin.y + target.size.height / 2});
          table->setBounds({0, contentHeight - listHeight, target.size.width, target.size.height});
        });
      } else {
        tableView_->setFrame(tableFrame(b));
      }
    }
  }
  // Stored after the comparison with the old bounds above, so the next layout compares against
  // this one.
  lastBounds_ = b;

  const auto rowHeight = static_cast<long>(rowHeight_);
  // Whole rows by integer division: 137 / 44 = 3, so the shadows hide, and 357 / 44 = 8. A row
  // height of 0 gives 0 rows.
  const long fit = rowHeight > 0 ? static_cast<long>(b.size.height) / rowHeight : 0;
  const bool hidden = fit < kFewestRowsWithShadows;
  topShadowLayer_->setHidden(hidden);
  bottomShadowLayer_->setHidden(hidden);
  if (list) list->containerDidLayout(fit);
}

void KRVFloorPickerContainerView::animationDidStop(bool finished) {
  // An animation that is cut short leaves the mask alone, because the animation that replaced it
  // will settle it when it stops.
  if (!finished || !lastBounds_) return;
  // The animation was kept after it ended, so it is removed before the new mask goes in.
  if (auto mask = maskLayer()) mask->removeAnimationForKey(kPathAnimationKey);
  installMask(*lastBounds_);
  // This is where a shrunk card's table finally gets its new height.
  tableView_->setFrame(tableFrame(*lastBounds_));
}
