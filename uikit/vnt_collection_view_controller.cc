/*
 * Owns a collection view that is created on first request. The controller becomes its delegate,
 * the model its data source, and it builds editing, style and ink touch controllers around it.
 * Sizes for items, headers and footers come from the model's objects, measured through the kit
 * cell class and adjusted by the style controller's insets, appearance padding and inlay gaps.
 * Without a model they come from the kit flow layout's fixed values. While editing, the footer
 * info bar follows the selection and deletes the selected items when tapped, and showing or hiding
 * it moves the view's bottom content inset by the bar height.
 */
#include "uikit/vnt_collection_view_controller.h"

#include "platform/ui/view.h"
#include "uikit/collection_view_flow_layout.h"
#include "uikit/content_view.h"
#include "uikit/resources.h"
#include "uikit/vnt_collection_view_cell.h"
#include "uikit/vnt_collection_view_editing_controller.h"
#include "uikit/vnt_collection_view_model.h"

namespace vnt_collection_view_controller_detail {

// Yields null for a null layout or any layout that is not the kit flow layout, which callers take
// as the cue to fall back to zero or default values.
KRVx_VNTCollectionViewFlowLayout* KitFlowLayout(platform::CollectionViewLayout* layout) {
  return dynamic_cast<KRVx_VNTCollectionViewFlowLayout*>(layout);
}

// Headers and footers fill their cell; items leave the style controller's content insets.
bool IsSupplementaryObject(const ZOVContentViewObject* object) {
  // A null object counts as an item, so its size still picks up the style controller's insets.
  if (!object) return false;
  const auto kind = object->elementKind();
  // An object with no element kind is also treated as an item.
  return kind && *kind != KRVx_ZOVElementKindItem;
}

}  // namespace vnt_collection_view_controller_detail

// The controller hands out weak_from_this() as a delegate, so it must be owned by a shared_ptr;
// this factory ensures that.
std::shared_ptr<KRVx_VNTCollectionViewController> KRVx_VNTCollectionViewController::create() {
  return std::make_shared<KRVx_VNTCollectionViewController>();
}

KRVx_VNTCollectionViewController::~KRVx_VNTCollectionViewController() {
  // Clears the view's data source and delegate so a view that outlives the controller no longer
  // refers to it or to the model.
  if (!collectionView_) return;
  collectionView_->setDataSource({});
  collectionView_->setDelegate({});
}

// Lifecycle.

const std::shared_ptr<KRVx_VNTCollectionView>& KRVx_VNTCollectionViewController::collectionView() {
  // The view is built lazily; collectionViewDidLoad runs after each creation, including after the
  // view was set to null and is asked for again.
  if (!collectionView_) {
    loadCollectionView();
    collectionViewDidLoad();
  }
  return collectionView_;
}

void KRVx_VNTCollectionViewController::loadCollectionView() {
  // collectionView_ is still null here, so layout() returns the stored layout, creating a kit flow
  // layout if none exists.
  setCollectionView(KRVx_VNTCollectionView::create(platform::Rect(), layout()));
}

void KRVx_VNTCollectionViewController::setCollectionView(
    std::shared_ptr<KRVx_VNTCollectionView> view) {
  // Setting the same view again is a no-op, so delegates and helper controllers are not rebuilt.
  if (view == collectionView_) return;
  if (collectionView_) collectionView_->removeFromSuperview();
  collectionView_ = std::move(view);
  receivedCollectionView();
  // The view is added only when the controller's own view exists; otherwise viewDidLoad adds it
  // later.
  if (collectionView_ && isViewLoaded()) viewIfLoaded()->addSubview(collectionView_);
}

void KRVx_VNTCollectionViewController::receivedCollectionView() {
  // With no view, the editing and ink controllers are dropped because both are bound to a specific
  // view.
  if (!collectionView_) {
    editingController_.reset();
    inkTouchController_.reset();
    return;
  }
  collectionView_->setDelegate(weak_from_this());
  collectionView_->setDataSource(model_);
  replaceEditingController();
  auto style = KRVx_VNTCollectionViewStyleController::initWithCollectionView(collectionView_);
  style->setDelegate(weak_from_this());
  collectionView_->setStyleController(std::move(style));
  // A new ink touch controller is made for each view, replacing the one bound to the previous
  // view.
  inkTouchController_ = KRVx_WKCInkTouchController::initWithView(collectionView_);
  inkTouchController_->setDelegate(weak_from_this());
}

