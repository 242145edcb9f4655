#include "uikit/vnt_collection_view_editing_controller.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/animation/animation.h"
#include "platform/animation/display_link.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/image.h"
#include "platform/graphics/shape_path.h"
#include "platform/ui/image_view.h"
#include "platform/ui/long_press_gesture_recognizer.h"
#include "platform/ui/pan_gesture_recognizer.h"
#include "uikit/animation_curve.h"
#include "uikit/collection_view_flow_layout.h"
#include "uikit/collection_view_info_bar.h"
#include "uikit/collection_view_style_controller.h"

namespace vnt_collection_view_editing_controller_detail {

using platform::AffineTransform;
using platform::GestureRecognizer;
using platform::Value;

// The controller's pan: every other pan waits until it has failed, so a list's scrolling starts
// only once the pan has turned out not to be a swipe.
class EditingPanGestureRecognizer : public platform::PanGestureRecognizer {
 public:
  explicit EditingPanGestureRecognizer(std::weak_ptr<KRVx_VNTCollectionViewEditingController> owner)
      : owner_(std::move(owner)) {}
  bool shouldBeRequiredToFailBy(GestureRecognizer& other) override {
    auto owner = owner_.lock();
    return owner && owner->gestureRecognizerShouldBeRequiredToFailBy(*this, other);
  }

 private:
  std::weak_ptr<KRVx_VNTCollectionViewEditingController> owner_;
};

// Runs a block when the spring-back group stops, without keeping the controller alive.
class AnimationStopBlock : public platform::AnimationDelegate {
 public:
  explicit AnimationStopBlock(std::function<void()> block) : block_(std::move(block)) {}
  void animationDidStop(const std::shared_ptr<platform::Animation>& /*animation*/,
                        bool /*finished*/) override {
    if (auto block = std::move(block_)) block();
  }

