#include "uikit/vnt_collection_view_editing_controller.h"

#include <algorithm>

#include "platform/animation/animation.h"
#include "platform/animation/display_link.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/pan_gesture_recognizer.h"
#include "uikit/collection_view_style_controller.h"

// The editing controller's dragging: an item picked up by a long press follows the finger as
// a snapshot, moves in the model as it passes other items, and the list scrolls by itself near
// its top and bottom edges.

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
  // The snapshot moves as far as the content does, a clamped last step included, so that it
  // stays under the finger.
  platform::AffineTransform transform = snapshot_ ? snapshot_->transform() : platform::AffineTransform();
  transform.ty += target - y;
  std::shared_ptr<platform::View> snapshot = snapshot_;
  platform::View::animateWithOptions(kAutoscrollStepDuration, 0,
                           platform::kViewAnimationOptionBeginFromCurrentState, [&] {
                             view->setContentOffset({0, target});
                             if (snapshot) snapshot->setTransform(transform);
                           });
}
