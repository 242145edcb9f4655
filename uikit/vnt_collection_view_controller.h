#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/view_controller.h"
#include "uikit/collection_view_info_bar.h"
#include "uikit/collection_view_style_controller.h"
#include "uikit/ink_touch_controller.h"
#include "uikit/scroll_view_keyboard_manager.h"
#include "uikit/vnt_collection_view.h"
#include "uikit/vnt_collection_view_model_delegate.h"

class KRVx_VNTCollectionViewEditingController;
class KRVx_VNTCollectionViewModel;
class ZOVContentViewObject;

// The view controller of one kit list. It makes the kit collection view with the kit flow
// layout (on first use of collectionView, or when its view loads), makes the list's model its
// data source, gives it an editing controller, a style controller and an ink touch controller,
// and is its delegate: it sizes every item, header and footer from its content object's view
// class, decides what may be selected while editing, and drives the two info bars of editing
// (the gesture hint at the top, shown until it has dismissed itself once, and the delete bar at
// the bottom, which grows the bottom content inset while it shows). It answers the style
// controller's questions it is asked as that controller's delegate and draws ink in the touched
// item. It also hears the model as its delegate when the owner makes it so.
//
// Subclasses add behaviour in collectionViewDidLoad and in the style-delegate methods. The
// collection view, its controllers and the model are held strongly; everything that calls back
// holds the controller weakly. Made with create (or std::make_shared of a subclass). Main
// thread only.
class KRVx_VNTCollectionViewController
    : public platform::ViewController,
      public platform::CollectionViewDelegate,
      public VNTCollectionViewModelDelegate,
      public VNTCollectionViewInfoBarDelegate,
      public VNTCollectionViewStyleDelegate,
      public VNTInkTouchControllerDelegate,
      public ZOVScrollViewKeyboardManagerDelegate,
      public std::enable_shared_from_this<KRVx_VNTCollectionViewController> {
 public:
  using IndexPath = platform::IndexPath;
  using CollectionView = platform::CollectionView;
  using CollectionViewLayout = platform::CollectionViewLayout;

  // The delete bar's height, by which the bottom content inset grows while it shows.
  static constexpr double kInfoBarHeight = 48;
  static constexpr double kContentInsetAnimationDuration = 0.3;

  static std::shared_ptr<KRVx_VNTCollectionViewController> create();
  KRVx_VNTCollectionViewController() = default;
  // Leaves the collection view without data source and delegate.
  ~KRVx_VNTCollectionViewController() override;

  // The list, made (with all its controllers) on first use.
  const std::shared_ptr<KRVx_VNTCollectionView>& collectionView();
  bool isCollectionViewLoaded() const { return collectionView_ != nullptr; }
  // Takes the old collection view out of the view, wires the new one and, once the view is
  // loaded, puts it in.
  void setCollectionView(std::shared_ptr<KRVx_VNTCollectionView> view);
  // The collection view's layout once it exists; before, the stored one (a kit flow layout made
  // when first asked). Setting only stores: an existing collection view keeps its layout.
  std::shared_ptr<CollectionViewLayout> layout();
  void setLayout(std::shared_ptr<CollectionViewLayout> layout) { layout_ = std::move(layout); }
  const std::shared_ptr<KRVx_VNTCollectionViewModel>& model() const { return model_; }
  // Makes the model the data source of an existing collection view, with a new editing
  // controller for the two.
  void setModel(std::shared_ptr<KRVx_VNTCollectionViewModel> model);

  bool respondsToKeyboardEvents() const { return respondsToKeyboardEvents_; }
  // Starts or stops keyboard handling at once when the view is loaded.
  void setRespondsToKeyboardEvents(bool responds);
  bool clearsSelectionOnViewWillAppear() const { return clearsSelectionOnViewWillAppear_; }
  void setClearsSelectionOnViewWillAppear(bool clears) {
    clearsSelectionOnViewWillAppear_ = clears;
  }

  const std::shared_ptr<KRVx_WKCInkTouchController>& inkTouchController() const {
    return inkTouchController_;
  }
  const std::shared_ptr<KRVx_VNTCollectionViewInfoBar>& headerInfoBar() const { return headerBar_; }
  const std::shared_ptr<KRVx_VNTCollectionViewInfoBar>& footerInfoBar() const { return footerBar_; }
  bool isHeaderInfoBarDismissed() const { return headerBarDismissed_; }
  std::shared_ptr<platform::ScrollView> navigationPrimaryScrollView() { return collectionView(); }

  // View lifecycle.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;

  // Sizes.
  std::optional<platform::Size> sizeForItemAtIndexPath(CollectionView& view,
                                                       CollectionViewLayout& layout,
                                                       const IndexPath& path) override;
  std::optional<platform::EdgeInsets> insetForSectionAtIndex(CollectionView& view,
                                                             CollectionViewLayout& layout,
                                                             int64_t section) override;
  std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView& view,
                                                            CollectionViewLayout& layout,
                                                            int64_t section) override;
  std::optional<platform::Size> referenceSizeForHeaderInSection(CollectionView& view,
                                                                CollectionViewLayout& layout,
                                                                int64_t section) override;
  std::optional<platform::Size> referenceSizeForFooterInSection(CollectionView& view,
                                                                CollectionViewLayout& layout,
                                                                int64_t section) override;
  // The object's size in its section: the section's cell width, and the height its cell class
  // gives for that width less the content insets (plus the appearance padding while the
  // appearance animation is armed).
  platform::Size sizeForObject(const ZOVContentViewObject* object, const IndexPath& path);
  // Taller by the gaps an inlaid item keeps from its neighbours (which the layout takes off).
  platform::Size inlaidSizeForObject(const ZOVContentViewObject* object, const platform::Size& size,
                                     const IndexPath& path);

  // Selection and editing.
  bool shouldSelectItemAtIndexPath(CollectionView& view, const IndexPath& path) override;
  // Only while several items may be selected (editing): outside editing a tap on a selected
  // item keeps it selected.
  bool shouldDeselectItemAtIndexPath(CollectionView& view, const IndexPath& path) override;
  void didSelectItemAtIndexPath(CollectionView& view, const IndexPath& path) override;
  void didDeselectItemAtIndexPath(CollectionView& view, const IndexPath& path) override;
  using VNTCollectionViewModelDelegate::canEditItemAtIndexPath;
  using VNTCollectionViewModelDelegate::canSelectItemDuringEditingAtIndexPath;
  bool canEditItemAtIndexPath(const IndexPath& path);
  bool canSelectItemDuringEditingAtIndexPath(const IndexPath& path);
  // Removes the selected items in one batch update (the delete bar's action).
  void deleteSelectedItems();

  // As the model's delegate.
  void collectionViewWillBeginEditing(CollectionView& view) override;
  void collectionViewWillEndEditing(CollectionView& view) override;
  void didEndSwipeToDismissItemAtIndexPath(CollectionView& view, const IndexPath& path) override;

  // As the style controller's delegate: every section in the controller's own cell style.
  std::optional<uint64_t> cellStyleForSection(int64_t section) override;

  // Info bars.
  void updateControllerWithInfoBar(KRVx_VNTCollectionViewInfoBar& bar) override;
  void didPerformTapWithInfoBar(KRVx_VNTCollectionViewInfoBar& bar) override;
  void willShow(KRVx_VNTCollectionViewInfoBar& bar, bool animated, bool willAutoDismiss) override;
  void willDismiss(KRVx_VNTCollectionViewInfoBar& bar, bool animated,
                   bool willAutoDismiss) override;
  void updateHeaderInfoBarIfNecessary();
  void updateFooterInfoBarIfNecessary();
  // Moves the bottom content inset by delta inside a view animation.
  void updateContentWithBottomInset(double delta);

  // Ink.
  bool respondsToShouldProcessInkTouchesAtTouchLocation() const override { return true; }
  bool inkTouchControllerShouldProcessInkTouchesAtTouchLocation(
      KRVx_WKCInkTouchController& controller, const platform::Point& location) override;
  bool respondsToInkViewAtTouchLocation() const override { return true; }
  std::shared_ptr<KRVx_WKCInkView> inkTouchControllerInkViewAtTouchLocation(
      KRVx_WKCInkTouchController& controller, const platform::Point& location) override;
  bool respondsToDidProcessInkView() const override { return true; }
  void inkTouchControllerDidProcessInkView(KRVx_WKCInkTouchController& controller,
                                           const std::shared_ptr<KRVx_WKCInkView>& inkView,
                                           const platform::Point& location) override;
  // The item under the touch (a location in the collection view), whose cell's ink view then
  // becomes the touch controller's; none outside items.
  std::optional<IndexPath> updateInkTouchControllerInkView(const platform::Point& location);
  void scrollViewWillBeginDragging(platform::ScrollView& view) override;

 protected:
  // Makes a kit collection view with the layout and hands it to setCollectionView.
  virtual void loadCollectionView();
  // Runs once the collection view made on first use is in place; empty here.
  virtual void collectionViewDidLoad() {}
  // Wires a new collection view: delegate, data source, and new editing, style and ink touch
  // controllers.
  virtual void receivedCollectionView();

 private:
  bool isEditing() const { return collectionView_ && collectionView_->isEditing(); }
  std::shared_ptr<KRVx_VNTCollectionViewStyleController> styleController() const {
    return collectionView_ ? collectionView_->styleController() : nullptr;
  }
  // A header's (kind 2) or footer's (kind 1) size: its object's, or the layout's fixed one
  // without a model.
  platform::Size referenceSizeForSupplementary(uint64_t kind, CollectionViewLayout& layout,
                                               int64_t section);
  void replaceEditingController();
  void startKeyboardHandling();
  void stopKeyboardHandling();
  // The style delegate's ink style for the item, else the style controller's.
  uint64_t effectiveInkTouchStyleAtIndexPath(const IndexPath& path) const;

  std::shared_ptr<KRVx_VNTCollectionView> collectionView_;
  std::shared_ptr<CollectionViewLayout> layout_;
  std::shared_ptr<KRVx_VNTCollectionViewModel> model_;
  std::shared_ptr<KRVx_VNTCollectionViewEditingController> editingController_;
  std::shared_ptr<KRVx_WKCInkTouchController> inkTouchController_;
  std::shared_ptr<KRVx_VNTCollectionViewInfoBar> headerBar_;
  std::shared_ptr<KRVx_VNTCollectionViewInfoBar> footerBar_;
  bool headerBarDismissed_ = false;
  bool respondsToKeyboardEvents_ = false;
  bool clearsSelectionOnViewWillAppear_ = false;
};