// The editing controller binds both view and model, so it is rebuilt whenever either changes. It
// requires collectionView_ to be non-null.
void KRVx_VNTCollectionViewController::replaceEditingController() {
  editingController_ =
      KRVx_VNTCollectionViewEditingController::initWithCollectionView(collectionView_, model_);
  collectionView_->setEditingController(editingController_);
}

std::shared_ptr<platform::CollectionViewLayout> KRVx_VNTCollectionViewController::layout() {
  // Once the view exists its own layout wins; layout_ only supplies the layout for a view not yet
  // created.
  if (collectionView_) return collectionView_->collectionViewLayout();
  if (!layout_) layout_ = KRVx_VNTCollectionViewFlowLayout::create();
  return layout_;
}

void KRVx_VNTCollectionViewController::setModel(
    std::shared_ptr<KRVx_VNTCollectionViewModel> model) {
  model_ = std::move(model);
  // Without a view the model is only stored; receivedCollectionView hands it over when the view
  // arrives.
  if (!collectionView_) return;
  collectionView_->setDataSource(model_);
  replaceEditingController();
}

void KRVx_VNTCollectionViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  // Set after the base call on every load, so any value assigned before the view loads is
  // replaced.
  clearsSelectionOnViewWillAppear_ = true;
  // Creating the view here also runs collectionViewDidLoad if this is its first request.
  const auto& list = collectionView();
  list->setFrame(view()->bounds());
  view()->addSubview(list);
}

void KRVx_VNTCollectionViewController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  // Keyboard handling is tied to appearance: started here, stopped in viewWillDisappear.
  if (respondsToKeyboardEvents_) startKeyboardHandling();
  if (!clearsSelectionOnViewWillAppear_) return;
  const auto& list = collectionView();
  // Each selected item is deselected, inside an update-duration animation when the appearance is
  // animated.
  for (const auto& path : list->indexPathsForSelectedItems()) {
    if (animated) {
      platform::View::animate(platform::CollectionView::kUpdateAnimationDuration, 0,
                              [&] { list->deselectItemAtIndexPath(path); });
    } else {
      list->deselectItemAtIndexPath(path);
    }
  }
}

void KRVx_VNTCollectionViewController::viewWillDisappear(bool animated) {
  platform::ViewController::viewWillDisappear(animated);
  if (respondsToKeyboardEvents_) stopKeyboardHandling();
}

void KRVx_VNTCollectionViewController::setRespondsToKeyboardEvents(bool responds) {
  // Leaving early on an unchanged value keeps start and stop calls from being doubled.
  if (responds == respondsToKeyboardEvents_) return;
  respondsToKeyboardEvents_ = responds;
  // Before the view loads only the flag is stored; viewWillAppear starts handling later.
  if (!isViewLoaded()) return;
  if (responds) {
    startKeyboardHandling();
  } else {
    stopKeyboardHandling();
  }
}

void KRVx_VNTCollectionViewController::startKeyboardHandling() {
  // collectionView() creates the view if needed, whereas stopping never creates one.
  KRVx_zov_startHandlingKeyboardEventsWithDelegate(*collectionView(), weak_from_this());
}

void KRVx_VNTCollectionViewController::stopKeyboardHandling() {
  if (collectionView_) KRVx_zov_stopHandlingKeyboardEvents(*collectionView_);
}

void KRVx_VNTCollectionViewController::viewDidLayoutSubviews() {
  platform::ViewController::viewDidLayoutSubviews();
  // Clears the style controller's invalidate-layout flag after each layout pass.
  if (auto style = styleController()) style->setShouldInvalidateLayout(false);
}

// Sizes.

std::optional<platform::Size> KRVx_VNTCollectionViewController::sizeForItemAtIndexPath(
    CollectionView& /*view*/, CollectionViewLayout& layout, const IndexPath& path) {
  if (model_) {
    // The object may be null; sizeForObject then returns the cell width and an inset-only height.
    const auto object = model_->itemAtIndexPath(path);
    return inlaidSizeForObject(object.get(), sizeForObject(object.get(), path), path);
  }
  const auto* flow = vnt_collection_view_controller_detail::KitFlowLayout(&layout);
  // With no model, a non-kit layout yields a zero size.
  return flow ? flow->itemSize() : platform::Size();
}

