#pragma once

#include <vector>

#include "model/rectangle_2d.h"

namespace krvcore::model {

// A group of collidables tested as one, behind the union of their bounding boxes. An owning set
// deletes its members when it goes; otherwise they belong to someone else.
class CollidableSet2D : public Collidable2D {
 public:
  explicit CollidableSet2D(bool owns) : owns_(owns) {}
  ~CollidableSet2D() override;
  CollidableSet2D(const CollidableSet2D&) = delete;
  CollidableSet2D& operator=(const CollidableSet2D&) = delete;

  // Every member's box joins the bounds, zero-area ones (a horizontal or vertical segment)
  // included, whatever order members arrive in.
  void Add(const Collidable2D* collidable);
  const std::vector<const Collidable2D*>& members() const { return members_; }

  // The rectangle with all four coordinates -2147483648 while the set is empty.
  Rectangle2D BoundingBox() const override;
  bool ContainsPoint(const Point2D& p) const override;
  // A region that only touches the bounds does not intersect.
  bool IntersectsRegion2D(const Region2D& region) const override;
  std::string StringValue() const override;

  // The same members by identity, in any order.
  bool operator==(const CollidableSet2D& other) const;

 private:
  std::vector<const Collidable2D*> members_;
  Rectangle2D bounds_;
  bool bounds_set_ = false;
  bool owns_;
};

}  // namespace krvcore::model
