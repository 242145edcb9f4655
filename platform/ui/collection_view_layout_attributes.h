#pragma once

#include <memory>
#include <string>

#include "platform/graphics/affine_transform.h"
#include "platform/graphics/geometry.h"
#include "platform/ui/index_path.h"

namespace platform {

// What kind of element a set of layout attributes describes.
enum class CollectionElementCategory { kCell, kSupplementaryView, kDecorationView };

// The supplementary kinds of the flow layout.
inline constexpr const char kCollectionElementKindSectionHeader[] =
    "UICollectionElementKindSectionHeader";
inline constexpr const char kCollectionElementKindSectionFooter[] =
    "UICollectionElementKindSectionFooter";

// Where and how one element of a collection view is shown. A layout may use a subclass with
// fields of its own (its attributes class); copy keeps the subclass and isEqual compares it.
class CollectionViewLayoutAttributes {
 public:
  using Ptr = std::shared_ptr<CollectionViewLayoutAttributes>;

  virtual ~CollectionViewLayoutAttributes() = default;

  // Attributes of a cell, of a supplementary view of a kind, of a decoration view of a kind,
  // each as the class T (which must derive from this class).
  template <typename T = CollectionViewLayoutAttributes>
  static std::shared_ptr<T> forCell(const IndexPath& indexPath) {
    return Init<T>(CollectionElementCategory::kCell, "", indexPath);
  }
  template <typename T = CollectionViewLayoutAttributes>
  static std::shared_ptr<T> forSupplementaryView(const std::string& kind,
                                                 const IndexPath& indexPath) {
    return Init<T>(CollectionElementCategory::kSupplementaryView, kind, indexPath);
  }
  template <typename T = CollectionViewLayoutAttributes>
  static std::shared_ptr<T> forDecorationView(const std::string& kind,
                                              const IndexPath& indexPath) {
    return Init<T>(CollectionElementCategory::kDecorationView, kind, indexPath);
  }

  CollectionElementCategory representedElementCategory() const { return category_; }
  // The kind of a supplementary or decoration view; empty for a cell.
  const std::string& representedElementKind() const { return kind_; }
  const IndexPath& indexPath() const { return indexPath_; }
  void setIndexPath(const IndexPath& indexPath) { indexPath_ = indexPath; }

  Rect frame() const { return frame_; }
  void setFrame(const Rect& frame) { frame_ = frame; }
  Point center() const {
    return {frame_.origin.x + frame_.size.width / 2, frame_.origin.y + frame_.size.height / 2};
  }
  // Moves the frame so that its centre is the point.
  void setCenter(const Point& center);
  Size size() const { return frame_.size; }
  // Keeps the centre.
  void setSize(const Size& size);
  double alpha() const { return alpha_; }
  void setAlpha(double alpha) { alpha_ = alpha; }
  const AffineTransform& transform() const { return transform_; }
  void setTransform(const AffineTransform& transform) { transform_ = transform; }
  int64_t zIndex() const { return zIndex_; }
  void setZIndex(int64_t zIndex) { zIndex_ = zIndex; }
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }

  // A copy of the same class with every field.
  virtual Ptr copy() const { return std::make_shared<CollectionViewLayoutAttributes>(*this); }
  // Same class and the same fields.
  virtual bool isEqual(const CollectionViewLayoutAttributes& other) const;

 protected:
  // The fields of this class alone.
  bool baseFieldsEqual(const CollectionViewLayoutAttributes& other) const;

 private:
  template <typename T>
  static std::shared_ptr<T> Init(CollectionElementCategory category, const std::string& kind,
                                 const IndexPath& indexPath) {
    auto attributes = std::make_shared<T>();
    attributes->category_ = category;
    attributes->kind_ = kind;
    attributes->indexPath_ = indexPath;
    return attributes;
  }

  CollectionElementCategory category_ = CollectionElementCategory::kCell;
  std::string kind_;
  IndexPath indexPath_;
  Rect frame_;
  double alpha_ = 1;
  AffineTransform transform_;
  int64_t zIndex_ = 0;
  bool hidden_ = false;
};

// Whether a rectangle has no area (zero or negative width or height).
inline bool RectIsEmpty(const Rect& rect) {
  return !(rect.size.width > 0) || !(rect.size.height > 0);
}
inline bool RectsIntersect(const Rect& a, const Rect& b) {
  return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}
// The smallest rectangle holding both.
Rect RectUnion(const Rect& a, const Rect& b);

}  // namespace platform