platform::Size KRVx_VNTCollectionViewController::sizeForObject(const ZOVContentViewObject* object,
                                                               const IndexPath& path) {
  const auto& list = collectionView();
  const auto style = list->styleController();
  // Without a style controller the width is 0, so the cell is measured at a non-positive width.
  const double width = style ? style->cellWidthAtSectionIndex(path.section) : 0;
  platform::EdgeInsets insets;
  if (!vnt_collection_view_controller_detail::IsSupplementaryObject(object)) {
    // The layout's attributes of the item decide whether the style controller's insets apply
    // (during the layout's own pass it has none yet).
    const auto attributes =
        list->collectionViewLayout()
            ? list->collectionViewLayout()->layoutAttributesForItemAtIndexPath(path)
            : nullptr;
    if (style && std::dynamic_pointer_cast<KRVx_VNTCollectionViewLayoutAttributes>(attributes)) {
      insets = style->contentViewInsetsForCell();
    }
  }
  // The kit cell's height is its content view class's: cells are never made to be measured.
  double height = object ? KRVx_VNTCollectionViewCell::heightForObject(
                               *object, width - insets.left - insets.right, path, list.get())
                         : 0;
  // The layout moves cells down by the same padding while the appearance is armed.
  if (style && style->willAnimateCellsOnAppearance()) {
    // The padding is added to the measured height, not the insets, so it sits inside the returned
    // size.
    height += style->animateCellsOnAppearancePadding();
  }
  return {width, insets.top + insets.bottom + height};
}

platform::Size KRVx_VNTCollectionViewController::inlaidSizeForObject(
    const ZOVContentViewObject* /*object*/, const platform::Size& size, const IndexPath& path) {
  const auto style = styleController();
  // The size passes through unchanged unless a style controller and model exist and the item is
  // inlaid.
  if (!style || !model_ || !style->isItemInlaidAtIndexPath(path)) return size;
  // The layout takes the same gaps off again.
  const auto [above, below] = KRVx_VNTCollectionViewFlowLayout::inlayGapsForItemAtIndexPath(
      *style, model_.get(), path, collectionView_->numberOfItemsInSection(path.section));
  return {size.width, size.height + above + below};
}

std::optional<platform::EdgeInsets> KRVx_VNTCollectionViewController::insetForSectionAtIndex(
    CollectionView& /*view*/, CollectionViewLayout& /*layout*/, int64_t section) {
  const auto style = styleController();
  // Sections get zero insets when there is no style controller.
  return style ? style->insetsAtSectionIndex(section) : platform::EdgeInsets();
}

std::optional<double> KRVx_VNTCollectionViewController::minimumLineSpacingForSectionAtIndex(
    CollectionView& /*view*/, CollectionViewLayout& layout, int64_t /*section*/) {
  const auto* flow = vnt_collection_view_controller_detail::KitFlowLayout(&layout);
  // Line spacing is 0 for layouts other than the kit flow layout.
  if (!flow) return 0.0;
  const auto style = styleController();
  // Layout type 1 uses the style's grid padding; every other type keeps the flow layout's spacing.
  if (style && style->cellLayoutType() == 1) return style->gridPadding();
  return flow->minimumLineSpacing();
}

std::optional<platform::Size> KRVx_VNTCollectionViewController::referenceSizeForHeaderInSection(
    CollectionView& /*view*/, CollectionViewLayout& layout, int64_t section) {
  return referenceSizeForSupplementary(KRVx_ZOVElementKindHeader, layout, section);
}

std::optional<platform::Size> KRVx_VNTCollectionViewController::referenceSizeForFooterInSection(
    CollectionView& /*view*/, CollectionViewLayout& layout, int64_t section) {
  return referenceSizeForSupplementary(KRVx_ZOVElementKindFooter, layout, section);
}

