/*
 * Geometry and equality of layout attributes, plus a rectangle union.
 */
#include "platform/ui/collection_view_layout_attributes.h"

#include <algorithm>
#include <typeinfo>

namespace platform {

void CollectionViewLayoutAttributes::setCenter(const Point& center) {
  frame_.origin = {center.x - frame_.size.width / 2, center.y - frame_.size.height / 2};
}

void CollectionViewLayoutAttributes::setSize(const Size& size) {
  // Frame (0,0,100,100) has centre (50,50); size 10x10 then gives origin (45,45).
  const Point keep = center();
  frame_.size = size;
  setCenter(keep);
}

bool CollectionViewLayoutAttributes::baseFieldsEqual(
    const CollectionViewLayoutAttributes& other) const {
  return category_ == other.category_ && kind_ == other.kind_ &&
         indexPath_ == other.indexPath_ && frame_ == other.frame_ && alpha_ == other.alpha_ &&
         transform_ == other.transform_ && zIndex_ == other.zIndex_ && hidden_ == other.hidden_;
}

bool CollectionViewLayoutAttributes::isEqual(const CollectionViewLayoutAttributes& other) const {
  if (this == &other) return true;
  // typeid compares dynamic classes, so a subclass with equal base fields is unequal; subclasses
  // add their own fields through baseFieldsEqual.
  return typeid(*this) == typeid(other) && baseFieldsEqual(other);
}

Rect RectUnion(const Rect& a, const Rect& b) {
  const double x0 = std::min(a.minX(), b.minX());
  const double y0 = std::min(a.minY(), b.minY());
  const double x1 = std::max(a.maxX(), b.maxX());
  const double y1 = std::max(a.maxY(), b.maxY());
  // Empty rectangles are not skipped: (0,0,10,10) with (20,5,10,10) gives (0,0,30,15).
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace platform
