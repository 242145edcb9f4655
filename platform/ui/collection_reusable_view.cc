/*
 * Places reusable collection views from layout attributes, and gives cells a content view, made on
 * first use, over an optional background view; layoutSubviews keeps both filling the cell. Reuse
 * clears a cell's selected and highlighted states.
 */
#include "platform/ui/collection_reusable_view.h"

namespace platform {

void CollectionReusableView::applyLayoutAttributes(
    const CollectionViewLayoutAttributes& attributes) {
  // The transform stays out of the frame: bounds and centre carry the untransformed place.
  setTransform(AffineTransform());
  const Rect frame = attributes.frame();
  // The bounds origin is kept and only the size is taken from the frame; the centre then sets the
  // position.
  setBounds(Rect(bounds().origin.x, bounds().origin.y, frame.size.width, frame.size.height));
  setCenter(attributes.center());
  // Applied after the bounds and centre, so they hold the untransformed geometry.
  setTransform(attributes.transform());
  setAlpha(attributes.alpha());
  setHidden(attributes.isHidden());
  // The collection view sorts by this value when it orders its subviews.
  zIndex_ = attributes.zIndex();
}

const std::shared_ptr<View>& CollectionViewCell::contentView() {
  if (!contentView_) {
    // Made on first access, filling the cell; the autoresizing mask keeps it filling as the cell
    // resizes.
    contentView_ = View::create(Rect(0, 0, bounds().size.width, bounds().size.height));
    contentView_->setAutoresizingMask(kViewAutoresizingFlexibleWidth |
                                      kViewAutoresizingFlexibleHeight);
    addSubview(contentView_);
  }
  return contentView_;
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> view) {
  // Setting the same view again does nothing.
  if (backgroundView_ == view) return;
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  if (backgroundView_) {
    backgroundView_->setFrame(Rect(0, 0, bounds().size.width, bounds().size.height));
    // Index 0 keeps the background behind the content view and any other subviews.
    insertSubview(backgroundView_, 0);
  }
}

void CollectionViewCell::prepareForReuse() {
  setSelected(false);
  setHighlighted(false);
}

void CollectionViewCell::layoutSubviews() {
  const Rect full(0, 0, bounds().size.width, bounds().size.height);
  if (contentView_) contentView_->setFrame(full);
  if (backgroundView_) backgroundView_->setFrame(full);
}

}  // namespace platform