platform::Size KRVx_VNTCollectionViewController::referenceSizeForSupplementary(
    uint64_t kind, CollectionViewLayout& layout, int64_t section) {
  // Any kind other than header is treated as footer.
  const bool header = kind == KRVx_ZOVElementKindHeader;
  if (model_) {
    const auto object =
        header ? model_->headerInSection(section) : model_->footerInSection(section);
    // A section without a header or footer object gets a default size.
    if (!object) return {};
    // Item 0 of the section stands in as the path because the width is looked up only by section.
    return sizeForObject(object.get(), IndexPath::forItem(0, section));
  }
  const auto* flow = vnt_collection_view_controller_detail::KitFlowLayout(&layout);
  if (!flow) return {};
  return header ? flow->headerReferenceSize() : flow->footerReferenceSize();
}

// Selection and editing.

bool KRVx_VNTCollectionViewController::shouldSelectItemAtIndexPath(CollectionView& /*view*/,
                                                                   const IndexPath& path) {
  // Outside editing every item may be selected; during editing the model must allow both editing
  // and selecting it.
  if (!isEditing()) return true;
  return canEditItemAtIndexPath(path) && canSelectItemDuringEditingAtIndexPath(path);
}

bool KRVx_VNTCollectionViewController::shouldDeselectItemAtIndexPath(CollectionView& view,
                                                                     const IndexPath& /*path*/) {
  // With single selection, tapping a selected item does not deselect it.
  return view.allowsMultipleSelection();
}

void KRVx_VNTCollectionViewController::didSelectItemAtIndexPath(CollectionView& /*view*/,
                                                                const IndexPath& /*path*/) {
  updateFooterInfoBarIfNecessary();
}

void KRVx_VNTCollectionViewController::didDeselectItemAtIndexPath(CollectionView& /*view*/,
                                                                  const IndexPath& /*path*/) {
  updateFooterInfoBarIfNecessary();
}

bool KRVx_VNTCollectionViewController::canEditItemAtIndexPath(const IndexPath& path) {
  if (!model_) return false;
  // A model that gives no answer counts as a no.
  return model_->canEditItemAtIndexPath(*collectionView(), path).value_or(false);
}

bool KRVx_VNTCollectionViewController::canSelectItemDuringEditingAtIndexPath(
    const IndexPath& path) {
  if (!model_) return false;
  return model_->canSelectItemDuringEditingAtIndexPath(*collectionView(), path).value_or(false);
}

void KRVx_VNTCollectionViewController::deleteSelectedItems() {
  if (!model_) return;
  const auto list = collectionView();
  // This snapshot feeds the will and did callbacks, while the batch itself re-reads the selection
  // when it runs.
  const auto selected = list->indexPathsForSelectedItems();
  model_->willDeleteItemsAtIndexPaths(*list, selected);
  // Weak pointers keep a pending batch from holding the controller or view alive. The model is
  // captured strongly so the same model gets both will and did calls even if setModel replaces it
  // meanwhile.
  std::weak_ptr<KRVx_VNTCollectionViewController> weak = weak_from_this();
  std::weak_ptr<KRVx_VNTCollectionView> weakList = list;
  const auto model = model_;
  model_->performBatchUpdates(
      [model, weakList] {
        // The selection as it stands when the batch runs.
        if (auto view = weakList.lock())
          model->removeItemsAtIndexPaths(view->indexPathsForSelectedItems());
      },
      *list,
      [weak, weakList, model, selected](bool /*finished*/) {
        auto self = weak.lock();
        if (self) self->updateFooterInfoBarIfNecessary();
        // didDelete is reported only if the view still exists, and with the selection taken before
        // the batch.
        if (auto view = weakList.lock()) model->didDeleteItemsAtIndexPaths(*view, selected);
      });
}

void KRVx_VNTCollectionViewController::collectionViewWillBeginEditing(CollectionView& /*view*/) {
  // Entering editing triggers the header hint; leaving editing refreshes the footer delete bar.
  updateHeaderInfoBarIfNecessary();
}

void KRVx_VNTCollectionViewController::collectionViewWillEndEditing(CollectionView& /*view*/) {
  updateFooterInfoBarIfNecessary();
}

void KRVx_VNTCollectionViewController::didEndSwipeToDismissItemAtIndexPath(
    CollectionView& /*view*/, const IndexPath& /*path*/) {
  updateFooterInfoBarIfNecessary();
}

