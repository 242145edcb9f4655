/*
 * Stores a cell's selection and keeps its normal and selected background views under its content.
 * The selected background is shown only while the cell is selected.
 */
#include "platform/ui/table_view.h"

namespace platform {

void TableViewCell::setSelected(bool selected) {
  selected_ = selected;
  if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!selected);
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
  installBackground(backgroundView_, std::move(view), 0);
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
  // The selected background goes just above the normal background when one exists, otherwise at
  // the bottom.
  installBackground(selectedBackgroundView_, std::move(view), backgroundView_ ? 1 : 0);
  if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!selected_);
}

void TableViewCell::installBackground(std::shared_ptr<View>& slot, std::shared_ptr<View> view,
                                      size_t index) {
  // Setting the same view again does nothing, so it is not removed and inserted again.
  if (slot == view) return;
  if (slot) slot->removeFromSuperview();
  slot = std::move(view);
  if (!slot) return;
  slot->setFrame(bounds());
  slot->setAutoresizingMask(kViewAutoresizingFlexibleWidth | kViewAutoresizingFlexibleHeight);
  // The index is capped at the subview count, so an index past the end cannot be used.
  insertSubview(slot, std::min(index, subviews().size()));
}

}  // namespace platform
