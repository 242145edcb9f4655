#pragma once

#include <memory>
#include <string>

#include "platform/ui/collection_view_layout_attributes.h"
#include "platform/ui/view.h"

namespace platform {

// A view a collection view shows for one element and keeps in a reuse queue once the element
// leaves the visible area. Subclasses reset their content in prepareForReuse and read their
// layout's attributes (of the layout's attributes class) in applyLayoutAttributes.
class CollectionReusableView : public View {
 public:
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  // Called before the view is handed out again by a dequeue.
  virtual void prepareForReuse() {}
  // Places the view by the attributes: frame (bounds and centre), alpha, transform, hidden and
  // z order; subclasses call this first.
  virtual void applyLayoutAttributes(const CollectionViewLayoutAttributes& attributes);
  // The z-index last applied: the collection view keeps higher ones in front.
  int64_t zIndex() const { return zIndex_; }

 private:
  friend class CollectionView;
  std::string reuseIdentifier_;
  int64_t zIndex_ = 0;
};

// The view of one item: a content view for the cell's content over an optional background
// view, with the selected and highlighted states.
class CollectionViewCell : public CollectionReusableView {
 public:
  CollectionViewCell() = default;

  // Made with the cell, filling it.
  const std::shared_ptr<View>& contentView();
  // Behind the content view, filling the cell; none unless set.
  const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> view);

  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected) { selected_ = selected; }
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

  // Clears the selected and highlighted states.
  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<View> contentView_;
  std::shared_ptr<View> backgroundView_;
  bool selected_ = false;
  bool highlighted_ = false;
};

}  // namespace platform