std::optional<uint64_t> KRVx_VNTCollectionViewController::cellStyleForSection(int64_t /*section*/) {
  const auto style = styleController();
  // No style controller means no cell style, so the optional is empty.
  return style ? std::optional<uint64_t>(style->cellStyle()) : std::nullopt;
}

// Info bars.

void KRVx_VNTCollectionViewController::updateControllerWithInfoBar(
    KRVx_VNTCollectionViewInfoBar& bar) {
  // Requires the bar to be shared-owned; the controller keeps it alive from here on.
  auto kept = std::static_pointer_cast<KRVx_VNTCollectionViewInfoBar>(bar.shared_from_this());
  const auto& resources = KRVx_ZOVResources::sharedInstance();
  if (bar.kind() == KRVx_kVNTCollectionInfoBarKindHeader) {
    headerBar_ = std::move(kept);
    headerBar_->setMessage(resources->vintrelCollectionsInfoBarGestureHintString());
    headerBar_->setStyle(1);
    // The layout hands the bar over again whenever it brings it back, which puts the bar out
    // of sight: a hint that was showing is put back at once (asking again would take it away).
    if (headerBar_->isVisible()) {
      headerBar_->showAnimated(false);
    } else {
      updateHeaderInfoBarIfNecessary();
    }
  } else if (bar.kind() == KRVx_kVNTCollectionInfoBarKindFooter) {
    footerBar_ = std::move(kept);
    footerBar_->setMessage(resources->vintrelCollectionsDeleteButtonString());
    footerBar_->setStyle(0);
    updateFooterInfoBarIfNecessary();
  }
}

void KRVx_VNTCollectionViewController::updateHeaderInfoBarIfNecessary() {
  // Header hints apply only during editing and once a header bar has been handed over.
  if (!isEditing() || !headerBar_) return;
  // Asked again while it shows, or once it has dismissed itself, the hint goes.
  if (headerBar_->isVisible() || headerBarDismissed_ ||
      !collectionView_->allowsSwipeToDismissItem()) {
    // The hint is also taken away when the view does not allow swipe to dismiss.
    headerBar_->dismissAnimated(true);
  } else {
    headerBar_->showAnimated(true);
  }
}

void KRVx_VNTCollectionViewController::updateFooterInfoBarIfNecessary() {
  if (!collectionView_) return;
  // The number of selected items drives the footer bar: at least one shows it, none hides it.
  const size_t selected = collectionView_->indexPathsForSelectedItems().size();
  if (isEditing()) {
    // The layout adds or drops the bar itself.
    if (const auto& layout = collectionView_->collectionViewLayout()) layout->invalidateLayout();
    if (!footerBar_) return;
    // Visibility is checked so a bar already in the right state is not shown or dismissed twice.
    if (selected > 0 && !footerBar_->isVisible()) {
      footerBar_->showAnimated(true);
    } else if (selected == 0 && footerBar_->isVisible()) {
      footerBar_->dismissAnimated(true);
    }
  } else if (selected == 0 && footerBar_ && footerBar_->isVisible()) {
    footerBar_->dismissAnimated(true);
  }
}

void KRVx_VNTCollectionViewController::didPerformTapWithInfoBar(
    KRVx_VNTCollectionViewInfoBar& bar) {
  // Only the footer bar acts on taps, by deleting the selection; header taps are ignored.
  if (bar.kind() == KRVx_kVNTCollectionInfoBarKindFooter) deleteSelectedItems();
}

void KRVx_VNTCollectionViewController::willShow(KRVx_VNTCollectionViewInfoBar& bar,
                                                bool /*animated*/, bool /*willAutoDismiss*/) {
  // The inset grows by one bar height here and shrinks by the same amount in willDismiss, so each
  // show and dismiss pair cancels out.
  if (bar.kind() == KRVx_kVNTCollectionInfoBarKindFooter)
    updateContentWithBottomInset(kInfoBarHeight);
}

void KRVx_VNTCollectionViewController::willDismiss(KRVx_VNTCollectionViewInfoBar& bar,
                                                   bool /*animated*/, bool willAutoDismiss) {
  // A bar that is not showing has nothing to take away: the hint has not gone by itself before
  // it was ever seen, and the inset did not grow for a delete bar that never showed.
  if (!bar.isVisible()) return;
  if (bar.kind() == KRVx_kVNTCollectionInfoBarKindHeader) {
    // A manual dismissal records false, so updateHeaderInfoBarIfNecessary may show the hint again;
    // an automatic one keeps it away.
    headerBarDismissed_ = willAutoDismiss;
  } else if (bar.kind() == KRVx_kVNTCollectionInfoBarKindFooter) {
    // Only the delete bar grew the inset; a bar of another kind takes nothing back.
    updateContentWithBottomInset(-kInfoBarHeight);
  }
}

