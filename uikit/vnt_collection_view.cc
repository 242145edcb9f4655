/*
 * Creates the kit collection view and gates its editing switch.
 */
#include "uikit/vnt_collection_view.h"

std::shared_ptr<KRVx_VNTCollectionView> KRVx_VNTCollectionView::create(
    const platform::Rect& frame, std::shared_ptr<platform::CollectionViewLayout> layout) {
  auto view = platform::View::make<KRVx_VNTCollectionView>(frame);
  view->setUpCollectionView(std::move(layout));
  view->setAutoresizingMask(platform::kViewAutoresizingFlexibleWidth |
                            platform::kViewAutoresizingFlexibleHeight);
  // Bounces vertically even when the content is short.
  view->setAlwaysBounceVertical(true);
  return view;
}

void KRVx_VNTCollectionView::setEditing(bool editing, bool animated) {
  // Ignored when editing is disallowed or unchanged, so the editing controller, if set, hears only
  // real changes.
  if (!allowsEditing_ || editing == editing_) return;
  editing_ = editing;
  if (editingController_) editingController_->setEditing(editing, animated);
}
