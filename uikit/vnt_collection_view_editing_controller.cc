/*
 * Sets up the editing controller, switches editing on and off, routes its two gesture recognisers
 * and keeps the floating snapshot. initWithCollectionView attaches a long press and a pan to the
 * collection view. Each recogniser's target, and the pan's failure rule, reaches the controller
 * only through a weak pointer. A long press that begins picks an item up, and its end or
 * cancellation drops it. The pan reorders while an item is picked up and otherwise swipes. The
 * snapshot builders store the floating view in snapshot_ and invalidate the layout;
 * restoreEditingItem clears snapshot_ and the three markers of the dragged or swiped element, then
 * invalidates again.
 */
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
#include "platform/ui/collection_view_layout_attributes.h"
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
  // The owner is held weakly because the controller itself owns this recogniser through pan_, so a
  // strong pointer here would keep both alive for good.
  explicit EditingPanGestureRecognizer(std::weak_ptr<KRVx_VNTCollectionViewEditingController> owner)
      : owner_(std::move(owner)) {}
  // Once the controller is gone this answers false, so no other recogniser goes on waiting for
  // this pan.
  bool shouldBeRequiredToFailBy(GestureRecognizer& other) override {
    auto owner = owner_.lock();
    return owner && owner->gestureRecognizerShouldBeRequiredToFailBy(*this, other);
  }

 private:
  std::weak_ptr<KRVx_VNTCollectionViewEditingController> owner_;
};

// Half-open on the right and bottom edges, so a point on the line between two rows hits only the
// lower one: with rows at 0..44 and 44..88, y = 44 falls in the second.
bool Contains(const platform::Rect& r, const platform::Point& p) {
  return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

// A zero or negative width or height counts as empty, and so does a NaN size, because every
// comparison with NaN is false.
bool IsEmpty(const platform::Rect& r) { return !(r.size.width > 0 && r.size.height > 0); }

}  // namespace vnt_collection_view_editing_controller_detail

namespace editing_controller_detail = vnt_collection_view_editing_controller_detail;

// Without a view, both recognisers are still created but attached to nothing, and no info bar
// class is registered.
std::shared_ptr<KRVx_VNTCollectionViewEditingController>
KRVx_VNTCollectionViewEditingController::initWithCollectionView(
    const std::shared_ptr<KRVx_VNTCollectionView>& view,
    const std::shared_ptr<VNTCollectionViewModelDelegate>& model) {
  auto controller = std::make_shared<KRVx_VNTCollectionViewEditingController>();
  controller->collectionView_ = view;
  controller->model_ = model;
  std::weak_ptr<KRVx_VNTCollectionViewEditingController> weak = controller;

  controller->longPress_ = std::make_shared<platform::LongPressGestureRecognizer>();
  // The closure captures only the weak pointer, so the recogniser holding it cannot keep the
  // controller alive; after the controller is gone the gesture does nothing.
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
    // Each kind is used both as the element kind and as the reuse identifier, and each bar the
    // factory makes is told its kind, so a header bar and a footer bar never share a reuse queue.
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

// The display link is invalidated so that autoscrolling stops with the controller. Each recogniser
// loses its delegate before it leaves the view, so a recogniser still held elsewhere no longer
// consults this object.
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
  // The flag is stored before the view check, so isEditing follows the request even when the
  // collection view is already gone.
  editing_ = editing;
  auto view = collectionView();
  if (!view) return;
  // Multiple selection follows the editing state, and every selection is cleared in both
  // directions, so selections made in one mode never carry into the other.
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
  // The "will" notice goes out before the inlays change, and the completion block is registered
  // before the inlay animations start, so those animations belong to the open transaction.
  if (!editing) {
    if (model) model->collectionViewWillEndEditing(*view);
    // The block holds the view and the model weakly; if either has gone by the time the animations
    // finish, the "did" notice is skipped.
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
    // Inlays are applied only when the style controller asks for them while editing. Single and
    // multiple inlays are allowed before every item is inlaid at once.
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
  // This checks the view's own editing flag, not editing_, so a long press begins only while the
  // collection view itself reports editing.
  if (&recognizer == longPress_.get()) return view && view->isEditing();
  // Outside editing, the pan starts only if some kind of swipe to dismiss is allowed; otherwise it
  // fails at once and the list's own scrolling goes ahead. Every other recogniser is allowed to
  // begin.
  if (&recognizer == pan_.get()) {
    return view && (view->isEditing() || view->allowsSwipeToDismissItem() ||
                    view->allowsSwipeToDismissSection());
  }
  return true;
}

// Only this controller's pan answers true, and only for other pan recognisers; the dynamic_casts
// pick out any pan that is not another editing pan.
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
  // Only the start and the end of the press matter here: Began picks up the item under the press,
  // in the view's coordinates, and both Ended and Cancelled drop it. Changed states are left to
  // the pan, which runs alongside because every recogniser may recognise simultaneously.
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
  // This cast is sound because handlePanGesture is the target of pan_ alone. A picked-up item,
  // marked by reorderableCellIndexPath_, turns the same pan from swiping into reordering.
  auto& pan = static_cast<platform::PanGestureRecognizer&>(recognizer);
  if (reorderableCellIndexPath_) {
    panToReorderWithRecognizer(pan);
  } else {
    panToDismissWithRecognizer(pan);
  }
}