void KRVx_VNTCollectionViewController::updateContentWithBottomInset(double delta) {
  if (!collectionView_) return;
  // The shared pointer is copied into the animation block so the view stays alive until the block
  // runs.
  const auto list = collectionView_;
  platform::View::animate(kContentInsetAnimationDuration, 0, [list, delta] {
    auto inset = list->contentInset();
    // The change is added to the current inset. Example: bottom 0 becomes 0 + kInfoBarHeight on
    // show, then returns to 0 on dismiss.
    inset.bottom += delta;
    list->setContentInset(inset);
  });
}

// Ink.

std::optional<platform::IndexPath>
KRVx_VNTCollectionViewController::updateInkTouchControllerInkView(const platform::Point& location) {
  if (!collectionView_) return std::nullopt;
  const auto path = collectionView_->indexPathForItemAtPoint(location);
  // A point that hits no item yields nullopt, and the ink view is left as it was.
  if (!path) return std::nullopt;
  auto cell = std::dynamic_pointer_cast<KRVx_VNTCollectionViewCell>(
      collectionView_->cellForItemAtIndexPath(*path));
  // Only kit cells supply an ink view, but the path is returned for any cell under the point.
  if (cell && inkTouchController_) inkTouchController_->setInkView(cell->inkView());
  return path;
}

uint64_t KRVx_VNTCollectionViewController::effectiveInkTouchStyleAtIndexPath(
    const IndexPath& path) const {
  const auto style = styleController();
  if (!style) return 0;
  const auto delegate = style->delegate();
  const auto answer = delegate ? delegate->inkTouchStyleAtIndexPath(path) : std::nullopt;
  // The delegate's answer for the path wins; otherwise the style's default applies, and with no
  // style the result is 0.
  return answer.value_or(style->inkTouchStyle());
}

bool KRVx_VNTCollectionViewController::inkTouchControllerShouldProcessInkTouchesAtTouchLocation(
    KRVx_WKCInkTouchController& /*controller*/, const platform::Point& location) {
  const auto path = updateInkTouchControllerInkView(location);
  // Touches are processed only when the effective ink style at the hit item is 0.
  return path && effectiveInkTouchStyleAtIndexPath(*path) == 0;
}

std::shared_ptr<KRVx_WKCInkView>
KRVx_VNTCollectionViewController::inkTouchControllerInkViewAtTouchLocation(
    KRVx_WKCInkTouchController& controller, const platform::Point& location) {
  const auto path = updateInkTouchControllerInkView(location);
  const auto style = styleController();
  const auto delegate = style ? style->delegate() : nullptr;
  // The delegate must opt in through respondsToInkViewAtIndexPath before it is asked for a view.
  if (path && delegate && delegate->respondsToInkViewAtIndexPath()) {
    return delegate->inkViewAtIndexPath(controller, *path);
  }
  // Misses, a missing delegate or no opt-in all fall back to the controller's default ink view.
  return controller.defaultInkView();
}

void KRVx_VNTCollectionViewController::inkTouchControllerDidProcessInkView(
    KRVx_WKCInkTouchController& /*controller*/, const std::shared_ptr<KRVx_WKCInkView>& inkView,
    const platform::Point& location) {
  const auto path = updateInkTouchControllerInkView(location);
  const auto style = styleController();
  const auto delegate = style ? style->delegate() : nullptr;
  // The delegate is told only when the touch hit an item.
  if (path && delegate) delegate->didProcessInkView(inkView, *path);
}

void KRVx_VNTCollectionViewController::scrollViewWillBeginDragging(platform::ScrollView& /*view*/) {
  if (!inkTouchController_) return;
  // Starting a drag stops the default ink view's animations at once, without animating the change.
  if (const auto& ink = inkTouchController_->defaultInkView())
    ink->cancelAllAnimationsAnimated(false);
}
