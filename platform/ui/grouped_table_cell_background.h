#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/graphics/color_object.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"

namespace platform {

class BitmapContext;
class TableView;
class TableViewCell;

// The backgrounds of the rows of a grouped table: each row is a slice of one rounded card with a
// border and a shadow, the first row carrying the top corners and the last the bottom ones,
// and a divider along the bottom of every row that asks for one. One stretchable image is drawn
// per row shape (first, last, highlighted, divider) and cached under the key the shape answers;
// a cell gets image views of the normal and highlighted image as its background and selected
// background, tagged with the shape's tag, so that a cell shown again for the same shape keeps
// its views. Subclasses change the look through the appearance properties and the three hooks.
// Main thread only.
class GroupedTableCellBackground {
 public:
  using ImagePtr = std::shared_ptr<const Image>;

  // Caps of the drawn images, in points: dividers inset by less than this from the sides keep
  // their insets at every row width.
  static constexpr double kHorizontalCap = 48;

  GroupedTableCellBackground();
  virtual ~GroupedTableCellBackground() = default;

  // Appearance. A change leaves images already drawn in the cache (clearCache drops them).
  double borderRadius() const { return borderRadius_; }
  void setBorderRadius(double radius) { borderRadius_ = radius; }
  // The shadow falls this far below the card and reaches as far beside it.
  double shadowWidth() const { return shadowWidth_; }
  void setShadowWidth(double width) { shadowWidth_ = width; }
  const ColorObject& shadowColor() const { return shadowColor_; }
  void setShadowColor(const ColorObject& color) { shadowColor_ = color; }
  // A one-point line around the card.
  const ColorObject& borderColor() const { return borderColor_; }
  void setBorderColor(const ColorObject& color) { borderColor_ = color; }
  const ColorObject& dividerColor() const { return dividerColor_; }
  void setDividerColor(const ColorObject& color) { dividerColor_ = color; }
  const ColorObject& innerBackgroundColor() const { return innerBackgroundColor_; }
  void setInnerBackgroundColor(const ColorObject& color) { innerBackgroundColor_ = color; }
  // Top to bottom over a highlighted row; a single colour fills it.
  std::vector<ColorObject>& highlightedInnerGradientColors() { return highlightedGradient_; }
  const std::vector<ColorObject>& highlightedInnerGradientColors() const {
    return highlightedGradient_;
  }
  void setHighlightedInnerGradientColors(std::vector<ColorObject> colors) {
    highlightedGradient_ = std::move(colors);
  }

  // Hooks. The divider: begins a new path in the context holding the row's divider, which is
  // then stroked one point wide in the divider colour; rect is the row's inside, the divider
  // lying just below it. By default the full width of the rect.
  virtual void _applyDividerPathToContext(BitmapContext& context, const Rect& rect) const;
  // The cache key of a row shape; by default the four flags as bits.
  virtual Value cacheKeyForFirst(bool first, bool last, bool highlighted, bool drawDivider) const;
  // The tag of a row shape's background views; by default first + 2 × last + 4 × divider + 1.
  virtual int64_t backgroundTagForFirst(bool first, bool last, bool drawDivider) const;

  // The image of a row shape, drawn at the screen's scale when its key is not cached yet.
  ImagePtr backgroundImageForFirst(bool first, bool last, bool highlighted, bool drawDivider);
  // Installs the shape's background and selected background on the cell unless its background
  // already carries the shape's tag.
  void prepareCell(TableViewCell& cell, bool first, bool last, bool drawDivider);
  // For a table's willDisplayCell: the table's rows are one group, every row but the last with
  // a divider.
  void tableViewWillDisplayCell(TableView& table, TableViewCell& cell, size_t row);

  size_t cachedImageCount() const { return cache_.size(); }
  void clearCache() { cache_.clear(); }

 private:
  ImagePtr drawImage(bool first, bool last, bool highlighted, bool drawDivider) const;

  double borderRadius_ = 8;
  double shadowWidth_ = 1;
  ColorObject shadowColor_ = ColorObject::white(0, 0.2);
  ColorObject borderColor_ = ColorObject::white(0, 0.15);
  ColorObject dividerColor_ = ColorObject::white(0.85);
  ColorObject innerBackgroundColor_ = ColorObject::white(1);
  std::vector<ColorObject> highlightedGradient_ = {ColorObject::white(0.85),
                                                   ColorObject::white(0.8)};
  std::map<Value, ImagePtr> cache_;
};

}  // namespace platform