// Snapshots.

int64_t KRVx_VNTCollectionViewEditingController::swipedSectionAtLocation(
    const platform::Point& location) const {
  // Returns kNotFound when there is no layout or nothing is hit. Layout runs first so that the
  // frames are current. Every element in the content is scanned, supplementary views included, and
  // the section of the first non-empty frame holding the point is returned: with a 30-point header
  // at 88..118, a point at y = 100 answers that header's section.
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

// The item count comes from the model when it is also the data source, and from the view
// otherwise. Header and footer attributes are asked for at item 0 of the section, and any null
// answer is dropped, such as a kind the section does not have.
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

// Any earlier snapshot is removed first. The snapshot view takes the item's layout frame, or an
// empty rect without attributes. It gets an image only when the cell is on screen, and an
// image-less snapshot skips the scaling.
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
  // The scale goes on the image subview, not on the snapshot view, leaving the snapshot's own
  // transform to the gesture's translation.
  if (image && scaleForDragging_ != 1) {
    const double scale = scaleForDragging_;
    KRVx_vnt_animateWithDuration(kPickUpScaleDuration, KRVx_VNTAnimationCurveEaseOut, [&] {
      image->setTransform(platform::AffineTransform::scaling(scale, scale));
    });
  }
  // The layout is invalidated now that snapshot_ is set, so that it is asked again and can hide
  // the element the snapshot stands for.
  invalidateLayout();
  return snapshot;
}

// The area is the union of the section's non-empty frames; an empty area is replaced by the first
// frame rather than united with it. For a 30-point header at 88, two 44-point rows and a 30-point
// footer, the area starts at y = 88 and is 148 high.
std::shared_ptr<platform::View> KRVx_VNTCollectionViewEditingController::snapshotWithSection(
    int64_t section) {
  removeSnapshot();
  platform::Rect area;
  for (const auto& attributes : attributesAtSection(section)) {
    const platform::Rect& frame = attributes->frame();
    if (editing_controller_detail::IsEmpty(frame)) continue;
    area = editing_controller_detail::IsEmpty(area) ? frame : platform::RectUnion(area, frame);
  }
  auto snapshot = platform::View::create(area);
  // The image view sits at the snapshot's own origin with the area's size, while the picture is
  // rendered from the same rect in content coordinates.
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

// The shadow goes on the first subview's layer, which is the image, and its path is the snapshot's
// bounds. A snapshot without subviews, for example one made while the cell was off screen, gets no
// shadow.
void KRVx_VNTCollectionViewEditingController::applyLayerShadowing(platform::View& snapshot) const {
  if (snapshot.subviews().empty()) return;
  const auto& layer = snapshot.subviews().front()->layer();
  const platform::Rect bounds = snapshot.bounds();
  layer->setShadowColor(platform::Color{0, 0, 0, 1});
  layer->setShadowOpacity(kSnapshotShadowOpacity);
  layer->setShadowOffset({0, 1});
  layer->setShadowPath(platform::ShapePath::rect(bounds));
}

// Calling this twice is harmless: the second call finds snapshot_ empty and returns.
void KRVx_VNTCollectionViewEditingController::removeSnapshot() {
  if (!snapshot_) return;
  snapshot_->removeFromSuperview();
  snapshot_.reset();
}

// Clean-up.

void KRVx_VNTCollectionViewEditingController::restoreEditingItem() {
  // The snapshot in use now is captured. The clean-up resets snapshot_ only if it still points to
  // that snapshot, so a newer snapshot made during the shrink survives. The clean-up clears every
  // marker and invalidates the layout, so hidden elements show again.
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
  // With a scale other than 1 and an image present, the clean-up waits for the image to shrink
  // back to identity and runs whether or not that animation finished; otherwise it runs at once.
  if (scaleForDragging_ != 1 && snapshot && !snapshot->subviews().empty()) {
    std::shared_ptr<platform::View> image = snapshot->subviews().front();
    KRVx_vnt_animateWithDuration(
        kDropScaleDuration, KRVx_VNTAnimationCurveEaseInOut,
        [&] { image->setTransform(platform::AffineTransform()); }, [cleanUp](bool) { cleanUp(); });
  } else {
    cleanUp();
  }
}

// Does nothing when the view or its layout is gone.
void KRVx_VNTCollectionViewEditingController::invalidateLayout() const {
  auto view = collectionView();
  if (view && view->collectionViewLayout()) view->collectionViewLayout()->invalidateLayout();
}