 private:
  std::function<void()> block_;
};

Value TransformValue(const AffineTransform& t) {
  return Value(Value::Array{Value(t.a), Value(t.b), Value(t.c), Value(t.d), Value(t.tx),
                            Value(t.ty)});
}

bool Contains(const platform::Rect& r, const platform::Point& p) {
  return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

bool IsEmpty(const platform::Rect& r) { return !(r.size.width > 0 && r.size.height > 0); }

platform::Rect Union(const platform::Rect& a, const platform::Rect& b) {
  if (IsEmpty(a)) return b;
  const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
  const double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
  return platform::Rect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace vnt_collection_view_editing_controller_detail

namespace editing_controller_detail = vnt_collection_view_editing_controller_detail;

std::shared_ptr<KRVx_VNTCollectionViewEditingController>
KRVx_VNTCollectionViewEditingController::initWithCollectionView(
    const std::shared_ptr<KRVx_VNTCollectionView>& view,
    const std::shared_ptr<VNTCollectionViewModelDelegate>& model) {
  auto controller = std::make_shared<KRVx_VNTCollectionViewEditingController>();
  controller->collectionView_ = view;
  controller->model_ = model;
  std::weak_ptr<KRVx_VNTCollectionViewEditingController> weak = controller;

  controller->longPress_ = std::make_shared<platform::LongPressGestureRecognizer>();
  controller->longPress_->addTarget(weak, [weak](platform::GestureRecognizer& recognizer) {
    if (auto self = weak.lock()) self->handleLongPressGesture(recognizer);
  });
  controller->longPress_->setDelegate(weak);

  controller->pan_ = std::make_shared<editing_controller_detail::EditingPanGestureRecognizer>(weak);
  controller->pan_->addTarget(weak, [weak](platform::GestureRecognizer& recognizer) {
    if (auto self = weak.lock()) self->handlePanGesture(recognizer);
  });
  controller->pan_->setDelegate(weak);

  if (view) {
    platform::AddGestureRecognizer(view, controller->longPress_);
    platform::AddGestureRecognizer(view, controller->pan_);
    for (const char* kind : {KRVx_kVNTCollectionInfoBarKindHeader,
                             KRVx_kVNTCollectionInfoBarKindFooter}) {
      view->registerSupplementaryViewClass(kind, kind, [kind] {
        auto bar = KRVx_VNTCollectionViewInfoBar::create(platform::Rect());
        bar->setKind(kind);
        return bar;
      });
    }
  }
  return controller;
}

KRVx_VNTCollectionViewEditingController::~KRVx_VNTCollectionViewEditingController() {
  if (autoscrollTimer_) autoscrollTimer_->invalidate();
  auto view = collectionView_.lock();
  for (const std::shared_ptr<platform::GestureRecognizer>& recognizer :
       {std::static_pointer_cast<platform::GestureRecognizer>(longPress_),
        std::static_pointer_cast<platform::GestureRecognizer>(pan_)}) {
    if (!recognizer) continue;
    recognizer->setDelegate({});
    if (view) platform::RemoveGestureRecognizer(view, recognizer);
  }
}

// Editing.

void KRVx_VNTCollectionViewEditingController::setEditing(bool editing, bool animated) {
  editing_ = editing;
  auto view = collectionView();
  if (!view) return;
  view->setAllowsMultipleSelection(editing);
  for (const platform::IndexPath& path : view->indexPathsForSelectedItems()) {
    view->deselectItemAtIndexPath(path);
  }
  auto model = this->model();
  const auto& style = view->styleController();
  std::weak_ptr<KRVx_VNTCollectionView> weakView = view;
  std::weak_ptr<VNTCollectionViewModelDelegate> weakModel = model;
  // The "did" call waits for every animation the inlays start.
  platform::TransactionScope transaction;
  if (!editing) {
    if (model) model->collectionViewWillEndEditing(*view);
    platform::Transaction::setCompletionBlock([weakView, weakModel] {
      auto view = weakView.lock();
      auto model = weakModel.lock();
      if (view && model) model->collectionViewDidEndEditing(*view);
    });
    if (style) style->removeInlayFromAllItemsAnimated(animated);
  } else {
    if (model) model->collectionViewWillBeginEditing(*view);
    platform::Transaction::setCompletionBlock([weakView, weakModel] {
      auto view = weakView.lock();
      auto model = weakModel.lock();
      if (view && model) model->collectionViewDidBeginEditing(*view);
    });
    if (style && style->inlaysItemWhenEditing()) {
      style->setAllowsItemInlay(true);
      style->setAllowsMultipleItemInlays(true);
      style->applyInlayToAllItemsAnimated(animated);
    }
  }
}

// Gestures.

bool KRVx_VNTCollectionViewEditingController::gestureRecognizerShouldBegin(
    platform::GestureRecognizer& recognizer) {
  auto view = collectionView();
  if (&recognizer == longPress_.get()) return view && view->isEditing();
  if (&recognizer == pan_.get()) {
    return view && (view->isEditing() || view->allowsSwipeToDismissItem() ||
                    view->allowsSwipeToDismissSection());
  }
  return true;
}

bool KRVx_VNTCollectionViewEditingController::gestureRecognizerShouldBeRequiredToFailBy(
    platform::GestureRecognizer& recognizer, platform::GestureRecognizer& other) const {
  // Another list's editing pan is left out: two such pans waiting for each other would both
  // wait for ever.
  return &recognizer == pan_.get() && &other != &recognizer &&
         dynamic_cast<platform::PanGestureRecognizer*>(&other) != nullptr &&
         dynamic_cast<vnt_collection_view_editing_controller_detail::EditingPanGestureRecognizer*>(
             &other) == nullptr;
}

void KRVx_VNTCollectionViewEditingController::handleLongPressGesture(
    platform::GestureRecognizer& recognizer) {
  auto view = collectionView();
  if (!view) return;
  switch (recognizer.state()) {
    case platform::GestureRecognizerState::kBegan:
      pickUpItem(recognizer.locationInView(view.get()));
      break;
    case platform::GestureRecognizerState::kEnded:
    case platform::GestureRecognizerState::kCancelled:
      dropItem();
      break;
    default:
      break;
  }
}

void KRVx_VNTCollectionViewEditingController::handlePanGesture(
    platform::GestureRecognizer& recognizer) {
  auto& pan = static_cast<platform::PanGestureRecognizer&>(recognizer);
  if (reorderableCellIndexPath_) {
    panToReorderWithRecognizer(pan);
  } else {
    panToDismissWithRecognizer(pan);
  }
}

// Reordering.

void KRVx_VNTCollectionViewEditingController::pickUpItem(const platform::Point& location) {
  auto view = collectionView();
  auto model = this->model();
  initialLocation_ = selectedLocation_ = location;
  reorderableCellIndexPath_ = view->indexPathForItemAtPoint(location);
  if (!reorderableCellIndexPath_) return;
  const platform::IndexPath path = *reorderableCellIndexPath_;
  if (model && model->canMoveItemAtIndexPath(*view, path) == false) {
    reorderableCellIndexPath_.reset();
    return;
  }
  if (model) model->willBeginDraggingItemAtIndexPath(*view, path);
  auto snapshot = snapshotWithIndexPath(path);
  view->addSubview(snapshot);
  // The collection view brings its element views to the front whenever it lays them out; the
  // lifted item stays above them by its layer's place in depth.
  snapshot->layer()->setZPosition(1);
  applyLayerShadowing(*snapshot);
  view->setScrollEnabled(false);
}

void KRVx_VNTCollectionViewEditingController::panToReorderWithRecognizer(
    platform::PanGestureRecognizer& recognizer) {
  if (recognizer.state() != platform::GestureRecognizerState::kChanged) return;
  auto view = collectionView();
  if (!view) return;
  selectedLocation_ = recognizer.locationInView(view.get());
  if (snapshot_) {
    snapshot_->setTransform(
        platform::AffineTransform::translation(0, selectedLocation_.y - initialLocation_.y));
  }
  invalidateLayoutIfNecessary();
  const platform::Rect bounds = view->bounds();
  if (selectedLocation_.y < bounds.minY() + kAutoscrollMargin) {
    startAutoscroll();
    autoscrollDirection_ = AutoscrollDirection::kUp;
  } else if (selectedLocation_.y > bounds.maxY() - kAutoscrollMargin) {
    startAutoscroll();
    autoscrollDirection_ = AutoscrollDirection::kDown;
  } else {
    stopAutoscroll();
  }
}

void KRVx_VNTCollectionViewEditingController::invalidateLayoutIfNecessary() {
  auto view = collectionView();
  auto model = this->model();
  if (!view || !reorderableCellIndexPath_ || reordering_) return;
  const platform::IndexPath from = *reorderableCellIndexPath_;
  const std::optional<platform::IndexPath> under = view->indexPathForItemAtPoint(selectedLocation_);
  if (!under || *under == from) return;
  if (model && model->canMoveItemAtIndexPathToIndexPath(*view, from, *under) == false) return;
  reorderableCellIndexPath_ = under;
  reordering_ = true;

  auto editable = std::dynamic_pointer_cast<KRVx_VNTCollectionViewEditableModel>(model);
  auto queries = std::dynamic_pointer_cast<KRVx_VNTCollectionViewModelQueries>(model);
  const std::shared_ptr<ZOVContentViewObject> object =
      editable ? editable->itemAtIndexPath(from) : nullptr;
  // The source section disappears when the item leaves it with nothing else in it.
  const bool sectionEmpties = editable && queries && object &&
                              editable->itemsInSection(from.section).size() == 1 &&
                              !queries->hasHeaderInSection(from.section) &&
                              !queries->hasFooterInSection(from.section);
  auto to = std::make_shared<platform::IndexPath>(*under);
  std::weak_ptr<KRVx_VNTCollectionViewEditingController> weak = weak_from_this();

  auto updates = [weak, from, to, sectionEmpties, object] {
    auto self = weak.lock();
    auto view = self ? self->collectionView() : nullptr;
    auto model = self ? self->model() : nullptr;
    if (!view || !model) return;
    if (sectionEmpties) {
      if (from.section < to->section) {
        *to = platform::IndexPath::forItem(to->item + 1, to->section - 1);
        self->reorderableCellIndexPath_ = *to;
      }
      if (const auto& style = view->styleController()) style->resetIndexPathsForInlaidItems();
      // The model may have been replaced since the move began; one that cannot take the item
      // back leaves the list as it stands.
      auto editable = std::dynamic_pointer_cast<KRVx_VNTCollectionViewEditableModel>(model);
      if (!editable) return;
      editable->insertItem(object, *to);
      view->insertItemsAtIndexPaths({*to});
    } else if (model->shouldExchangeItemDuringMoveAtIndexPath(*view, from, *to) == true) {
      model->willExchangeItemAtIndexPath(*view, from, *to);
    } else {
      model->willMoveItemAtIndexPath(*view, from, *to);
    }
  };
  auto completion = [weak, from, to](bool) {
    auto self = weak.lock();
    if (!self) return;
    self->reordering_ = false;
    auto view = self->collectionView();
    auto model = self->model();
    if (!view) return;
    if (const auto& style = view->styleController()) style->resetIndexPathsForInlaidItems();
    if (model) model->didMoveItemAtIndexPath(*view, from, *to);
  };

  if (sectionEmpties) {
    editable->removeItemAtIndexPath(from);
    view->deleteSections({from.section});
    view->reloadData();
    view->performBatchUpdates(updates, completion);
  } else if (editable) {
    editable->performBatchUpdates(updates, *view, completion);
  } else {
    view->performBatchUpdates(updates, completion);
  }
}

void KRVx_VNTCollectionViewEditingController::dropItem() {
  stopAutoscroll();
  auto view = collectionView();
  if (!view || !reorderableCellIndexPath_) return;
  const auto attributes = view->layoutAttributesForItemAtIndexPath(*reorderableCellIndexPath_);
  std::shared_ptr<platform::View> snapshot = snapshot_;
  std::weak_ptr<KRVx_VNTCollectionViewEditingController> weak = weak_from_this();
  // The snapshot lands on the item's place: its frame there and its drag translation gone.
  platform::View::animateWithOptions(
      kSettleDuration, 0, platform::kViewAnimationOptionBeginFromCurrentState,
      [&] {
        if (!snapshot || !attributes) return;
        snapshot->setTransform(platform::AffineTransform());
        snapshot->setFrame(attributes->frame());
      },
      [weak](bool) {
        auto self = weak.lock();
        if (!self) return;
        auto view = self->collectionView();
        auto model = self->model();
        if (view && model && self->reorderableCellIndexPath_) {
          model->didEndDraggingItemAtIndexPath(*view, *self->reorderableCellIndexPath_);
        }
        self->restoreEditingItem();
        if (view) view->setScrollEnabled(true);
      });
}

// Autoscrolling.

void KRVx_VNTCollectionViewEditingController::startAutoscroll() {
  stopAutoscroll();
  std::weak_ptr<KRVx_VNTCollectionViewEditingController> weak = weak_from_this();
  autoscrollTimer_ = platform::DisplayLink::create([weak](platform::DisplayLink&) {
    if (auto self = weak.lock()) self->autoscroll();
  });
  autoscrollTimer_->addToRunLoop(platform::RunLoop::main(), platform::kRunLoopDefaultMode);
}

void KRVx_VNTCollectionViewEditingController::stopAutoscroll() {
  if (!autoscrollTimer_) return;
  // Safe from the link's own tick: the link keeps itself alive until the tick returns.
  autoscrollTimer_->invalidate();
  autoscrollTimer_.reset();
  autoscrollDirection_ = AutoscrollDirection::kNone;
}

void KRVx_VNTCollectionViewEditingController::autoscroll() {
  auto view = collectionView();
  if (!view) {
    stopAutoscroll();
    return;
  }
  const double y = view->contentOffset().y;
  const bool down = autoscrollDirection_ == AutoscrollDirection::kDown;
  const double bottom = view->contentSize().height - view->bounds().size.height;
  if ((y <= 0 && !down) || (down && y >= bottom)) {
    stopAutoscroll();
    return;
  }
  const double delta = down ? kAutoscrollStep : -kAutoscrollStep;
  // The last step either way ends at the content's edge rather than beyond it.
  const double target = down ? std::min(y + delta, bottom) : std::max(0.0, y + delta);
  // The snapshot moves with the content, so that it stays under the finger.
  platform::AffineTransform transform = snapshot_ ? snapshot_->transform() : platform::AffineTransform();
  transform.ty += delta;
  std::shared_ptr<platform::View> snapshot = snapshot_;
  platform::View::animateWithOptions(kAutoscrollStepDuration, 0,
                           platform::kViewAnimationOptionBeginFromCurrentState, [&] {
                             view->setContentOffset({0, target});
                             if (snapshot) snapshot->setTransform(transform);
                           });
}

// Swiping.

void KRVx_VNTCollectionViewEditingController::panToDismissWithRecognizer(
    platform::PanGestureRecognizer& recognizer) {
  auto view = collectionView();
  if (!view) return;
  auto model = this->model();
  const platform::Point velocity = recognizer.velocityInView(view.get());
  switch (recognizer.state()) {
    case platform::GestureRecognizerState::kBegan: {
      if (std::fabs(velocity.x) < std::fabs(velocity.y)) {
        exitPanToDismissWithRecognizer(recognizer);
        return;
      }
      const platform::Point location = recognizer.locationInView(view.get());
      if (view->allowsSwipeToDismissSection() && !view->isEditing()) {
        const int64_t section = swipedSectionAtLocation(location);
        if (section == platform::kNotFound ||
            (model && model->canSwipeToDismissSection(*view, section) == false)) {
          exitPanToDismissWithRecognizer(recognizer);
          return;
        }
        panningSection_ = section;
        if (model) model->willBeginSwipeToDismissSection(*view, section);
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
      if (std::fabs(projected) > distanceThresholdForDismissal()) {
        const double distance = std::max(std::fabs(projected), view->bounds().size.width);
        animateFinalItemDismissalToTranslationX(std::copysign(distance, projected));
      } else {
        restorePanningItemIfNecessaryWithMomentumX(momentum);
      }
      break;
    }
    default:
      restorePanningItemIfNecessaryWithMomentumX(0);
      break;
  }
}

void KRVx_VNTCollectionViewEditingController::exitPanToDismissWithRecognizer(
    platform::PanGestureRecognizer& recognizer) {
  recognizer.setEnabled(false);
  recognizer.setEnabled(true);
}

platform::AffineTransform KRVx_VNTCollectionViewEditingController::transformItemDismissalToTranslationX(
    double x) const {
  auto view = collectionView();
  const double width = view ? view->bounds().size.width : 0;
  const double turn = width > 0 ? (std::fabs(x) - kSwipeDeadZone) / width : 0;
  const double angle = (x > 0 ? turn : -turn) * std::numbers::pi / 6;
  const double s = x * kSwingSidewaysFactor;
  const double sideways = x > 0 ? std::max(s, kSwipeDeadZone) : std::min(s, -kSwipeDeadZone);
  // Up to the pivot, turn, and back down, moved sideways.
  return platform::AffineTransform::translation(0, -kSwingPivotDistance)
      .concat(platform::AffineTransform::rotation(angle))
      .concat(platform::AffineTransform::translation(sideways, kSwingPivotDistance));
}

double KRVx_VNTCollectionViewEditingController::dismissalAlphaForTranslationX(double x) const {
  const double span = distanceThresholdForDismissal() - kSwipeDeadZone;
  // A list no wider than twice the dead zone has no room to fade in: past the dead zone it
  // shows the faintest alpha at once.
  const double faded =
      span > 0 ? std::min(1.0, std::fabs(std::fabs(x) - kSwipeDeadZone) / span) : 1.0;
  return std::clamp(0.5 + 0.5 * (1 - faded), 0.5, 1.0);
}

double KRVx_VNTCollectionViewEditingController::distanceThresholdForDismissal() const {
  auto view = collectionView();
  return view ? view->bounds().size.width / 2 : 0;
}

void KRVx_VNTCollectionViewEditingController::animateFinalItemDismissalToTranslationX(double x) {
  auto view = collectionView();
  auto model = this->model();
  const platform::AffineTransform target = transformItemDismissalToTranslationX(x);
  if (view && model) {
    if (panningSection_ != platform::kNotFound) {
      model->didEndSwipeToDismissSection(*view, panningSection_);
    } else if (panningCellIndexPath_) {
      model->didEndSwipeToDismissItemAtIndexPath(*view, *panningCellIndexPath_);
    }
  }
  std::shared_ptr<platform::View> snapshot = snapshot_;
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
  if (!snapshot_ || snapshot_->transform().isIdentity()) {
    restoreEditingItem();
    return;
  }
  const platform::AffineTransform current = snapshot_->transform();
  auto swing = platform::KeyframeAnimation::withKeyPath(platform::kLayerTransformKey);
  swing->setValues({editing_controller_detail::TransformValue(current),
                    editing_controller_detail::TransformValue(platform::AffineTransform::translation(momentum, 0).concat(current)),
                    editing_controller_detail::TransformValue(platform::AffineTransform())});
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
  group->setDelegate(std::make_shared<editing_controller_detail::AnimationStopBlock>([weak] {
    if (auto self = weak.lock()) self->cancelPanningItem();
  }));
  snapshot_->setTransform(platform::AffineTransform());
  snapshot_->setAlpha(1);
  snapshot_->layer()->addAnimation(group, "springBack");
}

void KRVx_VNTCollectionViewEditingController::cancelPanningItem() {
  auto view = collectionView();
  auto model = this->model();
  if (view && model) {
    if (panningSection_ != platform::kNotFound) {
      model->didCancelSwipeToDismissSection(*view, panningSection_);
    } else if (panningCellIndexPath_) {
      model->didCancelSwipeToDismissItemAtIndexPath(*view, *panningCellIndexPath_);
    }
  }
  restoreEditingItem();
}

// Snapshots.

int64_t KRVx_VNTCollectionViewEditingController::swipedSectionAtLocation(
    const platform::Point& location) const {
  auto view = collectionView();
  const auto& layout = view ? view->collectionViewLayout() : nullptr;
  if (!layout) return platform::kNotFound;
  view->layoutIfNeeded();
  // The whole content, from its own origin: a list placed lower in its window still finds its
  // first sections.
  const platform::Size content = view->contentSize();
  const platform::Rect area(0, 0, content.width, content.height);
  for (const auto& attributes : layout->layoutAttributesForElementsInRect(area)) {
    if (attributes && !editing_controller_detail::IsEmpty(attributes->frame()) &&
        editing_controller_detail::Contains(attributes->frame(), location)) {
      return attributes->indexPath().section;
    }
  }
  return platform::kNotFound;
}

std::vector<platform::CollectionViewLayoutAttributes::Ptr>
KRVx_VNTCollectionViewEditingController::attributesAtSection(int64_t section) const {
  std::vector<platform::CollectionViewLayoutAttributes::Ptr> found;
  auto view = collectionView();
  const auto& layout = view ? view->collectionViewLayout() : nullptr;
  if (!layout) return found;
  auto source = std::dynamic_pointer_cast<platform::CollectionViewDataSource>(model());
  const int64_t count =
      source ? source->numberOfItemsInSection(*view, section) : view->numberOfItemsInSection(section);
  for (int64_t item = 0; item < count; ++item) {
    found.push_back(view->layoutAttributesForItemAtIndexPath(platform::IndexPath::forItem(item, section)));
  }
  for (const char* kind : {platform::kCollectionElementKindSectionHeader,
                           platform::kCollectionElementKindSectionFooter}) {
    found.push_back(
        layout->layoutAttributesForSupplementaryViewOfKind(kind, platform::IndexPath::forItem(0, section)));
  }
  std::erase(found, nullptr);
  return found;
}

std::shared_ptr<platform::View> KRVx_VNTCollectionViewEditingController::snapshotWithIndexPath(
    const platform::IndexPath& path) {
  removeSnapshot();
  auto view = collectionView();
  const auto attributes = view->layoutAttributesForItemAtIndexPath(path);
  auto snapshot = platform::View::create(attributes ? attributes->frame() : platform::Rect());
  std::shared_ptr<platform::View> image;
  if (auto cell = view->cellForItemAtIndexPath(path)) {
    image = cell->snapshotViewAfterScreenUpdates(false);
    snapshot->addSubview(image);
  }
  snapshot_ = snapshot;
  if (image && scaleForDragging_ != 1) {
    const double scale = scaleForDragging_;
    KRVx_vnt_animateWithDuration(kPickUpScaleDuration, KRVx_VNTAnimationCurveEaseOut, [&] {
      image->setTransform(platform::AffineTransform::scaling(scale, scale));
    });
  }
  invalidateLayout();
  return snapshot;
}

std::shared_ptr<platform::View> KRVx_VNTCollectionViewEditingController::snapshotWithSection(
    int64_t section) {
  removeSnapshot();
  platform::Rect area;
  for (const auto& attributes : attributesAtSection(section)) {
    if (!editing_controller_detail::IsEmpty(attributes->frame())) area = editing_controller_detail::Union(area, attributes->frame());
  }
  auto snapshot = platform::View::create(area);
  auto image = platform::ImageView::create(platform::Rect(0, 0, area.size.width, area.size.height));
  image->setImage(snapshotWithRect(area));
  snapshot->addSubview(image);
  snapshot_ = snapshot;
  invalidateLayout();
  return snapshot;
}

std::shared_ptr<platform::Image> KRVx_VNTCollectionViewEditingController::snapshotWithRect(
    const platform::Rect& rect) const {
  auto view = collectionView();
  return view ? view->contentImageInRect(rect) : nullptr;
}

void KRVx_VNTCollectionViewEditingController::applyLayerShadowing(platform::View& snapshot) const {
  if (snapshot.subviews().empty()) return;
  const auto& layer = snapshot.subviews().front()->layer();
  const platform::Rect bounds = snapshot.bounds();
  layer->setShadowColor(platform::Color{0, 0, 0, 1});
  layer->setShadowOpacity(kSnapshotShadowOpacity);
  layer->setShadowOffset({0, 1});
  layer->setShadowPath(platform::ShapePath::rect(bounds));
}

void KRVx_VNTCollectionViewEditingController::removeSnapshot() {
  if (!snapshot_) return;
  snapshot_->removeFromSuperview();
  snapshot_.reset();
}

// Clean-up.

void KRVx_VNTCollectionViewEditingController::restoreEditingItem() {
  std::weak_ptr<KRVx_VNTCollectionViewEditingController> weak = weak_from_this();
  std::shared_ptr<platform::View> snapshot = snapshot_;
  auto cleanUp = [weak, snapshot] {
    auto self = weak.lock();
    if (!self) return;
    if (snapshot) snapshot->removeFromSuperview();
    if (self->snapshot_ == snapshot) self->snapshot_.reset();
    self->panningSection_ = platform::kNotFound;
    self->panningCellIndexPath_.reset();
    self->reorderableCellIndexPath_.reset();
    self->invalidateLayout();
  };
  if (scaleForDragging_ != 1 && snapshot && !snapshot->subviews().empty()) {
    std::shared_ptr<platform::View> image = snapshot->subviews().front();
    KRVx_vnt_animateWithDuration(
        kDropScaleDuration, KRVx_VNTAnimationCurveEaseInOut,
        [&] { image->setTransform(platform::AffineTransform()); }, [cleanUp](bool) { cleanUp(); });
  } else {
    cleanUp();
  }
}

void KRVx_VNTCollectionViewEditingController::invalidateLayout() const {
  auto view = collectionView();
  if (view && view->collectionViewLayout()) view->collectionViewLayout()->invalidateLayout();
}
